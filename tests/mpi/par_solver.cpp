// The parallel solver base in a job. One test run per case and job:
//   restart:    the independent chain restarts from the initial solution
//               with the scheduler's energy taken from the restarted state;
//   selftest:   the self-test copes with a problem that makes no move
//               objects;
//   statistics: the parallel log statistics carry the best cost of all
//               processes to rank 0, and the best-solution broadcast stays
//               silent while it is switched off.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "SA_ClusteringSolver.h"
#include "SA_EasyScheduler.h"
#include "gtest_mpi.h"
#include "stub_problem.h"

namespace {

// Starts at `start`; every proposal improves the cost by one.
class Downhill : public CostStepProblem {
public:
    explicit Downhill(float start) : CostStepProblem(start, -1.0f, 20.0f) {}
};

// A clustering solver of the job over the problem, with an Easy schedule.
class ParSolver : public testing::Test {
protected:
    void Start(SA_Problem& problem)
    {
        mpi_test::Captured([&] { solver = new SA_ClusteringSolver(&argc, &argv, problem); });
        scheduler = new SA_EasyScheduler();
    }
    void TearDown() override { delete solver; }

    int argc = 0;
    char** argv = nullptr;
    SA_ClusteringSolver* solver = nullptr;
    SA_EasyScheduler* scheduler = nullptr;
};

TEST_F(ParSolver, RestartedChainStartsFromTheInitialSolution)
{
    Downhill problem(100.0f);
    Start(problem);
    // The warming-up walk of 20 steps only improves: it ends at 80 and
    // finds no usable temperature, so the chain runs practically cold.
    std::istringstream section("{ SA_Scheduler { initaccratio 0.9 } subchainlength 20 frozenlimit 1 }");
    EXPECT_EQ(scheduler->ReadConfig(section), 1) << "scheduler section";
    solver->SetScheduler(scheduler);
    float best = 0.0f;
    const std::string out = mpi_test::Captured([&] { best = solver->RunAnnealing(); });
    // Restarted at 100, the chain must take the improving proposals
    // (99, 98, ...): compared with the stale 80 all would be refused.
    EXPECT_LT(best, 79.0f) << "the restarted chain improves on the walk's end";
    EXPECT_NE(out.find("Initial solution auf proc 0 of value 100\n"), std::string::npos)
        << "start report: " << out.substr(0, 200);
}

TEST_F(ParSolver, SelfTestWithoutMoveObjects)
{
    Downhill problem(100.0f);
    Start(problem);
    solver->SetScheduler(scheduler);
    int status = 0;
    const std::string out = mpi_test::Captured([&] { status = solver->TestProblemImplementation(); });
    EXPECT_EQ(status, 1) << "self-test result";
    EXPECT_NE(out.find("OK\nTesting IO-Operations with Solution and Move!\nThe problem creates no "
                       "moves (CreateMove returned none): move input and output not tested.\n"),
              std::string::npos)
        << "self-test output: " << out;
}

TEST_F(ParSolver, StatisticsCarryTheBestOfAllProcessesToRankZero)
{
    // Process r starts at 130 - 10 r: the last process holds the best.
    const int np = mpi_test::Size();
    const int world = mpi_test::Rank();
    Downhill problem(130.0f - 10.0f * world);
    Start(problem);
    solver->SetScheduler(scheduler);
    std::ostringstream line;
    const std::string out = mpi_test::Captured([&] {
        solver->InitStates();
        solver->BcastBestSolution(MPI_COMM_WORLD);
        solver->OutputStatistics(line, MPI_COMM_WORLD);
    });
    EXPECT_EQ(out.find("my BestE"), std::string::npos) << "no broadcast while switched off: " << out;
    const std::string text = line.str();
    if (world != 0) {
        EXPECT_EQ(text, "") << "only rank 0 writes the statistics line";
        return;
    }
    const float best = 130.0f - 10.0f * (np - 1);
    std::ostringstream post;
    post << " PostE=" << best << "\n";
    EXPECT_EQ(text.substr(0, 38), "Solv=Seq NPROC=1 F= Z=0/0/0/0 StartSol") << "statistics line begins";
    EXPECT_NE(text.find(" Sched=Easy OT=MIN "), std::string::npos) << "scheduler fragment: " << text;
    ASSERT_GE(text.size(), post.str().size()) << text;
    EXPECT_EQ(text.substr(text.size() - post.str().size()), post.str())
        << "best of all processes at the end: " << text;
}

}  // namespace
