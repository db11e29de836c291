// A job killed without warning keeps its best result: "checkpoint S" stores
// the pair during the run, and "StartSolution File" restarts from it. Also
// the write failures of whole runs (status 1, a later run writes both) and
// unseeded runs started at the same moment.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "SA_QAPProblem.h"
#include "e2e.h"

namespace {

// Waits until name exists (true) or timeout_s passed.
bool WaitForFile(const e2e::TempDir& dir, const std::string& name, int timeout_s)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    while (std::chrono::steady_clock::now() < end) {
        if (dir.Exists(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The stored pair holds together: the solution file is a permutation of the
// instance whose cost recomputed from the data is the cost its header
// states, and the cost file holds the same number. Returns that cost.
long long CheckPair(const e2e::TempDir& dir, const std::string& data, const std::string& sol)
{
    std::unique_ptr<SA_QAPProblem> problem(new SA_QAPProblem());
    testing::internal::CaptureStdout();
    problem->ReadProblemData(data.c_str());
    testing::internal::GetCapturedStdout();
    std::unique_ptr<SA_Solution> read(problem->CreateSolution());
    // The example's reader refuses a header that is not the recomputed cost.
    EXPECT_EQ(problem->InputSolution(dir.file(sol).c_str(), *read), 1) << dir.Read(sol);
    const long long cost = static_cast<SA_QAPSolution&>(*read).newcost;
    std::istringstream header(dir.Read(sol));
    long long n = 0, stated = -1;
    header >> n >> stated;
    EXPECT_EQ(stated, cost);
    EXPECT_EQ(dir.Read(sol + ".cost"),
              std::to_string(cost) + " // Cost of the Solution in " + sol + "\n");
    return cost;
}

// A long tai100a run that stores its best every second.
std::string LongRun(const std::string& solver, const std::string& extra)
{
    const std::string sched = solver == "SA_SeqSolver" ? "SA_SeqEasyScheduler" : "SA_EasyScheduler";
    return "{ SA_Solver " + solver + " { SA_Solver { datafilename " + e2e::Qaplib("tai100a.dat") +
           " solutionfilename best.sol checkpoint 1 " + extra + " }\n SA_Scheduler " + sched +
           " { coolingratio 0.9999 } algorithm SeqAlg } }\n";
}

struct KilledCase {
    const char* name;
    const char* solver;
    int np;  // 0: the program alone, else through the launcher
};

class KilledJobTest : public testing::TestWithParam<KilledCase> {};

TEST_P(KilledJobTest, LeavesAConsistentPairThatARestartContinuesFrom)
{
    const KilledCase& c = GetParam();
    e2e::TempDir dir;
    e2e::LinkProgram(dir);
    dir.Write("run.cfg", LongRun(c.solver, ""));
    std::vector<std::string> argv = c.np > 0 ? e2e::Launcher(c.np) : std::vector<std::string>{};
    argv.insert(argv.end(), {"./SA_QAP", "-cfg", "run.cfg"});
    {
        e2e::Process run(argv, dir.path());
        ASSERT_TRUE(WaitForFile(dir, "best.sol.cost", 120));
        // A few more checkpoints, then the end without any warning.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        for (pid_t p : e2e::Descendants(run.Pid())) kill(p, SIGKILL);
        run.Signal(SIGKILL);
        const e2e::Result r = run.Finish(60);
        ASSERT_FALSE(r.exited && r.status == 0) << r.out;
    }
    const long long stored = CheckPair(dir, e2e::Qaplib("tai100a.dat"), "best.sol");

    // The restart starts every process from the stored solution; a short
    // run then stores nothing worse.
    dir.Write("restart.cfg",
              "{ SA_Solver " + std::string(c.solver) + " { SA_Solver { datafilename " +
                  e2e::Qaplib("tai100a.dat") +
                  " solutionfilename best.sol outputfilename run.log StartSolution File "
                  "startsolutionfile best.sol }\n SA_Scheduler " +
                  (c.np > 0 ? "SA_EasyScheduler" : "SA_SeqEasyScheduler") +
                  " { coolingratio 0.5 subchainfactor 0.1 } algorithm SeqAlg } }\n");
    const std::vector<std::string> again{"./SA_QAP", "-cfg", "restart.cfg"};
    // The job's output read per process.
    const e2e::Job job = c.np > 0 ? e2e::RunJob(c.np, again, dir.path(), 300) : e2e::Job{};
    const e2e::Result r = c.np > 0 ? job.result : e2e::Run(again, dir.path(), 300);
    const std::string out = c.np > 0 ? job.AllOut() : r.out;
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << out;
    std::ostringstream initial;
    initial << " of value " << static_cast<float>(stored) << "\n";
    EXPECT_NE(out.find("Initial solution"), std::string::npos) << out;
    EXPECT_NE(out.find(initial.str()), std::string::npos) << out;
    const std::string log = dir.Read("run.log");
    EXPECT_NE(log.find(c.np > 0 ? " StrtSl=File" : " StartSol=File"), std::string::npos) << log;
    EXPECT_LE(CheckPair(dir, e2e::Qaplib("tai100a.dat"), "best.sol"), stored);
    // A temporary file that the kill may have left is gone after the write.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Jobs, KilledJobTest,
                         testing::Values(KilledCase{"Sequential", "SA_SeqSolver", 0},
                                         KilledCase{"TwoProcesses", "SA_ClusteringSolver", 2}),
                         [](const testing::TestParamInfo<KilledCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RestartTest, AStartSolutionOfAnotherInstanceFailsTheConfiguration)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("other.sol", "12  0\n0 1 2 3 4 5 6 7 8 9 10 11 ");
    dir.Write("test.cfg",
              "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat StartSolution File "
              "startsolutionfile other.sol } } }\n");
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("In SA_Solver::ReadConfig: cannot read a start solution of this "
                         "instance from other.sol!\n"),
              std::string::npos)
        << r.out;
}

// "StartSolution File" with every algorithm of every solver: the chain
// starts from the stored solution after the warming-up, the best is seeded
// with it (no log line has a BestE above its E(0)), and the result stored
// at the end is no worse. A cold row runs at temperatures so low that only
// a chain started from the stored solution ends at or below it.
struct StoredStartCase {
    const char* name;
    const char* solver;
    int np;  // 0: the program alone, else through the launcher
    const char* schedule;  // the scheduler's class and section
    const char* algorithm;  // the algorithm and the solver's own keywords
    bool cold;
    bool display;  // the solver's display names the start ("StartSolution:")
};

class StoredStartTest : public testing::TestWithParam<StoredStartCase> {};

// A good solution of qap20.dat (the standard start costs 2660).
const char* const kStoredQap20 =
    "   20 1870\n    7   13    2   16   15    9    4   12   10   19   17    6    1    5    3    0"
    "   14   11   18    8\n";

long long LogField(const std::string& line, const std::string& key)
{
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return -1;
    return std::stoll(line.substr(at + key.size() + 2));
}

TEST_P(StoredStartTest, StartsFromTheStoredSolutionAndEndsNoWorse)
{
    const StoredStartCase& c = GetParam();
    e2e::TempDir dir;
    e2e::LinkProgram(dir);
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("good.sol", kStoredQap20);
    dir.Write("restart.cfg", std::string("{ SA_Solver ") + c.solver +
                                 " { SA_Solver { datafilename qap20.dat solutionfilename out.sol "
                                 "outputfilename run.log StartSolution File startsolutionfile "
                                 "good.sol randomseed 5 }\n SA_Scheduler " + c.schedule +
                                 "\n algorithm " + c.algorithm + " } }\n");
    std::vector<std::string> argv =
        c.np > 0 ? e2e::Launcher(c.np, {"--tag-output"}) : std::vector<std::string>{};
    argv.insert(argv.end(), {"./SA_QAP", "-cfg", "restart.cfg"});
    const e2e::Result r = e2e::Run(argv, dir.path(), 300);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string out = c.np > 0 ? e2e::OutputByRank(r.out)[0] : r.out;
    EXPECT_NE(out.find(" of value 1870\n"), std::string::npos) << out;
    if (c.display) {
        EXPECT_NE(out.find("\tStartSolution:     File\n"), std::string::npos) << out;
    }
    const std::vector<std::string> lines = e2e::Lines(dir.Read("run.log"));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(LogField(line, "E(0)"), 1870) << line;
        EXPECT_LE(LogField(line, "BestE"), 1870) << line;
        if (c.cold) {
            EXPECT_LE(LogField(line, "E"), 1870) << line;
        }
    }
    EXPECT_LE(CheckPair(dir, dir.file("qap20.dat"), "out.sol"), 1870);
}

INSTANTIATE_TEST_SUITE_P(
    Algorithms, StoredStartTest,
    testing::Values(
        StoredStartCase{"Sequential", "SA_SeqSolver", 0,
                        "SA_SeqEasyScheduler { coolingratio 0.5 }", "SeqAlg", false, false},
        StoredStartCase{"SequentialBudget", "SA_SeqSolver", 0,
                        "SA_SeqBudgetScheduler { iterations 300 }", "SeqAlg", false, false},
        StoredStartCase{"SeqAlg", "SA_ClusteringSolver", 2,
                        "SA_EasyScheduler { coolingratio 0.5 }", "SeqAlg", false, true},
        StoredStartCase{"SeqAlgBudget", "SA_ClusteringSolver", 2,
                        "SA_BudgetScheduler { iterations 300 }", "SeqAlg", false, true},
        StoredStartCase{"ClusteredAlg", "SA_ClusteringSolver", 2,
                        "SA_EasyScheduler { coolingratio 0.5 }", "ClusteredAlg", false, true},
        StoredStartCase{"ExchangeAlg", "SA_ClusteringSolver", 2,
                        "SA_BudgetScheduler { iterations 300 }", "ExchangeAlg", false, true},
        StoredStartCase{"ExchangeAlgCold", "SA_ClusteringSolver", 2,
                        "SA_BudgetScheduler { iterations 20 starttemperature 0.001 "
                        "endtemperature 0.0001 }",
                        "ExchangeAlg", true, true},
        StoredStartCase{"ComputeLoopFactor", "SA_ClusteringSolver", 2,
                        "SA_AartsScheduler { SA_Scheduler { timelimit 0 } }",
                        "ComputeLoopFactor", false, true},
        StoredStartCase{"MIR", "SA_MIRSolver", 2, "SA_MIRScheduler { }",
                        "MIR Samples 2 Minimum_RunLength 100 Maximum_RunLength 200 "
                        "Betta_Runtime 1.5",
                        false, false},
        StoredStartCase{"SequentialMIR", "SA_MIRSolver", 2, "SA_MIRScheduler { }",
                        "SequentialMIR Samples 2 Minimum_RunLength 100 Maximum_RunLength 200 "
                        "Betta_Runtime 1.5",
                        false, false}),
    [](const testing::TestParamInfo<StoredStartCase>& info) {
        return std::string(info.param.name);
    });

// The run of the report: a directory in the solution file's place. It is
// found before the annealing.
TEST(SaveFailureRun, EndsWithStatusOneAndALaterRunWritesBoth)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("w.cfg",
              "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat solutionfilename * "
              "randomseed 7 } } }\n");
    ASSERT_EQ(mkdir(dir.file("qap20.dat.solution").c_str(), 0755), 0);
    const e2e::Result failed = e2e::RunHere(dir, {"-cfg", "w.cfg"});
    EXPECT_EQ(failed.status, 1) << failed.out;
    EXPECT_NE(failed.out.find("Cannot write the solution file qap20.dat.solution (Is a "
                              "directory)! The run is not started.\n"),
              std::string::npos)
        << failed.out;
    EXPECT_FALSE(dir.Exists("qap20.dat.solution.cost"));

    ASSERT_EQ(rmdir(dir.file("qap20.dat.solution").c_str()), 0);
    const e2e::Result later = e2e::RunHere(dir, {"-cfg", "w.cfg"});
    EXPECT_EQ(later.status, 0) << later.out;
    CheckPair(dir, dir.file("qap20.dat"), "qap20.dat.solution");
}

// Unseeded runs started together: each prints its own seed.
TEST(SeedRun, RunsStartedTogetherGetDifferentSeeds)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("c.cfg",
              "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat } "
              "SA_Scheduler SA_SeqEasyScheduler { coolingratio 0.5 } } }\n");
    e2e::LinkProgram(dir);
    std::vector<std::unique_ptr<e2e::Process>> runs;
    for (int k = 0; k < 6; ++k)
        runs.push_back(std::make_unique<e2e::Process>(
            std::vector<std::string>{"./SA_QAP", "-cfg", "c.cfg"}, dir.path()));
    std::set<std::string> seeds;
    for (auto& run : runs) {
        const e2e::Result r = run->Finish(120);
        ASSERT_EQ(r.status, 0);
        const std::string seed = e2e::LineStartingWith(r.out, "randomseed ");
        ASSERT_TRUE(std::regex_match(seed, std::regex("randomseed [1-9][0-9]*"))) << r.out;
        const long long value = std::stoll(seed.substr(11));
        EXPECT_LE(value, 2147483646LL);
        seeds.insert(seed);
        // The log line names the seed too, with the start and wall time.
        const std::string line = r.out.substr(r.out.find("\nn: "));
        EXPECT_NE(line.find(" Seed=" + seed.substr(11) + " Start="), std::string::npos) << line;
    }
    EXPECT_EQ(seeds.size(), 6u);
}

}  // namespace

