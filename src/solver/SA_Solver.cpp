/*
 * Holds what the solvers share around the annealing loop itself: configuration, start solutions,
 * checkpoints, log and solution files, the final hill climb, the self-test and the calls to
 * observers. ReadConfig comes first, because the problem data are read while their keyword is
 * handled and solutions are created from them later. SetUpStates then fills State and BestSolution
 * and gives the scheduler its start energy; after the chains, Postprocess works on BestSolution,
 * and WriteLog and WriteSolution report it. State carries the proposals, while BestSolution is
 * what gets stored, climbed from and handed to observers. Methods that talk to other processes
 * through MPI reductions must be entered by all of them together.
 */
#include "SA_Solver.h"

#include "SA_AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ConfigTokens.h"
#include "MpiJob.h"
#include "ObserverSet.h"
#include "OutputPaths.h"
#include "ResultStore.h"
#include "SA_Interrupt.h"
#include "SA_Progress.h"
#include "SA_Scheduler.h"
#include "config/EnumWords.h"
#include "config/KeywordTable.h"
#include "parrandom.h"
#include "util_salib.h"

namespace {

// Bounded copy into one of the fixed name buffers.
void SetName(char* dest, int size, const char* src)
{
    // The copy is cut to size - 1 characters and is terminated in either case, so a long name from
    // the configuration cannot run past its buffer.
    std::snprintf(dest, static_cast<size_t>(size), "%s", src);
}

// The words of "overwritesolution" and "writefunction" (the trace shows
// their values as numbers).
const EnumWord<OvwrtMode> kOverwriteWords[] = {
    {NEVER, "never", "never", "never"},
    {BETTER, "better", "better", "better"},
    {ALWAYS, "always", "always", "always"},
};
// The value PATH makes StoreBest set path_writer in its request; STREAM leaves it false.
const EnumWord<WriteFctT> kWriteFunctionWords[] = {
    {STREAM, "stream", "stream", "stream"},
    {PATH, "path", "path", "path"},
};

// "Unknown keyword WORD for KEYWORD! Use one of A, B, C.": a word outside
// the set of a keyword that takes one of a few words.
template <class Rows>
void ReportUnknownWord(const std::string& word, const char* keyword, const Rows& rows)
{
    std::cout << "Unknown keyword " << word << " for " << keyword << "! Use one of ";
    // The separator is empty for the first row and a comma afterwards, so the rows "on" and "off"
    // give "Use one of on, off."
    const char* separator = "";
    for (const auto& row : rows) {
        std::cout << separator << row.word;
        separator = ", ";
    }
    std::cout << ".\n";
}

}  // namespace

// Cooler stays null here: the derived solver creates its scheduler, as SA_SeqSolver does in its
// own constructor. LastCheckpoint begins at RunStart, so the first checkpoint falls due one full
// interval after construction and not at the first chain end.
SA_Solver::SA_Solver(SA_Problem& prb)
    : sasolvoutput("SA_Solver", "SA_Output.rsc"),
      WriteFct(STREAM),
      OverwriteSolution(BETTER),
      VerboseMode(0),
      FileReadTime(0),
      InitialSolutionTime(0),
      SATime(0),
      PostprocTime(0),
      Cooler(nullptr),
      P(&prb),
      State(nullptr),
      BestSolution(nullptr),
      GetInitialSolution_fp(&SA_Problem::GetInitialSolution),
      RunStatus(0),
      WritesFiles(true),
      NamesRegistered(false),
      RunStart(result_store::WallNow()),
      CheckpointInterval(0.0),
      LastCheckpoint(RunStart),
      Checkpointed(false),
      CheckpointCost(0.0),
      StartFromFile(false),
      FileStartSolution(nullptr)
{
    SetName(InitialSolutionStr, sizeof InitialSolutionStr, "Initial");
    // A name whose first character is zero counts as not given; ReadConfig, OutputPaths,
    // WriteSolution and CheckpointIfDue test just that character.
    ConfigFileName[0] = '\0';
    DataFileName[0] = '\0';
    OutputFileName[0] = '\0';
    SolutionFileName[0] = '\0';
    SolutionCostFileName[0] = '\0';
    SetName(Algorithm, sizeof Algorithm, "SeqAlg");

    sasolvoutput.EnableLevelNumbers(0);
    sasolvoutput.EnableIdentifier(1);
    sasolvoutput.SetOutputLevel(10);
    // Variables 6 to 9 are registered here; numbers 1 to 5, the file names, follow at the end of
    // the first section that ReadConfig gets through.
    sasolvoutput.AddVariable(6, SA_INT, &WriteFct);
    sasolvoutput.AddVariable(7, SA_INT, &OverwriteSolution);
    sasolvoutput.AddVariable(8, SA_STRING, InitialSolutionStr);
    sasolvoutput.AddVariable(9, SA_STRING, Algorithm);
}

SA_Solver::~SA_Solver()
{
    // The interrupt handling must never reach a destroyed solver.
    if (running_solver == this) running_solver = nullptr;
    // The three solutions belong to this class. The scheduler does not: the derived class that
    // created it deletes it, and its destructor has already run by now, so Cooler must not be used
    // here.
    delete State;
    delete BestSolution;
    delete FileStartSolution;
}

// A status set by the run wins. With RunStatus 0 the answer still becomes 1 when result_store has
// noted a failed save, so a run that annealed well but could not store its result does not report
// success.
int SA_Solver::GetRunStatus() const
{
    return RunStatus != 0 ? RunStatus : (result_store::SaveFailed() ? 1 : 0);
}

// The name is not checked here. It is looked up when the run starts, where
// SA_SeqSolver::RunAnnealing answers an unknown one with status 1 and a result of -1.
void SA_Solver::SetAlgorithm(const char* name)
{
    SetName(Algorithm, sizeof Algorithm, name);
}

// Each call links the output of the present scheduler to the solver's own. After Cooler has been
// replaced this must be called again, or the chain would still refer to the deleted scheduler;
// with no scheduler the link is left as it was.
SA_Output* SA_Solver::GetSolverOutput()
{
    if (Cooler != nullptr) sasolvoutput.SetPreviousOutput(Cooler->GetSchedulerOutput());
    return &sasolvoutput;
}

