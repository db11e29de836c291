// What long batch jobs rely on: the paths a run writes are checked before
// anything is annealed, in every process of a job; a wall-clock limit the
// budget schedules plan to; a target cost that ends every schedule; one
// summary line per job and a quiet console.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "e2e.h"

namespace {

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The value of " key=" in a log line; empty when it is not there.
std::string Field(const std::string& line, const std::string& key)
{
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find_first_of(" \n", from) - from);
}

using e2e::Job;

Job RunJob(const e2e::TempDir& dir, int np, const std::string& cfg)
{
    e2e::LinkProgram(dir);
    return e2e::RunJob(np, {"./SA_QAP", "-cfg", cfg}, dir.path(), 300);
}

// A sequential run of qap20 with extra keywords in the solver's and in the
// scheduler's base section.
std::string SeqConfig(const std::string& base, const std::string& sched = "")
{
    return "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat randomseed 3 " + base +
           " } SA_Scheduler SA_SeqEasyScheduler { SA_Scheduler { " + sched +
           " } coolingratio 0.5 } } }\n";
}

// ---------------------------------------------------------------------------
// Start-up checks of the output paths

struct PathCase {
    const char* name;
    const char* base;         // the SA_Solver section's extra keywords
    const char* sched;        // the SA_Scheduler section's
    const char* in_the_way;   // a directory made first ("" for none)
    const char* file_in_the_way;  // a file made first ("" for none)
    const char* message;
};

const PathCase kPathCases[] = {
    {"SolutionInMissingDirectory", "solutionfilename nodir/best.sol checkpoint 1", "", "", "",
     "Cannot write the solution file nodir/best.sol (No such file or directory)! The run is "
     "not started.\n"},
    {"DirectoryInTheSolutionsPlace", "solutionfilename best.sol", "", "best.sol", "",
     "Cannot write the solution file best.sol (Is a directory)! The run is not started.\n"},
    {"DirectoryInTheCostFilesPlace", "solutionfilename best.sol", "", "best.sol.cost", "",
     "Cannot write the cost file best.sol.cost (Is a directory)! The run is not started.\n"},
    {"LogInMissingDirectory", "outputfilename nodir/x.log", "", "", "",
     "Cannot write the log file nodir/x.log (No such file or directory)! The run is not "
     "started.\n"},
    {"DirectoryInTheLogsPlace", "outputfilename x.log", "", "x.log", "",
     "Cannot write the log file x.log (Is a directory)! The run is not started.\n"},
    {"MissingPictureDirectory", "", "picturedirectory nosuchdir", "", "",
     "Cannot write the picture directory nosuchdir (No such file or directory)! The run is not "
     "started.\n"},
    {"FileAsPictureDirectory", "", "picturedirectory pics", "", "pics",
     "Cannot write the picture directory pics (Not a directory)! The run is not started.\n"},
    {"ProgressFileInMissingDirectory", "progress 1 progressformat json progressfile nodir/p.json", "",
     "", "", "Cannot write the progress file nodir/p.json (No such file or directory)! The run is not "
     "started.\n"},
};

class PathCheckTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathCheckTest, EndsWithStatusOneNamingThePathBeforeAnnealing)
{
    const PathCase& c = GetParam();
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("run.cfg", SeqConfig(c.base, c.sched));
    if (c.in_the_way[0] != '\0') {
        ASSERT_EQ(mkdir(dir.file(c.in_the_way).c_str(), 0755), 0);
    }
    if (c.file_in_the_way[0] != '\0') dir.Write(c.file_in_the_way, "x\n");
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "run.cfg"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(Count(r.out, c.message), 1u) << r.out;
    EXPECT_EQ(r.out.find("RunAnnealing"), std::string::npos) << r.out;
    // The check leaves nothing behind (its probes are removed).
    for (const char* left : {"best.sol", "best.sol.cost", "x.log"}) {
        if (std::string(c.in_the_way) == left) continue;
        EXPECT_FALSE(dir.Exists(left)) << left;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PathCheckTest, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             return std::string(info.param.name);
                         });

