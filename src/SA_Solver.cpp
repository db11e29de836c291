/*
 * Holds the solver behaviour that does not depend on a particular annealing loop: reading the
 * solver section, writing the log line and the solution files, a greedy climb after a run and a
 * self-test of the problem implementation. The configuration read first fills name buffers and
 * switches that the writing methods consult later. Climb and the self-test work on State through
 * the problem object, where a GetNeighbor is settled by UpdateSolution or ResetSolution before the
 * next one. Results reach the writing methods through BestSolution, and costs are compared by the
 * scheduler when there is one.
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
#include "SA_Interrupt.h"
#include "SA_Scheduler.h"
#include "parrandom.h"
#include "util_salib.h"

namespace {

// Bounded copy into one of the fixed name buffers.
void SetName(char* dest, int size, const char* src)
{
    // snprintf cuts a longer text to size - 1 characters and still terminates it, so size must be
    // the full size of the destination buffer.
    std::snprintf(dest, static_cast<size_t>(size), "%s", src);
}

}  // namespace

// Starts without a scheduler and without solutions, so the methods here that can run before these
// exist test the pointers. The problem is kept by address and must outlive the solver.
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
      NamesRegistered(false)
{
    SetName(InitialSolutionStr, sizeof InitialSolutionStr, "Initial");
    // An empty first character means "not given"; ReadConfig and WriteSolution test for exactly
    // that.
    ConfigFileName[0] = '\0';
    DataFileName[0] = '\0';
    OutputFileName[0] = '\0';
    SolutionFileName[0] = '\0';
    SolutionCostFileName[0] = '\0';
    SetName(Algorithm, sizeof Algorithm, "SeqAlg");

    sasolvoutput.EnableLevelNumbers(0);
    sasolvoutput.EnableIdentifier(1);
    sasolvoutput.SetOutputLevel(10);
    // The addresses of the members are registered, not their present values. Numbers 1 to 5 are
    // taken by the file names, which ReadConfig registers.
    sasolvoutput.AddVariable(6, SA_INT, &WriteFct);
    sasolvoutput.AddVariable(7, SA_INT, &OverwriteSolution);
    sasolvoutput.AddVariable(8, SA_STRING, InitialSolutionStr);
    sasolvoutput.AddVariable(9, SA_STRING, Algorithm);
}

// State and BestSolution are owned here. Cooler and P are not deleted: SA_SeqSolver deletes its
// scheduler in its own destructor, and the problem belongs to the caller.
SA_Solver::~SA_Solver()
{
    // The interrupt handling must never reach a destroyed solver.
    if (running_solver == this) running_solver = nullptr;
    delete State;
    delete BestSolution;
}

void SA_Solver::SetAlgorithm(const char* name)
{
    SetName(Algorithm, sizeof Algorithm, name);
}

SA_Output* SA_Solver::GetSolverOutput()
{
    // The link to the scheduler's output is set anew on each call, so after Cooler is replaced
    // this must be called again before the old link is used.
    if (Cooler != nullptr) sasolvoutput.SetPreviousOutput(Cooler->GetSchedulerOutput());
    return &sasolvoutput;
}

// Applies each keyword as soon as it is read, so the order within the section matters. Returns 1
// only when the closing brace was seen and a data file was read; on a 0 the settings already
// applied stay in place.
int SA_Solver::ReadConfig(std::istream& config)
{
    std::string token;
    if (!ReadConfigToken(config, token, "SA_Solver::ReadConfig") || token != "{") {
        std::cout << "Config file section for SA_Solver does not begin with {!\n";
        return 0;
    }
    bool closed = false;
    while (ReadConfigToken(config, token, "SA_Solver::ReadConfig")) {
        if (token == "}") {
            closed = true;
            break;
        }
        // Each of these keywords takes exactly one value. If the input ends before it, the loop is
        // left with closed still false and the section fails. An unknown keyword consumes only
        // itself, so a value following it is taken as the next keyword.
        if (token == "datafilename" || token == "outputfilename" || token == "solutionfilename" ||
            token == "overwritesolution" || token == "writefunction" || token == "verbose" ||
            token == "verboselevel" || token == "StartSolution" || token == "broadcastbest" ||
            token == "randomseed") {
            std::string value;
            if (!ReadConfigToken(config, value, "SA_Solver::ReadConfig")) break;
            if (token == "datafilename") {
                SetName(DataFileName, NAMELEN, value.c_str());
                // std::endl flushes, so the message is visible while a long read is still going
                // on.
                std::cout << "Reading data file " << DataFileName << "... " << std::endl;
                time_t start = time(nullptr);
                int ok = P->ReadProblemData(DataFileName);
                // Differences of time() count whole seconds, so a read within the same second is
                // recorded as 0.
                FileReadTime = time(nullptr) - start;
                if (!ok) {
                    std::cout << "Error reading data file!" << std::endl;
                    return 0;
                }
                std::cout << "finished!" << std::endl;
            } else if (token == "outputfilename") {
                SetName(OutputFileName, NAMELEN, value.c_str());
            } else if (token == "solutionfilename") {
                // The name is derived at once from the data file name, which is why that has to
                // come earlier. With datafilename a.dat, "*" gives a.dat.solution, and the cost
                // file becomes a.dat.solution.cost.
                if (value == "*") {
                    if (DataFileName[0] == '\0') {
                        std::cout << "In SA_Solver::ReadConfig: solutionfilename * needs a "
                                     "datafilename before it!\n";
                        return 0;
                    }
                    SetName(SolutionFileName, NAMELEN, (std::string(DataFileName) + ".solution").c_str());
                } else {
                    SetName(SolutionFileName, NAMELEN, value.c_str());
                }
                SetName(SolutionCostFileName, NAMELEN,
                        (std::string(SolutionFileName) + ".cost").c_str());
            } else if (token == "overwritesolution") {
                if (value == "never") {
                    OverwriteSolution = NEVER;
                } else if (value == "better") {
                    OverwriteSolution = BETTER;
                } else if (value == "always") {
                    OverwriteSolution = ALWAYS;
                } else {
                    OverwriteSolution = BETTER;
                    std::cout << "Unknown keyword " << value
                              << " for OverwriteSolution! Set to default \"better\"\n";
                }
            } else if (token == "writefunction") {
                if (value == "stream") {
                    WriteFct = STREAM;
                } else if (value == "path") {
                    WriteFct = PATH;
                } else {
                    WriteFct = STREAM;
                    std::cout << "Unknown keyword " << value
                              << " for WriteFunktion! Set to default \"stream\"\n";
                }
            } else if (token == "verbose") {
                // Any value other than "on" leaves the mode as it was.
                if (value == "on") VerboseMode = 1;
            } else if (token == "verboselevel") {
                sasolvoutput.SetOutputLevel(ConfigTokenToInt(value));
            } else if (token == "StartSolution") {
                if (value == "Random") {
                    SetName(InitialSolutionStr, sizeof InitialSolutionStr, "Random ");
                    GetInitialSolution_fp = &SA_Problem::GetRandomSolution;
                }
            } else if (token == "randomseed") {
                // A fixed seed makes runs repeatable; 0 or less keeps the
                // seed taken from the clock at start-up.
                int seed = ConfigTokenToInt(value);
                // The generator's states are 1..2147483646; the seed
                // 2147483647 would make it ask for one on the terminal.
                if (seed > 2147483646) {
                    std::cout << "In SA_Solver::ReadConfig: bad value " << value
                              << " for randomseed specified!\n";
                    return 0;
                }
                // The seed takes effect at this point of the section; a data file named earlier
                // has already been read by then.
                if (seed > 0) init_rand(seed);
            }
            // "broadcastbest": the parallel solvers give it a meaning.
        } else {
            std::cout << "In SA_Solver::ReadConfig unrecognized keyword \"" << token << "\"\n";
        }
    }

    // The flag keeps a second section read by the same solver from registering the names twice.
    if (!NamesRegistered) {
        sasolvoutput.AddVariable(1, SA_STRING, ConfigFileName);
        sasolvoutput.AddVariable(2, SA_STRING, DataFileName);
        sasolvoutput.AddVariable(3, SA_STRING, OutputFileName);
        sasolvoutput.AddVariable(4, SA_STRING, SolutionFileName);
        sasolvoutput.AddVariable(5, SA_STRING, SolutionCostFileName);
        NamesRegistered = true;
    }
    // Checked only after the names are registered, so an unclosed section fails with its names
    // already known to the output object.
    if (!closed) return 0;
    if (DataFileName[0] == '\0') {
        std::cout << "In SA_Solver::ReadConfig: no datafilename specified!\n";
        return 0;
    }
    return 1;
}

void SA_Solver::ShowConfig()
{
    sasolvoutput.OutputInit();
}

// Ignores the stream it is given and raises the end-of-run event on the solver's own output object
// instead.
void SA_Solver::OutputStatistics(std::ostream&)
{
    sasolvoutput.OutputFrozenYes();
}

// With write false the line goes to the console only. Otherwise it is composed once in a buffer,
// so the console and the log file get the same text, except for the "n: " prefix on the console.
void SA_Solver::WriteLog(bool write)
{
    if (!write) {
        CreateLog(std::cout);
        return;
    }
    std::ostringstream buffer;
    CreateLog(buffer);
    const std::string line = buffer.str();
    std::cout << "\nn: " << line;
    if (!WritesFiles) {
        std::cout.flush();
        return;
    }

    MpiJob::AppendLog(OutputFileName, line);
}

// Builds one line, ended by a newline. The four times after Z= are those for reading, initial
// solution, annealing and postprocessing. PostE stays blank when there is no best solution.
void SA_Solver::CreateLog(std::ostream& output)
{
    output << "Solv=Seq";
    output << " NPROC=1";
    output << " F=" << filename(DataFileName);
    output << " Z=" << FileReadTime << "/" << InitialSolutionTime << "/" << SATime << "/"
           << PostprocTime;
    // The start method is recognised by the member function pointer that ReadConfig set, not by
    // the name string.
    output << " StartSol="
           << (GetInitialSolution_fp == &SA_Problem::GetRandomSolution ? "Rnd" : "Init");
    output << " ";
    if (Cooler != nullptr) Cooler->CreateLog(output);
    output << " PostE=";
    if (BestSolution != nullptr) output << P->GetCost(*BestSolution);
    output << "\n";
}

// The scheduler's comparison takes precedence; OptType decides only without one. That fallback is
// strict: minimising, 4 is better than 5, but 5 is not better than 5.
bool SA_Solver::IsBetter(float a, float b)
{
    if (Cooler != nullptr) return Cooler->Better(a, b) != 0;
    return OptType == Opt::MIN ? a < b : a > b;
}

// Reports the best cost on the console in every process, then decides whether files are written.
// That needs a solution file name and a process that writes files.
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
    if (SolutionFileName[0] == '\0' || !WritesFiles) return;

    bool write = false;
    if (OverwriteSolution == ALWAYS) {
        write = true;
    } else {
        // The cost file stands for an earlier result. When it cannot be opened, the solution is
        // written even under NEVER; when it can, NEVER leaves write false.
        std::ifstream known(SolutionCostFileName);
        if (!known.is_open()) {
            write = true;
        } else if (OverwriteSolution == BETTER) {
            float stored;
            // A cost that cannot be parsed leaves write false, so the existing files are kept.
            if (!(known >> stored)) {
                std::cout << "Read from " << SolutionCostFileName << " failed!\n";
            } else if (IsBetter(cost, stored)) {
                write = true;
                if (VerboseMode) std::cout << "Solution better than known found. ";
            } else if (VerboseMode) {
                std::cout << "Best found solution is not better than known!\n";
            }
        }
    }
    if (!write) return;

    // Both files are written aside and renamed into place, so a process
    // killed at any moment leaves each of them old or new but complete. The
    // cost file, which gates later runs, is renamed last: until then it
    // never claims more than the solution file holds.
    SA_AtomicFile costfile(SolutionCostFileName);
    if (!costfile.is_open()) {
        std::cout << "Cannot open file " << SolutionCostFileName << "!\n";
    } else {
        // The stored cost gates later runs, so it must read back as the same
        // value: the default six digits are kept whenever they do.
        std::ostringstream text;
        // For example, 12.5 reads back equal and stays as it is, while 1234567 prints as
        // 1.23457e+06 and reads back as 1234570, so it is printed again with nine digits as
        // 1234567. Nine significant digits are enough to restore any finite single-precision
        // value.
        text << cost;
        float back = 0.0f;
        std::istringstream check(text.str());
        if (!(check >> back) || back != cost) {
            text.str("");
            text.precision(9);
            text << cost;
        }
        // The reader above extracts only the leading number, so the text after it does no harm.
        costfile.stream() << text.str() << " // Cost of the Solution in " << SolutionFileName << "\n";
    }

    WriteSolutionFile();
    if (costfile.is_open() && !costfile.Commit())
        std::cout << "Cannot open file " << SolutionCostFileName << "!\n";
}

// Requires a non-null BestSolution, which WriteSolution has checked. With PATH the problem gets
// the file name and does the writing itself, returning 0 on failure; with STREAM the solution's
// stream operator writes into the file that Commit puts in place.
void SA_Solver::WriteSolutionFile()
{
    if (WriteFct == PATH) {
        if (P->OutputSolution(SolutionFileName, *BestSolution) == 0) {
            std::cout << "Write solution into " << SolutionFileName << " failed!\n";
        } else if (VerboseMode) {
            std::cout << "Solution written into " << SolutionFileName << "\n";
        }
        return;
    }
    SA_AtomicFile solfile(SolutionFileName);
    if (!solfile.is_open()) {
        std::cout << "Cannot open file " << SolutionFileName << "! Solution not written!\n";
        return;
    }
    solfile.stream() << *BestSolution;
    if (!solfile.Commit()) {
        std::cout << "Write solution into " << SolutionFileName << " failed!\n";
    } else if (VerboseMode) {
        std::cout << "Solution written into " << SolutionFileName << "\n";
    }
}

void SA_Solver::HillClimber()
{
    Climb();
    WriteSolution();
}

// Accepts strict improvements only and stops once GetLocalN proposals in a row have failed. With a
// size of 3, two failures followed by an improvement set the count back to 0, and three more
// failures are then needed to stop.
void SA_Solver::Climb()
{
    std::cout << "HillClimber " << Algorithm << " should be started!\n";
    std::cout << "Hill Climber started!" << "\n";
    std::cout << "Counting failures:" << std::endl;

    // After annealing, State may be worse than the best solution found, so the climb starts from a
    // copy of the best.
    if (State != nullptr) {
        if (BestSolution != nullptr) P->Copy(*BestSolution, *State);
    } else {
        State = P->CreateSolution();
        P->GetInitialSolution(*State);
    }
    float bestcost = P->GetCost(*State);
    unsigned long failures = 0;
    // A size of zero or less gives no pass at all; the starting solution is then the result.
    while (static_cast<double>(P->GetLocalN()) > static_cast<double>(failures)) {
        // A further interrupt during a long climb gives up more of the
        // orderly shutdown.
        SA_CheckInterrupt();
        if (SA_InParallelRun() && nsignals >= 2) break;
        P->GetNeighbor(*State, Cooler != nullptr ? Cooler->GetRelativeT() : 1.0f);
        const float newcost = P->GetCost(*State);
        if (IsBetter(newcost, bestcost)) {
            // The proposal is tentative until committed here or undone in the other branch. Each
            // pass settles it, so leaving the loop at the top finds State consistent.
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
    // The result is stored in BestSolution because WriteSolution reads it from there.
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
    // A problem without this ability passes, so the check adds nothing for it.
    if (!problem.RecomputeCost(sol, recomputed)) return true;
    const float reported = problem.GetCost(sol);
    // The bound is EPSILON up to a cost of magnitude 1 and relative beyond: a recomputed cost of
    // 2000 allows a difference of 2000 times EPSILON.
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
    // Written as a negation so that NaN is refused along with zero and negative sizes. The
    // substitute value then sets the number of passes SelfTestSteps makes.
    if (!(Length > 0.0f)) {
        std::cout << "Bad value " << Length << " for the number of neighbor returned.\n"
                  << "It is essential to provide an approximation in GetLocalN()!\n";
        Length = 1000.0f;
    } else {
        std::cout << Length << "\n";
    }
    return Length;
}

// Both State and BestSolution must exist, and State must hold an initial solution; SA_SeqSolver
// calls InitStates first. Returns 1 when every check passed and 0 at a failure.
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
        // BestSolution serves as a scratch copy of the state before the move, for the error report
        // below; its former content is lost.
        P->Copy(*State, *BestSolution);
        P->GetNeighbor(*State, 1.0f);
        if (!CostMatches(*P, *State, "GetNeighbor")) return 0;
        P->ResetSolution(*State);
        if (FABS(P->GetCost(*State) - c) > EPSILON) {
            std::cout << "Error: the solution \n" << *BestSolution
                      << " went after GetNeigbor and ResetSoltuion into\n" << *State
                      << " and the costvalue has changed!\n";
            failed = true;
        } else if (!CostMatches(*P, *State, "ResetSolution")) {
            return 0;
        }
        // Commit must keep the cost of the tentative state.
        P->GetNeighbor(*State, 1.0f);
        // After a failed undo the commit is still tested for its own message, but the
        // recomputation is skipped.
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
        // Counted before the test, so passes - 1 cannot wrap below zero. A Length of 3 gives four
        // passes: the test sees 0, 1 and 2, and stops at 3.
        ++passes;
    } while (!failed && static_cast<double>(passes - 1) < static_cast<double>(Length));

    if (failed) return 0;
    std::cout << "OK\n";
    return 1;
}
