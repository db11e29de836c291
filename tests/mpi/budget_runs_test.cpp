// Runs of the example program under the MPI launcher with the budget
// schedule of the clustering solver, for every algorithm that takes it, and
// the exchange algorithm's refusal of other schedules. Each run must end in
// every process with status 0 in time, spend its budget (a proposal budget
// exactly: every chain of "SeqAlg" and "ExchangeAlg" makes that many
// proposals; any budget: the planned temperature has come down to the end
// temperature, or holds the temperature of the best state after the chain
// froze), and leave a solution file whose cost, recomputed from the
// data, is the best cost of the log and the cost file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SA_QAPProblem.h"
#include "e2e.h"

namespace {

struct Case {
    int np;
    std::string algorithm;
    long iterations;  // proposal budget; 0: a time budget of `seconds`
    int seconds;
    std::string keywords = "";  // more of the schedule's section
    double hold = 1.0;          // the holdfactor among them
    bool freezes = false;       // every chain freezes early (a small reheatafter)
};

std::string Name(const Case& c)
{
    std::string name = "np" + std::to_string(c.np) + "_" + c.algorithm + "_" +
                       (c.iterations > 0 ? "iterations" + std::to_string(c.iterations)
                                         : "timelimit" + std::to_string(c.seconds));
    for (char ch : c.keywords) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

e2e::Job RunJob(const e2e::TempDir& dir, int np, int timeout_s)
{
    return e2e::RunJob(np, {"./SA_QAP", "-cfg", "test.cfg"}, dir.path(), timeout_s);
}

std::string Config(const std::string& algorithm, const std::string& scheduler)
{
    return "{ SA_Solver SA_ClusteringSolver {\n"
           "  SA_Solver { datafilename qap20.dat solutionfilename best.sol outputfilename run.log\n"
           "              overwritesolution always writefunction stream randomseed 7 }\n"
           "  SA_Scheduler " + scheduler + "\n"
           "  algorithm " + algorithm + "\n} }\n";
}

// The value after "key=" in a log line; -1 when it is missing.
double Field(const std::string& line, const std::string& key)
{
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return -1.0;
    return std::atof(line.c_str() + at + key.size() + 2);
}

std::string Tail(const std::string& text)
{
    return text.size() > 4000 ? "..." + text.substr(text.size() - 4000) : text;
}

class BudgetRunTest : public ::testing::TestWithParam<Case> {};

TEST_P(BudgetRunTest, SpendsItsBudgetAndWritesTheBest)
{
    const Case& c = GetParam();
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    const std::string budget = c.iterations > 0 ? "iterations " + std::to_string(c.iterations)
                                                : "SA_Scheduler { timelimit " +
                                                      std::to_string(c.seconds) + " }";
    dir.Write("test.cfg",
              Config(c.algorithm, "SA_BudgetScheduler { " + budget + " " + c.keywords + " }"));
    e2e::LinkProgram(dir);
    setenv("QUENCHEL_CHECK_CLUSTER_STATE", "1", 1);
    const e2e::Job job = RunJob(dir, c.np, 100);
    const std::string out = job.AllOut();
    ASSERT_TRUE(job.result.exited) << Tail(out) << job.AllErr();
    ASSERT_EQ(job.result.status, 0) << Tail(out) << job.AllErr();
    for (const char* bad : {"check failed", "did not reach", "Unknown", "unrecognized"})
        EXPECT_EQ(out.find(bad), std::string::npos) << bad << "\n" << Tail(out);
    if (c.iterations == 0) {
        EXPECT_NE(out.find("TIME LIMIT EXPIRED!!!"), std::string::npos);
    }

    // One line per process, or per max cluster (here the whole job).
    const std::vector<std::string> lines = e2e::Lines(dir.Read("run.log"));
    const size_t expected = c.algorithm == "ClusteredAlg" ? 1u : static_cast<size_t>(c.np);
    ASSERT_EQ(lines.size(), expected) << dir.Read("run.log");
    double best = 1e300;
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("Sched=Budget"), std::string::npos) << line;
        const double end_t = Field(line, "T(end)");
        const double factor = Field(line, "Fct");
        ASSERT_GT(end_t, 0.0) << line;
        ASSERT_GE(factor, 1.0) << line;
        // The planned temperature (the chain's over its factor) has come
        // down to the end temperature when the budget is spent, or the
        // chain froze before and holds the temperature of its best state
        // times the hold factor (T(best) is the hold temperature itself
        // when the best was found during the hold).
        // A time budget is planned from rates measured as the run goes; the
        // last ones may be off by the load of the machine.
        const double planned = Field(line, "T") / factor;
        const double best_t = Field(line, "T(best)");
        auto near = [planned](double t) { return std::abs(planned - t) <= 1e-3 * t; };
        if (c.hold >= 1.0) {
            EXPECT_GE(planned, end_t * (1.0 - 1e-4)) << line;
        }
        const bool at_end = planned <= end_t * (c.iterations > 0 ? 1.02 : 1.25);
        const bool holding = near(best_t * c.hold) || near(best_t);
        EXPECT_TRUE(at_end || holding) << line;
        if (c.freezes) {
            // Frozen soon after the start: the hold lies below the start
            // temperature by the hold factor.
            EXPECT_TRUE(holding) << line;
            EXPECT_LE(planned, Field(line, "T(0)") * c.hold * (1.0 + 1e-3)) << line;
        }
        if (c.iterations > 0 && c.algorithm != "ClusteredAlg") {
            // The start state counts as one recorded state.
            EXPECT_GE(Field(line, "I"), static_cast<double>(c.iterations)) << line;
            EXPECT_LE(Field(line, "I"), static_cast<double>(c.iterations) + 1) << line;
        }
        EXPECT_EQ(Field(line, "PostE"), Field(line, "BestE")) << line;
        best = std::min(best, Field(line, "PostE"));
    }