// The section's keywords: data, output files and policies.
struct SA_Solver::ConfigReading {
    SA_Solver& self;
    static const SectionTexts texts;
    static const Keyword<ConfigReading> keywords[];
    static SectionStep SetDataFileName(ConfigReading& r, const ConfigEntry& e);
    static SectionStep SetSolutionFileName(ConfigReading& r, const ConfigEntry& e);
    static SectionStep SetOverwriteSolution(ConfigReading& r, const ConfigEntry& e);
    static SectionStep SetWriteFunction(ConfigReading& r, const ConfigEntry& e);
    static SectionStep SetStartSolution(ConfigReading& r, const ConfigEntry& e);
    static SectionStep SetVerbose(ConfigReading& r, const ConfigEntry& e);
    // The words of "StartSolution", each with what it selects.
    struct StartWord {
        const char* word;
        void (*select)(SA_Solver&);
    };
    static const StartWord start_words[];
    // The words of "verbose"; "off" leaves the mode as it was.
    struct VerboseWord {
        const char* word;
        bool on;
    };
    static const VerboseWord verbose_words[];
    // A whole token that is a finite number of seconds, at least 0.
    static bool Seconds(const ConfigReading&, const ConfigEntry& e)
    {
        // An end pointer still at the start means no number was found, and a character left at the
        // end means trailing text. So "30" and "0.5" pass, while "30s", "-1" and "inf" fail; "nan"
        // fails too, since it does not compare as at least 0.
        char* end = nullptr;
        const double seconds = std::strtod(e.token.c_str(), &end);
        return end != e.token.c_str() && *end == '\0' && seconds >= 0.0 && std::isfinite(seconds);
    }
    // One function serves both intervals, the member to fill being a template argument. It
    // converts the token without testing it and so must stand in a row whose check is Seconds.
    template <double SA_Solver::*Member>
    static SectionStep SetSeconds(ConfigReading& r, const ConfigEntry& e)
    {
        r.self.*Member = std::strtod(e.token.c_str(), nullptr);
        return SectionStep::Next;
    }
};

const SectionTexts SA_Solver::ConfigReading::texts = {
    "SA_Solver::ReadConfig", "Config file section for SA_Solver does not begin with {!\n",
    "In SA_Solver::ReadConfig unrecognized keyword "};

// The order of keywords in the configuration matters for the name "*" of solutionfilename, which
// is built from a datafilename already read. Conditions that span several keywords, such as a
// start solution and its file, are left to ReadConfig after the section has closed.
const Keyword<SA_Solver::ConfigReading> SA_Solver::ConfigReading::keywords[] = {
    {"datafilename", ValueType::Word, nullptr, OnBadValue::Fail, nullptr, SetDataFileName},
    {"outputfilename", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         SetName(r.self.OutputFileName, NAMELEN, e.token.c_str());
         return SectionStep::Next;
     }},
    {"solutionfilename", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
     SetSolutionFileName},
    // An unknown policy fails the section.
    {"overwritesolution", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
     SetOverwriteSolution},
    {"writefunction", ValueType::Word, nullptr, OnBadValue::Fail, nullptr, SetWriteFunction},
    // "on" switches it on, "off" leaves it as it was; any other word fails
    // the section.
    {"verbose", ValueType::Word, nullptr, OnBadValue::Fail, nullptr, SetVerbose},
    {"verboselevel", ValueType::Int, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         // This level belongs to the trace output and is separate from VerboseMode, which decides
         // whether WriteSolution prints the whole solution or just its value.
         r.self.sasolvoutput.SetOutputLevel(static_cast<int>(e.integer));
         return SectionStep::Next;
     }},
    // One of the start words (start_words); any other word fails the
    // section.
    {"StartSolution", ValueType::Word, nullptr, OnBadValue::Fail, nullptr, SetStartSolution},
    // The parallel solvers give it a meaning.
    {"broadcastbest", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading&, const ConfigEntry&) { return SectionStep::Next; }},
    // A fixed seed makes runs repeatable; 0 or less keeps the seed taken from
    // the clock at start-up. The generator's states are 1..2147483646; the
    // seed 2147483647 would make it ask for one on the terminal.
    {"randomseed", ValueType::Int,
     [](const ConfigReading&, const ConfigEntry& e) { return e.integer <= 2147483646L; },
     OnBadValue::Fail, nullptr,
     [](ConfigReading&, const ConfigEntry& e) {
         // The upper bound in this row's check keeps a positive value within the range of int, so
         // the cast does not change it.
         if (e.integer > 0) init_rand(static_cast<int>(e.integer));
         return SectionStep::Next;
     }},
    // "on" leaves the banner and the remarks out of the console.
    {"quiet", ValueType::Word,
     [](const ConfigReading&, const ConfigEntry& e) { return OneOf(e.token, {"on", "off"}); },
     OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         // Unlike "verbose", this assigns in both cases, so a later "off" takes back an earlier
         // "on".
         r.self.Quiet = e.token == "on";
         return SectionStep::Next;
     }},
    // Seconds of wall time between stored results; 0 is off.
    {"checkpoint", ValueType::Word, Seconds, OnBadValue::Fail, nullptr,
     SetSeconds<&SA_Solver::CheckpointInterval>},
    // Seconds of wall time between two progress lines; 0 is none.
    {"progress", ValueType::Word, Seconds, OnBadValue::Fail, nullptr,
     SetSeconds<&SA_Solver::ProgressInterval>},
    // "text" (the default), "json" or "csv"; any other word fails the
    // section.
    {"progressformat", ValueType::Word,
     [](const ConfigReading&, const ConfigEntry& e) {
         // The check parses into a local that is thrown away, so a bad word leaves ProgressForm as
         // it was; the step below parses again into the member.
         SA_Progress::Form form;
         return SA_Progress::FormFromWord(e.token, form);
     },
     OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         SA_Progress::FormFromWord(e.token, r.self.ProgressForm);
         return SectionStep::Next;
     }},
    // The progress lines in a file of their own, made anew by the process
    // that prints them.
    {"progressfile", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.ProgressFile = e.token;
         return SectionStep::Next;
     }},
    {"startsolutionfile", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         // The name is just kept here. ReadConfig opens the file after the section, so this
         // keyword may stand before or after StartSolution.
         r.self.StartSolutionFileName = e.token;
         return SectionStep::Next;
     }},
};