// The picture directory's own lines come first, as they always did.
TEST(PathCheck, AMissingPictureDirectoryKeepsItsThreeLines)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("run.cfg", SeqConfig("", "picturedirectory nosuchdir"));
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "run.cfg"});
    EXPECT_EQ(r.status, 1);
    const std::string lines = "Cannot create output file nosuchdir/CostFunction!\n"
                              "Cannot create output file nosuchdir/Temperature!\n"
                              "Cannot create output file nosuchdir/BestCostFunktion!\n";
    const size_t at = r.out.find(lines);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_LT(at, r.out.find("Cannot write the picture directory nosuchdir"));
}

// Paths that can be written pass: an existing log is appended to, not
// replaced, and the run writes everything.
TEST(PathCheck, WritablePathsPassAndAreWritten)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    ASSERT_EQ(mkdir(dir.file("pics").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    dir.Write("x.log", "earlier line\n");
    dir.Write("run.cfg", SeqConfig("outputfilename x.log solutionfilename out/best.sol",
                                   "picturedirectory pics"));
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "run.cfg"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Cannot write"), std::string::npos) << r.out;
    EXPECT_EQ(dir.Read("x.log").rfind("earlier line\nSolv=Seq ", 0), 0u) << dir.Read("x.log");
    EXPECT_TRUE(dir.Exists("out/best.sol.cost"));
    EXPECT_FALSE(dir.Read("pics/CostFunction").empty());
}

std::string ParConfig(const std::string& base, const std::string& algorithm = "SeqAlg")
{
    return "{ SA_Solver SA_ClusteringSolver {\n"
           "  SA_Solver { datafilename qap20.dat randomseed 5 " + base + " }\n"
           "  SA_Scheduler SA_EasyScheduler { SA_Scheduler { initaccratio 0.8 } "
           "coolingratio 0.5 subchainfactor 0.5 }\n"
           "  algorithm " + algorithm + "\n} }\n";
}

// Any process of a job may hold the best, so each checks the solution
// files; each ends with status 1 before the annealing, by itself. (The log,
// checked by rank 0 alone: SeqAlgJob.UnwritableLogFileEndsTheJobBeforeTheAnnealing.)
TEST(PathCheckJob, EveryProcessChecksTheSolutionFiles)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("par.cfg", ParConfig("solutionfilename nodir/best.sol"));
    const Job job = RunJob(dir, 2, "par.cfg");
    EXPECT_EQ(job.result.status, 1) << job.AllOut() << job.AllErr();
    ASSERT_EQ(job.out.size(), 2u) << job.AllOut();
    for (const auto& rank : job.out) {
        EXPECT_EQ(Count(rank.second, "Cannot write the solution file nodir/best.sol (No such "
                                     "file or directory)! The run is not started.\n"),
                  1u)
            << rank.second;
        EXPECT_EQ(rank.second.find("Initial solution"), std::string::npos) << rank.second;
    }
    // Ended by the processes themselves, not by an abort of the job.
    const std::string all = job.Launcher() + job.AllErr();
    EXPECT_EQ(all.find("MPI_ABORT"), std::string::npos) << all;
}

// ---------------------------------------------------------------------------
// The wall-clock limit in a budget schedule

// A budget of 1000 processor seconds and one of 1 wall second: the run ends
// at the wall limit, and the cooling was planned to it, so that it ends at
// the end temperature (planned for the processor seconds, it would end
// barely below its start temperature of 1000).
TEST(WallTime, TheBudgetSchedulePlansToTheLimitThatEndsFirst)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("run.cfg",
              "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat randomseed 3 "
              "outputfilename run.log } SA_Scheduler SA_SeqBudgetScheduler { SA_Scheduler { "
              "timelimit 1000 walltime 1 } starttemperature 1000 endtemperature 0.1 finalphase 0 "
              "reheatafter 0 } } }\n");
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "run.cfg"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Count(r.out, "Wall time limit of 1 s reached! Annealing process stopped.\n"), 1u)
        << r.out;
    const std::string line = dir.Read("run.log");
    EXPECT_GE(std::stod(Field(line, "Wall")), 1.0) << line;
    EXPECT_LE(std::stod(Field(line, "T")), 1.0) << line;
    EXPECT_EQ(Field(line, "WallTime"), "1") << line;
}