    SA_QAPProblem problem;
    std::ifstream data(dir.file("qap20.dat"));
    std::ostringstream quiet;
    ASSERT_EQ(problem.LoadProblemData(data, quiet, quiet), 1);
    std::istringstream sol(dir.Read("best.sol"));
    int n = 0;
    long long stated = 0;
    ASSERT_TRUE(sol >> n >> stated);
    ASSERT_EQ(n, 20);
    std::vector<int> perm(static_cast<size_t>(n));
    for (int& v : perm) ASSERT_TRUE(sol >> v);
    EXPECT_EQ(problem.FullCost(perm.data()), stated);
    EXPECT_EQ(static_cast<double>(stated), best);
    EXPECT_TRUE(e2e::CostFileHolds(dir.Read("best.sol.cost"), stated, "best.sol"));
}

INSTANTIATE_TEST_SUITE_P(Algorithms, BudgetRunTest,
                         ::testing::Values(Case{2, "SeqAlg", 30000, 0}, Case{3, "SeqAlg", 0, 1},
                                           Case{2, "ClusteredAlg", 30000, 0},
                                           Case{4, "ClusteredAlg", 0, 1},
                                           Case{2, "ExchangeAlg", 30000, 0},
                                           Case{3, "ExchangeAlg", 50000, 0},
                                           Case{4, "ExchangeAlg", 0, 1},
                                           // The recommended set-up of docs/parallel.md.
                                           Case{4, "ExchangeAlg", 0, 1,
                                                "holdfactor 0.85 ladder 1.1 adoptions 100", 0.85},
                                           Case{3, "ExchangeAlg", 50000, 0,
                                                "holdfactor 0.5 reheatafter 0.05 ladder 1.2 adoptions 7",
                                                0.5, true},
                                           Case{3, "SeqAlg", 30000, 0,
                                                "holdfactor 0.5 reheatafter 0.05", 0.5, true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return Name(info.param); });

// An instance whose moves all cost the same gives no temperature: the run
// is refused in every process of a job (its message, then status 1), and
// each process ends itself: the job is not aborted.
struct RefusalCase {
    const char* name;
    const char* solver;
    const char* scheduler;
    const char* algorithm;
    const char* message;
    int printers;  // processes that print the message
};

class NoTemperatureTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(NoTemperatureTest, EveryProcessEndsWithStatusOneAfterTheMessage)
{
    const RefusalCase& c = GetParam();
    e2e::TempDir dir;
    std::string flat = "4\n";
    for (int i = 0; i < 4; ++i) flat += "0 0 0 0\n";
    flat += "0 1 2 3\n1 0 1 2\n2 1 0 1\n3 2 1 0\n";
    dir.Write("flat.dat", flat);
    dir.Write("test.cfg", std::string("{ SA_Solver ") + c.solver +
                              " { SA_Solver { datafilename flat.dat outputfilename run.log "
                              "solutionfilename best.sol randomseed 3 } SA_Scheduler " +
                              c.scheduler + " { iterations 100 } algorithm " + c.algorithm + " } }\n");
    e2e::LinkProgram(dir);
    // Each process reports its own exit status on a line of its own.
    const e2e::Job job = e2e::RunJob(
        2, {"/bin/sh", "-c", "./SA_QAP -cfg test.cfg; echo \"process status $?\""}, dir.path(), 120);
    ASSERT_TRUE(job.result.exited) << job.Launcher();
    int printed = 0;
    for (int rank = 0; rank < 2; ++rank) {
        const std::string out = job.Out(rank);
        const size_t at = out.find(c.message);
        printed += at != std::string::npos;
        const std::string last = "process status 1\n";
        EXPECT_TRUE(out.size() >= last.size() && out.compare(out.size() - last.size(), last.size(), last) == 0)
            << "rank " << rank << ":\n" << out;
    }
    EXPECT_EQ(printed, c.printers) << job.AllOut();
    const std::string all = job.Launcher() + job.AllErr();
    EXPECT_EQ(all.find("MPI_ABORT"), std::string::npos) << all;
    EXPECT_FALSE(dir.Exists("run.log"));
    EXPECT_FALSE(dir.Exists("best.sol"));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, NoTemperatureTest,
    ::testing::Values(
        RefusalCase{"SequentialSolver", "SA_SeqSolver", "SA_SeqBudgetScheduler", "SeqAlg",
                    "In SA_SeqBudgetScheduler::WarmingUp: none of the 100 moves sampled from the start "
                    "solution, nor any of a walk of as many moves, worsens the cost, so no temperature "
                    "can be taken from them; set starttemperature and endtemperature!\n", 2},
        RefusalCase{"IndependentChains", "SA_ClusteringSolver", "SA_BudgetScheduler", "SeqAlg",
                    "In SA_BudgetScheduler::WarmingUp: none of the 100 moves sampled from the start "
                    "solution, nor any of a walk of as many moves, worsens the cost, so no temperature "
                    "can be taken from them; set starttemperature and endtemperature!\n", 2},
        RefusalCase{"ExchangeAlg", "SA_ClusteringSolver", "SA_BudgetScheduler", "ExchangeAlg",
                    "In SA_BudgetScheduler::WarmingUp: none of the 100 moves sampled from the start "
                    "solution, nor any of a walk of as many moves, worsens the cost, so no temperature "
                    "can be taken from them; set starttemperature and endtemperature!\n", 1}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(ExchangeAlgTest, OtherSchedulesAreRefusedInEveryProcess)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg", Config("ExchangeAlg", "SA_EasyScheduler { coolingratio 0.8 frozenlimit 3 }"));
    e2e::LinkProgram(dir);
    const e2e::Job job = RunJob(dir, 2, 60);
    ASSERT_TRUE(job.result.exited) << job.AllErr();
    EXPECT_EQ(job.result.status, 1) << job.AllOut() << job.AllErr();
    EXPECT_NE(job.Out(0).find("The algorithm ExchangeAlg needs the schedule SA_BudgetScheduler!"),
              std::string::npos)
        << job.AllOut();
    EXPECT_FALSE(dir.Exists("run.log"));
}

}  // namespace