// A user who misspells a start word ("file") must not start afresh while
// thinking the run continues: only these words are taken.
const SA_Solver::ConfigReading::StartWord SA_Solver::ConfigReading::start_words[] = {
    // The problem's standard start.
    {"Initial",
     [](SA_Solver& s) {
         // Each start word sets the same four members, even those it does not need. That way the
         // last StartSolution in a section wins completely, and nothing of an earlier "File" or
         // "Resume" stays switched on.
         SetName(s.InitialSolutionStr, sizeof s.InitialSolutionStr, "Initial");
         s.GetInitialSolution_fp = &SA_Problem::GetInitialSolution;
         s.StartFromFile = false;
         s.ResumeRun = false;
     }},
    // The problem's random start.
    {"Random",
     [](SA_Solver& s) {
         SetName(s.InitialSolutionStr, sizeof s.InitialSolutionStr, "Random ");
         s.GetInitialSolution_fp = &SA_Problem::GetRandomSolution;
         s.StartFromFile = false;
         s.ResumeRun = false;
     }},
    // The solution of "startsolutionfile", read at the end of the section
    // (the data must be there first).
    {"File",
     [](SA_Solver& s) {
         SetName(s.InitialSolutionStr, sizeof s.InitialSolutionStr, "File");
         // The standard start remains as the fallback that MakeStartSolution takes while no file
         // solution has been loaded.
         s.GetInitialSolution_fp = &SA_Problem::GetInitialSolution;
         s.StartFromFile = true;
         s.ResumeRun = false;
     }},
    // The run state beside the solution file, read when the run starts.
    {"Resume",
     [](SA_Solver& s) {
         SetName(s.InitialSolutionStr, sizeof s.InitialSolutionStr, "Resume");
         // A resumed run still builds a standard start in SetUpStates, so that both states exist;
         // BeginRun then restores the saved ones in place of the warming-up.
         s.GetInitialSolution_fp = &SA_Problem::GetInitialSolution;
         s.StartFromFile = false;
         s.ResumeRun = true;
     }},
};

SectionStep SA_Solver::ConfigReading::SetStartSolution(ConfigReading& r, const ConfigEntry& e)
{
    for (const StartWord& w : start_words) {
        // The comparison is exact, including case: "File" is taken and "file" is not.
        if (e.token == w.word) {
            w.select(r.self);
            return SectionStep::Next;
        }
    }
    ReportUnknownWord(e.token, "StartSolution", start_words);
    return SectionStep::Fail;
}

const SA_Solver::ConfigReading::VerboseWord SA_Solver::ConfigReading::verbose_words[] = {
    {"on", true}, {"off", false}};

SectionStep SA_Solver::ConfigReading::SetVerbose(ConfigReading& r, const ConfigEntry& e)
{
    for (const VerboseWord& w : verbose_words) {
        if (e.token == w.word) {
            if (w.on) r.self.VerboseMode = 1;
            return SectionStep::Next;
        }
    }
    ReportUnknownWord(e.token, "verbose", verbose_words);
    return SectionStep::Fail;
}

// The data are read at once, in the middle of the section, so that later keywords and the checks
// in ReadConfig can count on them. Flushing the message first shows it during a long read.
// FileReadTime is in whole seconds, so a short read usually appears as 0 in the log.
SectionStep SA_Solver::ConfigReading::SetDataFileName(ConfigReading& r, const ConfigEntry& e)
{
    SA_Solver& s = r.self;
    SetName(s.DataFileName, NAMELEN, e.token.c_str());
    std::cout << "Reading data file " << s.DataFileName << "... " << std::endl;
    time_t start = time(nullptr);
    int ok = s.P->ReadProblemData(s.DataFileName);
    s.FileReadTime = time(nullptr) - start;
    if (!ok) {
        std::cout << "Error reading data file!" << std::endl;
        return SectionStep::Fail;
    }
    std::cout << "finished!" << std::endl;
    return SectionStep::Next;
}

SectionStep SA_Solver::ConfigReading::SetSolutionFileName(ConfigReading& r, const ConfigEntry& e)
{
    SA_Solver& s = r.self;
    if (e.token == "*") {
        if (s.DataFileName[0] == '\0') {
            std::cout << "In SA_Solver::ReadConfig: solutionfilename * needs a "
                         "datafilename before it!\n";
            return SectionStep::Fail;
        }
        // With the data file "a.dat" this gives "a.dat.solution", and the cost file below becomes
        // "a.dat.solution.cost".
        SetName(s.SolutionFileName, NAMELEN, (std::string(s.DataFileName) + ".solution").c_str());
    } else {
        SetName(s.SolutionFileName, NAMELEN, e.token.c_str());
    }
    // The cost file has no keyword of its own: its name follows the solution file's, so both must
    // be set together.
    SetName(s.SolutionCostFileName, NAMELEN, (std::string(s.SolutionFileName) + ".cost").c_str());
    return SectionStep::Next;
}

SectionStep SA_Solver::ConfigReading::SetOverwriteSolution(ConfigReading& r, const ConfigEntry& e)
{
    const EnumWord<OvwrtMode>* row = RowOfWord(kOverwriteWords, e.token);
    if (row == nullptr) {
        std::cout << "Unknown keyword " << e.token
                  << " for OverwriteSolution! Set to default \"better\"\n";
        return SectionStep::Fail;
    }
    r.self.OverwriteSolution = row->value;
    return SectionStep::Next;
}