// ---------------------------------------------------------------------------
// The target cost

// The picture files tell where the run stood: CostFunction has one line
// per proposal whose integer is overall_iter, BestCostFunktion one per new
// best with the same integer, Temperature one per chain end with the
// proposals so far.
struct Pictures {
    std::vector<unsigned long> cost_iter;           // overall_iter per proposal
    std::vector<std::pair<unsigned long, double>> best;  // (overall_iter, best)
    std::vector<unsigned long> chain_ends;          // proposals at each chain end
};

Pictures ReadPictures(const e2e::TempDir& dir)
{
    Pictures p;
    std::ifstream cost(dir.file("pics/CostFunction"));
    unsigned long x = 0;
    double y = 0.0;
    while (cost >> x >> y) p.cost_iter.push_back(x);
    std::ifstream best(dir.file("pics/BestCostFunktion"));
    while (best >> x >> y) p.best.emplace_back(x, y);
    std::ifstream temp(dir.file("pics/Temperature"));
    while (temp >> x >> y) p.chain_ends.push_back(x);
    return p;
}

struct TargetCase {
    const char* name;
    const char* schedule;  // the schedule's class and its keywords after its SA_Scheduler section
};

// Schedules that left alone would run far longer than to the target.
const TargetCase kTargetCases[] = {
    {"Geometric", "SA_SeqEasyScheduler @ coolingratio 0.9999"},
    {"Aarts", "SA_SeqAartsScheduler @"},
    {"Budget", "SA_SeqBudgetScheduler @ iterations 2000000000"},
};

class TargetRunTest : public testing::TestWithParam<TargetCase> {};