namespace {

// An interrupted MIR experiment: each "Average:" line is the mean of the
// runs of that length that were completed, not their sum over all samples
// asked for.
TEST(MIRInterrupt, AveragesAreOverTheCompletedSamples)
{
    e2e::TempDir dir;
    dir.Write("mir.cfg",
              "{ SA_Solver SA_MIRSolver { algorithm MIR Samples 1000 Minimum_RunLength 100000 "
              "Maximum_RunLength 150000 Betta_Runtime 1.2\n SA_Solver { datafilename " +
                  e2e::Qaplib("nug30.dat") +
                  " randomseed 5 }\n SA_Scheduler SA_MIRScheduler { SA_Scheduler { initaccratio "
                  "0.5 } } } }\n");
    e2e::LinkProgram(dir);
    e2e::Process run({"./SA_QAP", "-cfg", "mir.cfg"}, dir.path());
    ASSERT_TRUE(run.WaitForOutput("Barrier 1", 120));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    run.Signal(SIGINT);
    const e2e::Result r = run.Finish(120);
    ASSERT_TRUE(r.exited) << r.out;

    const std::regex run_line("^1 Processors RunLength ([0-9]+) Objective ([0-9]+) in [0-9]+ seconds$");
    const std::regex avg_line("^Average: 1 Processors RunLength ([0-9]+) Objective ([0-9.e+]+)$");
    std::map<int, double> sums;
    std::map<int, int> counts;
    std::map<int, double> averages;
    for (const std::string& l : e2e::Lines(r.out)) {
        std::smatch m;
        if (std::regex_match(l, m, run_line)) {
            sums[std::stoi(m[1])] += std::stod(m[2]);
            ++counts[std::stoi(m[1])];
        } else if (std::regex_match(l, m, avg_line)) {
            averages[std::stoi(m[1])] = std::stod(m[2]);
        }
    }
    ASSERT_FALSE(averages.empty()) << r.out;
    for (const auto& [length, average] : averages) {
        ASSERT_GT(counts[length], 0) << length;
        const double mean = sums[length] / counts[length];
        EXPECT_NEAR(average, mean, 1e-4 * mean) << "run length " << length << ", "
                                                << counts[length] << " runs";
    }
}

}  // namespace

namespace {

// A warming-up walk of no end (a chain length beyond any run) still hears
// an interrupt: the run ends in order and writes its best.
TEST(WalkInterrupt, AnInterruptEndsAWarmingUpWalkOfNoEnd)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("walk.cfg",
              "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat solutionfilename "
              "best.sol } SA_Scheduler SA_SeqEasyScheduler { subchainfactor 1e30 } } }\n");
    e2e::LinkProgram(dir);
    e2e::Process run({"./SA_QAP", "-cfg", "walk.cfg"}, dir.path());
    ASSERT_TRUE(run.WaitForOutput("Doing AartsWarmingUp", 120));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.Signal(SIGINT);
    const e2e::Result r = run.Finish(60);
    ASSERT_TRUE(r.exited) << "the walk did not end: signal " << r.termsig;
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Invoking HillClimber!\nBest found solution has the value of "),
              std::string::npos)
        << r.out;
    CheckPair(dir, dir.file("qap20.dat"), "best.sol");
}

}  // namespace