SectionStep SA_Solver::ConfigReading::SetWriteFunction(ConfigReading& r, const ConfigEntry& e)
{
    const EnumWord<WriteFctT>* row = RowOfWord(kWriteFunctionWords, e.token);
    if (row == nullptr) {
        std::cout << "Unknown keyword " << e.token
                  << " for WriteFunktion! Set to default \"stream\"\n";
        return SectionStep::Fail;
    }
    r.self.WriteFct = row->value;
    return SectionStep::Next;
}

std::vector<std::string> SA_Solver::ConfigKeywords()
{
    return KeywordNames(ConfigReading::keywords);
}

// Returns 1 when the section was closed and all that the chosen start needs is there, otherwise 0.
// A caller must not go on to a run after 0, since data or the start solution may be absent.
int SA_Solver::ReadConfig(std::istream& config)
{
    ConfigReading reading{*this};
    const SectionEnd end =
        ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::keywords);
    if (end == SectionEnd::Failed) return 0;
    // The flag keeps a second call from adding the same five variables again. A section that ended
    // without failing but was not closed still registers the names before it is refused below.
    if (!NamesRegistered) {
        sasolvoutput.AddVariable(1, SA_STRING, ConfigFileName);
        sasolvoutput.AddVariable(2, SA_STRING, DataFileName);
        sasolvoutput.AddVariable(3, SA_STRING, OutputFileName);
        sasolvoutput.AddVariable(4, SA_STRING, SolutionFileName);
        sasolvoutput.AddVariable(5, SA_STRING, SolutionCostFileName);
        NamesRegistered = true;
    }
    if (end != SectionEnd::Closed) return 0;
    // This test has to precede the start file, because CreateSolution and InputSolution below work
    // on the instance that was read.
    if (DataFileName[0] == '\0') {
        std::cout << "In SA_Solver::ReadConfig: no datafilename specified!\n";
        return 0;
    }
    if (ResumeRun && SolutionFileName[0] == '\0') {
        std::cout << "In SA_Solver::ReadConfig: StartSolution Resume needs a solutionfilename "
                     "(the run state is kept beside it)!\n";
        return 0;
    }
    if (StartFromFile) {
        // Read now, so that a start solution that cannot be used fails the
        // configuration in every process that reads it.
        if (StartSolutionFileName.empty()) {
            std::cout << "In SA_Solver::ReadConfig: StartSolution File needs a "
                         "startsolutionfile!\n";
            return 0;
        }
        // A second configuration may have left a solution here; it is released before being
        // replaced.
        delete FileStartSolution;
        FileStartSolution = P->CreateSolution();
        // Zero stands for a file that cannot be read and also for a problem that inherits the
        // default InputSolution, which always returns 0. Such a problem therefore cannot start
        // from a file.
        if (P->InputSolution(StartSolutionFileName.c_str(), *FileStartSolution) == 0) {
            std::cout << "In SA_Solver::ReadConfig: cannot read a start solution of this "
                         "instance from "
                      << StartSolutionFileName << "!\n";
            delete FileStartSolution;
            // The pointer must go back to null: the destructor deletes it, and MakeStartSolution
            // takes a non-null pointer for a loaded solution.
            FileStartSolution = nullptr;
            return 0;
        }
    }
    return 1;
}

// Fills an existing solution with the configured start. The file's solution is copied and never
// handed out itself, so it stays unchanged for later restarts.
void SA_Solver::MakeStartSolution(SA_Solution& sol)
{
    if (StartFromFile && FileStartSolution != nullptr) {
        P->Copy(*FileStartSolution, sol);
        return;
    }
    // Through locals: the vptr check of the sanitizer build mistakes the
    // object of a member-pointer call on a member for this solver.
    SA_Problem& problem = *P;
    void (SA_Problem::*make)(SA_Solution&) = GetInitialSolution_fp;
    (problem.*make)(sol);
}

void SA_Solver::RestartSolution(SA_Solution& sol)
{
    // A restart knows two cases: the file's solution or the problem's standard start. A run
    // configured with "Random" thus takes its random solution from MakeStartSolution and gets the
    // standard one here.
    if (StartFromFile && FileStartSolution != nullptr)
        P->Copy(*FileStartSolution, sol);
    else
        P->GetInitialSolution(sol);
}

// Has no word for a resumed run, which is answered with "Initial" because that start word also
// selects GetInitialSolution. StartSolutionTag is the one that tells them apart.
const char* SA_Solver::StartSolutionWord() const
{
    if (StartFromFile) return "File";
    return GetInitialSolution_fp == &SA_Problem::GetRandomSolution ? "Random" : "Initial";
}

const char* SA_Solver::StartSolutionTag() const
{
    if (StartFromFile) return "File";
    // ResumeRun is tested before the function pointer, since "Resume" sets the pointer to the
    // standard start and would otherwise be logged as "Init".
    if (ResumeRun) return "Resume";
    return GetInitialSolution_fp == &SA_Problem::GetRandomSolution ? "Rnd" : "Init";
}