// Each sequential schedule ends at the first chain end after the best
// reached the target: the chain before it ended above the target.
TEST_P(TargetRunTest, EndsAtTheFirstChainEndAfterTheBestReachesIt)
{
    const float target = 2200.0f;
    std::string schedule = GetParam().schedule;
    schedule.replace(schedule.find('@'), 1,
                     "{ SA_Scheduler { targetcost 2200 picturedirectory pics }");
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    ASSERT_EQ(mkdir(dir.file("pics").c_str(), 0755), 0);
    dir.Write("run.cfg", "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat "
                         "randomseed 3 outputfilename run.log } SA_Scheduler " +
                             schedule + " } } }\n");
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "run.cfg"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string line = dir.Read("run.log");
    const double best = std::stod(Field(line, "BestE"));
    EXPECT_LE(best, target) << line;
    EXPECT_EQ(Field(line, "TargetCost"), "2200") << line;
    EXPECT_EQ(Field(line, "TargetReached"), "yes") << line;
    std::ostringstream said;
    said << "Target cost 2200 reached by the best cost " << best
         << "! Annealing process stopped.\n";
    EXPECT_EQ(Count(r.out, said.str()), 1u) << r.out.substr(0, 3000);

    const Pictures p = ReadPictures(dir);
    ASSERT_FALSE(p.chain_ends.empty());
    unsigned long reached_at = 0;  // overall_iter of the first best at the target
    for (const auto& b : p.best) {
        if (b.second <= target) {
            reached_at = b.first;
            break;
        }
    }
    ASSERT_NE(reached_at, 0u);
    // The proposal that found it.
    unsigned long proposal = 0;
    for (size_t k = 0; k < p.cost_iter.size(); ++k) {
        if (p.cost_iter[k] == reached_at) {
            proposal = k + 1;
            break;
        }
    }
    ASSERT_NE(proposal, 0u);
    EXPECT_GE(p.chain_ends.back(), proposal);
    if (p.chain_ends.size() > 1) {
        EXPECT_LT(p.chain_ends[p.chain_ends.size() - 2], proposal);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedules, TargetRunTest, testing::ValuesIn(kTargetCases),
                         [](const testing::TestParamInfo<TargetCase>& info) {
                             return std::string(info.param.name);
                         });

// In a job every process stops once one of them has reached the target
// (each would run on for many times as long), and the job ends as a
// finished run: one log line per process, the best written.
TEST(TargetJob, EveryProcessStopsWhenOneReachesTheTarget)
{
    struct {
        const char* name;
        const char* schedule;
        const char* algorithm;
    } const cases[] = {
        {"SeqAlg",
         "SA_EasyScheduler { SA_Scheduler { initaccratio 0.8 targetcost 2200 } coolingratio "
         "0.9999 subchainfactor 0.5 }",
         "SeqAlg"},
        {"ExchangeAlg",
         "SA_BudgetScheduler { SA_Scheduler { targetcost 2200 } iterations 2000000000 }",
         "ExchangeAlg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
        dir.Write("par.cfg", std::string("{ SA_Solver SA_ClusteringSolver { SA_Solver { "
                                         "datafilename qap20.dat randomseed 5 outputfilename "
                                         "run.log solutionfilename best.sol } SA_Scheduler ") +
                                 c.schedule + " algorithm " + c.algorithm + " } }\n");
        const Job job = RunJob(dir, 2, "par.cfg");
        ASSERT_EQ(job.result.status, 0) << job.result.out << job.result.err;
        const std::vector<std::string> log = e2e::Lines(dir.Read("run.log"));
        ASSERT_EQ(log.size(), 2u) << dir.Read("run.log");
        size_t reached = 0, said = 0;
        for (const std::string& line : log) {
            EXPECT_EQ(Field(line, "TargetCost"), "2200") << line;
            if (Field(line, "TargetReached") == "yes") ++reached;
            // Far from the chains' natural end.
            EXPECT_LT(std::stod(Field(line, "I")), 1e9) << line;
            if (std::string(c.algorithm) == "SeqAlg") {
                EXPECT_LT(std::stod(Field(line, "N_dT")), 20000.0) << line;
            }
        }
        EXPECT_GE(reached, 1u);
        for (const auto& rank : job.out) said += Count(rank.second, "Target cost 2200 reached");
        EXPECT_GE(said, 1u);
        std::istringstream stored(dir.Read("best.sol.cost"));
        double cost = 1e30;
        stored >> cost;
        EXPECT_LE(cost, 2200.0) << dir.Read("best.sol.cost");
    }
}

// ---------------------------------------------------------------------------
// The job summary

std::string JobConfig(const std::string& base)
{
    return ParConfig(base);
}

// Rank 0 alone prints one line: the best of the log lines and the rank that
// printed it, the files the job wrote (none that a better stored pair kept
// from being written), the wall seconds.
TEST(JobSummary, RankZeroPrintsTheJobsBestItsRankTheFilesAndTheWallTime)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("par.cfg", JobConfig("outputfilename run.log solutionfilename best.sol"));
    const std::regex summary(
        "Job summary: best cost ([0-9]+) on rank ([0-9]) of 3; files written: (.*); wall time "
        "([0-9]+\\.[0-9][0-9]) s");
    for (const char* files : {"run.log best.sol best.sol.cost", "run.log"}) {
        SCOPED_TRACE(files);
        const Job job = RunJob(dir, 3, "par.cfg");
        ASSERT_EQ(job.result.status, 0) << job.result.out << job.result.err;
        ASSERT_EQ(job.out.size(), 3u);
        for (int r = 1; r < 3; ++r) EXPECT_EQ(job.out.at(r).find("Job summary"), std::string::npos);
        const std::vector<std::string> lines = e2e::Lines(job.out.at(0));
        std::smatch m;
        size_t found = 0;
        for (const std::string& line : lines) {
            if (line.rfind("Job summary", 0) != 0) continue;
            ++found;
            ASSERT_TRUE(std::regex_match(line, m, summary)) << line;
        }
        ASSERT_EQ(found, 1u) << job.out.at(0);
        // The log lines of this run are the last three.
        std::vector<std::string> log = e2e::Lines(dir.Read("run.log"));
        ASSERT_GE(log.size(), 3u);
        log.erase(log.begin(), log.end() - 3);
        long best = 0;
        int holder = -1;
        double longest = 0.0;
        for (int r = 0; r < 3; ++r) {
            const long cost = std::stol(Field(log[static_cast<size_t>(r)], "PostE"));
            if (holder < 0 || cost < best) {
                best = cost;
                holder = r;
            }
            longest = std::max(longest, std::stod(Field(log[static_cast<size_t>(r)], "Wall")));
        }
        EXPECT_EQ(std::stol(m[1].str()), best);
        EXPECT_EQ(std::stoi(m[2].str()), holder);
        EXPECT_EQ(m[3].str(), files);
        EXPECT_GE(std::stod(m[4].str()) + 0.005, longest);
    }
}

TEST(JobSummary, AJobWithoutFilesSaysNoneAndASequentialRunHasNoSummary)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("par.cfg", JobConfig(""));
    const Job job = RunJob(dir, 2, "par.cfg");
    ASSERT_EQ(job.result.status, 0) << job.result.out;
    EXPECT_NE(job.out.at(0).find("; files written: none; wall time "), std::string::npos)
        << job.out.at(0);
    dir.Write("run.cfg", SeqConfig(""));
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "run.cfg"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Job summary"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// The quiet console

// What a quiet run prints: the program's own greeting, the log line, the
// best cost, the job summary; errors still; no banner on standard error.
TEST(Quiet, LeavesOnlyResultsErrorsAndTheSummary)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("run.cfg", SeqConfig("quiet on outputfilename run.log"));
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "run.cfg"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = e2e::Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "Starting example program");
    EXPECT_EQ("n: " + dir.Read("run.log"), lines[1] + "\n");
    EXPECT_EQ(lines[2].rfind("Best found solution has the value of ", 0), 0u) << lines[2];

    dir.Write("bad.cfg", SeqConfig("quiet on outputfilename nodir/run.log"));
    const e2e::Result bad = e2e::RunHere(dir, {"-cfg", "bad.cfg"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "");
    EXPECT_EQ(e2e::Lines(bad.out),
              (std::vector<std::string>{"Starting example program",
                                        "Cannot write the log file nodir/run.log (No such file or "
                                        "directory)! The run is not started."}));

    // Off, or a configuration refused before the word was read: all of it.
    dir.Write("off.cfg", SeqConfig("quiet off"));
    const e2e::Result off = e2e::RunHere(dir, {"-cfg", "off.cfg"});
    EXPECT_EQ(off.err.rfind("Quenchel source code information:\n", 0), 0u) << off.err;
    EXPECT_NE(off.out.find("ConfigFileName : off.cfg\n"), std::string::npos);
    dir.Write("loud.cfg", SeqConfig("quiet loud"));
    const e2e::Result loud = e2e::RunHere(dir, {"-cfg", "loud.cfg"});
    EXPECT_EQ(loud.status, 1);
    EXPECT_NE(loud.out.find("In SA_Solver::ReadConfig: bad value loud for quiet specified!\n"),
              std::string::npos)
        << loud.out;
    EXPECT_NE(loud.out.find("ConfigFileName : loud.cfg\n"), std::string::npos);
}

TEST(Quiet, AJobPrintsItsLogLinesTheBestAndTheSummary)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("par.cfg", JobConfig("quiet on outputfilename run.log"));
    const Job job = RunJob(dir, 2, "par.cfg");
    ASSERT_EQ(job.result.status, 0) << job.result.out;
    EXPECT_TRUE(e2e::OutputByRank(job.result.out, "stderr").empty()) << job.result.out;
    for (int r = 0; r < 2; ++r) {
        const std::vector<std::string> lines = e2e::Lines(job.out.at(r));
        ASSERT_GE(lines.size(), 2u) << job.out.at(r);
        EXPECT_EQ(lines[0], "Starting example program");
        EXPECT_EQ(lines[1].rfind("n" + std::to_string(r) + ": Solv=Cluster ", 0), 0u) << lines[1];
        for (size_t k = 2; k < lines.size(); ++k) {
            const bool result = lines[k].rfind("Best found solution has the value of ", 0) == 0 ||
                                (r == 0 && lines[k].rfind("Job summary: ", 0) == 0);
            EXPECT_TRUE(result) << lines[k];
        }
    }
    EXPECT_NE(job.out.at(0).find("Job summary: best cost "), std::string::npos);
}

}  // namespace