// Adds the run's fields at the end of a log line but before its newline, so the result is still
// one line: "A\n" becomes "A Seed=... Start=... Wall=...\n". A line without a newline stays
// without one. The limit and the target appear only when the scheduler has them.
std::string SA_Solver::WithRunFields(const std::string& line) const
{
    std::string body = line;
    const bool ended = !body.empty() && body.back() == '\n';
    if (ended) body.pop_back();
    const time_t start = static_cast<time_t>(RunStart);
    struct tm local;
    localtime_r(&start, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    char wall[32];
    // The time counts from the construction of the solver, so it includes reading the data and not
    // just the annealing measured in SATime.
    std::snprintf(wall, sizeof wall, "%.2f", result_store::WallNow() - RunStart);
    std::ostringstream out;
    out << body;
    if (Cooler != nullptr && Cooler->GetWallLimit() >= 0.0) out << " WallTime=" << Cooler->GetWallLimit();
    if (Cooler != nullptr && Cooler->HasTargetCost())
        out << " TargetCost=" << Cooler->GetTargetCost()
            << " TargetReached=" << (Cooler->TargetReached() ? "yes" : "no");
    out << " Seed=" << rand_seed_in_use() << " Start=" << date << " Wall=" << wall;
    if (ended) out << "\n";
    return out.str();
}

// All processes of comm must call this, or the reduction waits for the absent ones. Only the text
// returned on rank 0 is the job's best.
std::string SA_Solver::ReducedBestCostText(MPI_Comm comm)
{
    bool exact = false;
    const double mine = BestSolution != nullptr ? result_store::Cost(*P, *BestSolution, &exact) : 0.0;
    double best = mine;
    // The receiving value is written on rank 0 alone, so elsewhere best still holds the process's
    // own cost.
    MPI_Reduce(&mine, &best, 1, MPI_DOUBLE, OptType == Opt::MIN ? MPI_MIN : MPI_MAX, 0, comm);
    return result_store::CostText(best, exact);
}

// Called at points where a chain can be left, so the interval is a minimum and not an exact
// period. With an interval of 60 s and chain ends at 70, 100 and 135 s, the first and the last are
// due; at 100 s only 30 s have passed.
void SA_Solver::CheckpointIfDue(bool mid_chain)
{
    if (CheckpointInterval <= 0.0 || BestSolution == nullptr || SolutionFileName[0] == '\0' ||
        !WritesFiles)
        return;
    const double now = result_store::WallNow();
    if (now - LastCheckpoint < CheckpointInterval) return;
    // The clock restarts before it is known whether anything will be stored. A best that has not
    // improved is thus looked at again after a full interval, not at the end of every chain.
    LastCheckpoint = now;
    // The run state is saved even when the best is unchanged, because the chain itself has moved
    // on since the last checkpoint.
    if (KeepsRunState) SaveRunState(mid_chain);
    bool exact = false;
    const double cost = result_store::Cost(*P, *BestSolution, &exact);
    // After the first checkpoint the solution is stored again only when it beats the one stored
    // last, which spares rewriting the same result.
    if (Checkpointed && !result_store::Better(cost, CheckpointCost, exact)) return;
    Checkpointed = true;
    CheckpointCost = cost;
    StoreBest();
}

// Lists what this process would write under its present settings; names not given are left out. A
// negative myrank passes the tests for the first process just as rank 0 does.
std::vector<SA_OutputPath> SA_Solver::OutputPaths() const
{
    std::vector<SA_OutputPath> paths;
    if (WritesFiles && SolutionFileName[0] != '\0') {
        paths.push_back({"solution file", SolutionFileName, SA_OutputPath::REPLACED});
        paths.push_back({"cost file", SolutionCostFileName, SA_OutputPath::REPLACED});
    }
    // The log lines of a job are appended by its first process.
    if (WritesFiles && OutputFileName[0] != '\0' && myrank <= 0)
        paths.push_back({"log file", OutputFileName, SA_OutputPath::APPENDED});
    // The pictures depend on the scheduler alone, not on WritesFiles.
    if (Cooler != nullptr && Cooler->WritesPictureFiles())
        paths.push_back(
            {"picture directory", Cooler->GetPictureDirectory(), SA_OutputPath::DIRECTORY});
    // Progress lines of a job are printed by its first process.
    if (ProgressInterval > 0.0 && !ProgressFile.empty() && myrank <= 0)
        paths.push_back({"progress file", ProgressFile, SA_OutputPath::REPLACED});
    return paths;
}

bool SA_Solver::CheckOutputPaths() const
{
    return output_paths::AllWritable(OutputPaths());
}

// Every process of the job has to take part: the two reductions and the two gathers must be met by
// all in this order. Outside a parallel run it returns before touching MPI, and only rank 0 goes
// on to print.
void SA_Solver::SummarizeJob(bool interrupted)
{
    if (!SA_InParallelRun() || !MpiJob::Running()) return;
    const int size = MpiJob::Size(MPI_COMM_WORLD);
    const int rank = MpiJob::Rank(MPI_COMM_WORLD);
    bool exact = false;
    // A double followed by an int is the layout MPI_DOUBLE_INT expects, so the members must keep
    // this order. A process without a best solution offers the worst possible cost and cannot win
    // against a finite one.
    struct {
        double cost;
        int rank;
    } mine = {BestSolution != nullptr ? result_store::Cost(*P, *BestSolution, &exact)
                                      : (OptType == Opt::MIN ? SA_INFINITY : -SA_INFINITY),
              rank},
      best = mine;
    MPI_Reduce(&mine, &best, 1, MPI_DOUBLE_INT, MpiJob::BestLocOp(), 0, MPI_COMM_WORLD);
    const double wall = result_store::WallNow() - RunStart;
    double longest = wall;
    MPI_Reduce(&wall, &longest, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);

    // Every process's files, in rank order, each named once.
    std::string files;
    // Each name ends in a newline, so the texts of several processes can be joined and split again
    // without further marks.
    for (const std::string& name : result_store::WrittenFiles()) files += name + '\n';
    int length = static_cast<int>(files.size());
    std::vector<int> lengths(static_cast<size_t>(size), 0);
    MPI_Gather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    // Each text starts where the previous one ends: lengths 5, 0 and 7 give starts 0, 5 and 5, and
    // a total of 12. On the other ranks the lengths stay 0, which is harmless because only the
    // root's values are used.
    std::vector<int> starts(static_cast<size_t>(size), 0);
    for (int r = 1; r < size; ++r)
        starts[static_cast<size_t>(r)] = starts[static_cast<size_t>(r - 1)] + lengths[static_cast<size_t>(r - 1)];
    // The extra zero byte ends the joined text, which is read as a C string below.
    std::vector<char> all(static_cast<size_t>(starts.back() + lengths.back() + 1), '\0');
    MPI_Gatherv(files.data(), length, MPI_CHAR, all.data(), lengths.data(), starts.data(),
                MPI_CHAR, 0, MPI_COMM_WORLD);
    if (rank != 0) return;

    std::vector<std::string> names;
    std::istringstream in(std::string(all.data()));
    for (std::string name; std::getline(in, name);)
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : " ") + name;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", longest);
    std::cout << "Job summary: " << (interrupted ? "interrupted; " : "") << "best cost "
              << result_store::CostText(best.cost, exact) << " on rank " << best.rank << " of "
              << size << "; files written: " << (list.empty() ? "none" : list)
              << "; wall time " << seconds << " s" << std::endl;
}

void SA_Solver::ShowConfig()
{
    sasolvoutput.OutputInit();
}

void SA_Solver::OutputStatistics(std::ostream&)
{
    sasolvoutput.OutputFrozenYes();
}

// With false, the plain line goes to the console only. With true, the line is built once in
// memory, so that the console, LogLine and the log file carry the same text, including the same
// wall time.
void SA_Solver::WriteLog(bool write)
{
    if (!write) {
        CreateLog(std::cout);
        return;
    }
    std::ostringstream buffer;
    CreateLog(buffer);
    const std::string line = WithRunFields(buffer.str());
    // LogLine is kept without the newline.
    LogLine = line.substr(0, line.find('\n'));
    std::cout << "\nn: " << line;
    if (!WritesFiles) {
        std::cout.flush();
        return;
    }

    MpiJob::AppendLog(OutputFileName, line);
    NoteLogFailure();
}

void SA_Solver::NoteLogFailure()
{
    // A log file was asked for and could not be appended to.
    if (OutputFileName[0] == '\0') return;
    // Opening for appending adds nothing to the file and shows whether it can be opened. The
    // outcome goes to result_store, which GetRunStatus asks about failed saves.
    if (std::ofstream(OutputFileName, std::ios::out | std::ios::app))
        result_store::NoteWritten(OutputFileName);
    else
        result_store::NoteSaveFailure();
}

void SA_Solver::CreateLog(std::ostream& output)
{
    output << "Solv=Seq";
    output << " NPROC=1";
    output << " F=" << filename(DataFileName);
    // The four times are whole seconds for reading, start solution, annealing and postprocessing:
    // "Z=1/0/35/2" is a run that annealed for 35 s.
    output << " Z=" << FileReadTime << "/" << InitialSolutionTime << "/" << SATime << "/"
           << PostprocTime;
    output << " StartSol=" << StartSolutionTag();
    output << " ";
    if (Cooler != nullptr) Cooler->CreateLog(output);
    output << " PostE=";
    // Without a best solution the field stays in the line with nothing after it.
    if (BestSolution != nullptr) {
        bool exact = false;
        const double cost = result_store::Cost(*P, *BestSolution, &exact);
        output << result_store::CostText(cost, exact);
    }
    output << "\n";
}

bool SA_Solver::IsBetter(float a, float b)
{
    // The scheduler's own comparison has precedence. Without a scheduler the test is strict, so an
    // equal cost is not better and Climb counts it as a failure.
    if (Cooler != nullptr) return Cooler->Better(a, b) != 0;
    return OptType == Opt::MIN ? a < b : a > b;
}

void SA_Solver::WriteSolution()
{
    if (BestSolution == nullptr) return;
    const float cost = P->GetCost(*BestSolution);
    if (VerboseMode) {
        std::cout << "Best solution found:\n" << *BestSolution << "\n"
                  << "Value of best solutions cost function:\n" << cost << "\n";
    } else {
        std::cout << "Best found solution has the value of " << cost << "\n";
    }
    // The value above is printed by every process that gets here; storing it is left to those that
    // write files.
    if (SolutionFileName[0] == '\0' || !WritesFiles) return;

    StoreBest();
}

// Gathers the settings into a request and leaves the writing to result_store. Both CheckpointIfDue
// and WriteSolution come through here, so checkpoints and final results follow the same overwrite
// policy and writer.
void SA_Solver::StoreBest()
{
    result_store::Request request;
    request.problem = P;
    request.best = BestSolution;
    request.solution_name = SolutionFileName;
    request.cost_name = SolutionCostFileName;
    request.path_writer = WriteFct == PATH;
    request.policy = OverwriteSolution;
    request.verbose = VerboseMode != 0;
    // Other processes of a parallel job store results of this run too.
    if (myrank >= 0) request.run_start = RunStart;
    result_store::SaveBest(request);
}

void SA_Solver::HillClimber()
{
    Climb();
    WriteSolution();
}

void SA_Solver::ConcludeInterruptedRun()
{
    // Each step of the shutdown takes the interrupts that came meanwhile:
    // a second one gives the climb up, a third ends the process at once.
    if (nsignals == 1) {
        // The best so far is stored before the climb, which a launcher or
        // batch system may cut short.
        WriteSolution();
        SA_CheckInterrupt();
        if (nsignals == 1) {
            Climb();  // a second interrupt during it gives it up
            if (nsignals == 1) {
                WriteSolution();  // the climber's own
                SA_CheckInterrupt();
            }
        }
    }
    WriteSolution();
    SA_CheckInterrupt();
}

// Descends from the best solution by taking improving neighbours only, and puts the result into
// BestSolution. It uses State as its working copy, so the chain's current state is lost.
void SA_Solver::Climb()
{
    std::cout << "HillClimber " << Algorithm << " should be started!\n";
    std::cout << "Hill Climber started!" << "\n";
    std::cout << "Counting failures:" << std::endl;

    if (State != nullptr) {
        if (BestSolution != nullptr) P->Copy(*BestSolution, *State);
    } else {
        State = P->CreateSolution();
        P->GetInitialSolution(*State);
    }
    float bestcost = P->GetCost(*State);
    unsigned long failures = 0;
    // The climb ends after GetLocalN() failures in a row: with a size of 100, the hundredth
    // failure since the last improvement stops it. A size of 0 or less makes no step at all. The
    // size is asked for on each pass, and both sides are compared as doubles because their types
    // differ.
    while (static_cast<double>(P->GetLocalN()) > static_cast<double>(failures)) {
        // A further interrupt during a long climb gives up more of the
        // orderly shutdown: a run of one process abandons the descent, a
        // job keeps what it reached.
        SA_CheckInterrupt();
        if (nsignals >= 2) {
            // Returning here skips the copy at the end, so BestSolution keeps the solution from
            // before the climb. The break for a job does reach that copy.
            if (!SA_InParallelRun()) return;
            break;
        }
        P->GetNeighbor(*State, Cooler != nullptr ? Cooler->GetRelativeT() : 1.0f);
        const float newcost = P->GetCost(*State);
        if (IsBetter(newcost, bestcost)) {
            // Each GetNeighbor must be settled by either UpdateSolution or ResetSolution before
            // the next one, because State holds the proposal only tentatively until then.
            P->UpdateSolution(*State);
            bestcost = newcost;
            failures = 0;
            std::cout << "Solution improved!" << "\n";
        } else {
            P->ResetSolution(*State);
            ++failures;
            std::cout << ".";
        }
    }
    // Needed when the climb is called before any run has created the solutions.
    if (BestSolution == nullptr) BestSolution = P->CreateSolution();
    P->Copy(*State, *BestSolution);
}

// ---------------------------------------------------------------------------
// The self-test of a problem implementation, shared by the solvers

namespace {

// When the problem can compute a cost from scratch: false (after the
// report) when it differs from the cost the problem reports after step.
// The tolerance grows with the cost, for problems whose costs are sums of
// floating-point terms.
bool CostMatches(SA_Problem& problem, SA_Solution& sol, const char* step)
{
    float recomputed = 0.0f;
    // A problem that inherits the default RecomputeCost returns false here, and the check then
    // counts as passed.
    if (!problem.RecomputeCost(sol, recomputed)) return true;
    const float reported = problem.GetCost(sol);
    // A recomputed cost of 2000 allows a difference of 2000 times EPSILON, while any cost of size
    // 1 or less allows EPSILON itself. A cost that is not a number fails the comparison and is
    // reported.
    const double tolerance = EPSILON * std::max(1.0, std::fabs(static_cast<double>(recomputed)));
    if (std::fabs(static_cast<double>(reported) - static_cast<double>(recomputed)) <= tolerance)
        return true;
    std::cout << "Error: after " << step << " the cost reported is " << reported
              << " but the cost recomputed from scratch is " << recomputed << "!\n"
              << "The solution:\n" << sol << "\n";
    return false;
}

}  // namespace

float SA_Solver::SelfTestNeighbourhoodSize()
{
    std::cout << "Testing estimation of the neighbourhood size: ";
    float Length = P->GetLocalN();
    // Written as a negation so that a value that is not a number is caught along with 0 and
    // negative ones. The replacement of 1000 lets the step test still run.
    if (!(Length > 0.0f)) {
        std::cout << "Bad value " << Length << " for the number of neighbor returned.\n"
                  << "It is essential to provide an approximation in GetLocalN()!\n";
        Length = 1000.0f;
    } else {
        std::cout << Length << "\n";
    }
    return Length;
}

// Expects State and BestSolution to be set up, as SA_SeqSolver does by calling InitStates first.
// Returns 1 when all steps held and 0 at a failure. The relative temperature is 1 throughout, and
// no scheduler takes part.
int SA_Solver::SelfTestSteps(float Length)
{
    if (!CostMatches(*P, *State, "GetInitialSolution")) return 0;
    std::cout << "Testing Problem::CreateSolution, GetInitialSolution: done\n"
              << "Testing Solution::Copy, Problem::GetNeigbor, Reset and Update! \n";
    P->GetNeighbor(*State, 1.0f);
    if (!CostMatches(*P, *State, "GetNeighbor")) return 0;
    std::cout << "\tSingle GetNeighbor : done\n";
    P->UpdateSolution(*State);
    if (!CostMatches(*P, *State, "UpdateSolution")) return 0;
    std::cout << "\tUpdateSolution : done\n";

    bool failed = false;
    unsigned long passes = 0;
    do {
        // Undo must restore the cost of the committed state.
        const float c = P->GetCost(*State);
        // BestSolution serves here as a copy of the state before the proposal, for the error
        // report; its former content is overwritten.
        P->Copy(*State, *BestSolution);
        P->GetNeighbor(*State, 1.0f);
        if (!CostMatches(*P, *State, "GetNeighbor")) return 0;
        P->ResetSolution(*State);
        if (FABS(P->GetCost(*State) - c) > EPSILON) {
            std::cout << "Error: the solution \n" << *BestSolution
                      << " went after GetNeigbor and ResetSoltuion into\n" << *State
                      << " and the costvalue has changed!\n";
            // The pass is still finished after a failure, so the commit is tried as well. The
            // failed flag then silences the recomputations, whose messages would only follow from
            // the first error, and ends the loop.
            failed = true;
        } else if (!CostMatches(*P, *State, "ResetSolution")) {
            return 0;
        }
        // Commit must keep the cost of the tentative state.
        P->GetNeighbor(*State, 1.0f);
        if (!failed && !CostMatches(*P, *State, "GetNeighbor")) return 0;
        const float c2 = P->GetCost(*State);
        P->UpdateSolution(*State);
        if (FABS(P->GetCost(*State) - c2) > EPSILON) {
            std::cout << "Error: the solution \n" << *State
                      << "changed the costvalue after UpdateSolution!\n";
            failed = true;
        } else if (!failed && !CostMatches(*P, *State, "UpdateSolution")) {
            return 0;
        }
        // The loop compares passes - 1, so a Length of 3 gives four passes: it goes on after the
        // passes counted 1, 2 and 3 and stops after the fourth.
        ++passes;
    } while (!failed && static_cast<double>(passes - 1) < static_cast<double>(Length));

    if (failed) return 0;
    std::cout << "OK\n";
    return 1;
}

// Prepares both states for a run; Cooler must already exist. Solutions left from an earlier run
// are reused and filled anew. The result is true only when State was created by this call, which
// SA_SeqSolver uses to announce the initial solution once.
bool SA_Solver::SetUpStates()
{
    bool created = false;
    if (State == nullptr) {
        State = P->CreateSolution();
        created = true;
    }
    if (BestSolution == nullptr) BestSolution = P->CreateSolution();

    // Only the making of the start solution is timed, not the creation of the objects above.
    const time_t start = time(nullptr);
    MakeStartSolution(*State);
    InitialSolutionTime = time(nullptr) - start;

    // The scheduler's start energy and BestSolution must describe the same state. Without the copy
    // below, BestSolution would still hold an earlier run's result, or nothing usable, until a new
    // best was found.
    Cooler->SetStartE(P->GetCost(*State));
    Cooler->ResetBestE();
    P->Copy(*State, *BestSolution);
    return created;
}

// EndRun chooses the start: the begin of the whole run or that of the chain. SATime therefore
// includes the warming-up in the first case and not in the second.
void SA_Solver::EndAnnealing(time_t start)
{
    ReportTimeLimit();
    SATime = time(nullptr) - start;
}

void SA_Solver::ReportTimeLimit()
{
    // TimeExceeded is asked first and WallLimitReached then only picks the message, so an ordinary
    // end of the chain prints nothing.
    if (!Cooler->TimeExceeded()) return;
    if (Cooler->WallLimitReached())
        std::cout << "Wall time limit of " << Cooler->GetWallLimit()
                  << " s reached! Annealing process stopped.\n";
    else
        std::cout << "TIME LIMIT EXPIRED!!! \n Annealing process stoppt! \n";
}

bool SA_Solver::TargetReached()
{
    if (Cooler == nullptr || !Cooler->TargetReached()) return false;
    // A loop may ask again after every chain and in its final test; the flag keeps the message to
    // one.
    if (!TargetAnnounced) {
        TargetAnnounced = true;
        std::cout << "Target cost " << Cooler->GetTargetCost() << " reached by the best cost "
                  << Cooler->GetBestE() << "! Annealing process stopped.\n";
    }
    return true;
}

// Changes BestSolution in place, so its cost may afterwards differ from the scheduler's best
// energy. EndRun therefore calls it before the files are written and lets its caller choose which
// of the two values to return.
void SA_Solver::Postprocess()
{
    const time_t post = time(nullptr);
    P->Postprocessing(*BestSolution);
    PostprocTime = time(nullptr) - post;
}

void SA_Solver::AddObserver(SA_Observer& observer)
{
    // The set is made with the first observer, so a null Observers means that nobody watches, and
    // the notifying methods skip their work.
    if (!Observers) Observers = std::make_unique<ObserverSet>();
    Observers->Add(observer);
}

void SA_Solver::AddObserver(std::shared_ptr<SA_Observer> observer)
{
    // A null pointer is ignored before the set is made, so it does not make the solver look
    // observed.
    if (!observer) return;
    if (!Observers) Observers = std::make_unique<ObserverSet>();
    Observers->Add(std::move(observer));
}

// Observers hear of the start first. The listener has to be attached before the progress starts,
// so that it can receive its figures from the beginning. It captures this solver, so the progress
// object must not outlive it; EndRun destroys the run's own one first of all.
void SA_Solver::WatchStart(SA_Progress* progress, SA_Scheduler& cooler)
{
    if (Observers) {
        Observers->Start(cooler);
        if (progress != nullptr)
            progress->Listen(ProgressInterval,
                             [this](const SA_Progress::Figures& f) { Observers->Progress(f); });
    }
    if (progress != nullptr) progress->Start(cooler);
}

void SA_Solver::WatchChainEnd(SA_Progress* progress, SA_Scheduler& cooler)
{
    // The observers are given the best solution by reference, so they are left out while there is
    // none; the progress needs only the scheduler.
    if (Observers && BestSolution != nullptr) Observers->ChainEnded(cooler, *P, *BestSolution);
    if (progress != nullptr) progress->AtChainEnd(cooler);
}

// In a job of several processes all must call this, even those without observers, since it
// exchanges messages. BestSolution is only lent to the observers through the pointer in end and
// still belongs to the solver.
void SA_Solver::NotifyRunEnd(bool interrupted)
{
    const bool job = SA_InParallelRun() && MpiJob::Running() && MpiJob::Size(MPI_COMM_WORLD) > 1;
    // The processes first agree whether anyone watches. If only rank 2 has an observer, any
    // becomes 1 everywhere and all join the reduction below; deciding by the local value would
    // leave rank 2 waiting for the others.
    int mine = Observers ? 1 : 0, any = mine;
    if (job) MPI_Allreduce(&mine, &any, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    if (any == 0) return;

    SA_RunEnd end;
    end.interrupted = interrupted;
    end.stopped = SA_InterruptRequested();
    end.status = GetRunStatus();
    end.solution = BestSolution;
    // A process without a best solution offers the worst cost to the job.
    double cost = OptType == Opt::MIN ? HUGE_VAL : -HUGE_VAL;
    if (BestSolution != nullptr) {
        end.best = P->GetCost(*BestSolution);
        bool exact = false;
        cost = result_store::Cost(*P, *BestSolution, &exact);
    }
    // For a single process its own cost is the job's best; the values are replaced below when
    // there are more.
    end.job_best = cost;
    end.job_best_known = true;
    if (job) {
        // The pair finds the best cost and its owner in one reduction, with equal costs going to
        // the lowest rank. When minimising, costs 12, 9 and 9 on ranks 0 to 2 give rank 0 the cost
        // 9 and the rank 1.
        struct { double cost; int rank; } own = {cost, MpiJob::Rank(MPI_COMM_WORLD)}, best = own;
        MPI_Reduce(&own, &best, 1, MPI_DOUBLE_INT, OptType == Opt::MIN ? MPI_MINLOC : MPI_MAXLOC, 0,
                   MPI_COMM_WORLD);
        // Only rank 0 receives the result. On the other ranks best still equals their own pair,
        // and this flag tells their observers not to take it for the job's.
        end.job_best_known = own.rank == 0;
        end.job_best = best.cost;
        end.job_best_rank = best.rank;
    }
    if (Observers) Observers->Ended(end, *P);
}
