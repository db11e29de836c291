// The parallel solver base in a job of one process (each test runs in a
// process of its own, since the solver ends MPI when it is destroyed):
// the independent chain restarts from the initial solution with the
// scheduler's energy taken from the restarted state, and the self-test
// copes with a problem that makes no move objects.
#include "SA_ClusteringSolver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "SA_EasyScheduler.h"
#include "sched_problems.h"

using namespace sched_test;

namespace {

// Every proposal improves the cost by one.
class Downhill : public DeltaScriptProblem {
public:
    Downhill() : DeltaScriptProblem(100.0f, {-1.0f}, 20.0f) {}
};

}  // namespace

TEST(ParSolverTest, ChainRestartsWithTheEnergyOfTheRestartedState)
{
    Downhill problem;
    int argc = 1;
    char name[] = "test";
    char* args[] = {name, nullptr};
    char** argv = args;
    testing::internal::CaptureStdout();
    SA_ClusteringSolver* solver = new SA_ClusteringSolver(&argc, &argv, problem);
    SA_EasyScheduler* scheduler = new SA_EasyScheduler();
    // The warming-up walk of 20 steps only improves: it ends at 80 and
    // finds no usable temperature, so the chain runs practically cold.
    std::istringstream section("{ SA_Scheduler { initaccratio 0.9 } subchainlength 20 frozenlimit 1 }");
    ASSERT_EQ(scheduler->ReadConfig(section), 1);
    solver->SetScheduler(scheduler);
    const float best = solver->RunAnnealing();
    const std::string out = testing::internal::GetCapturedStdout();
    // Restarted at 100, the chain must take the improving proposals
    // (99, 98, ...): compared with the stale 80 they would all be refused.
    EXPECT_LT(best, 79.0f) << out;
    EXPECT_NE(out.find("Initial solution auf proc 0 of value 100\n"), std::string::npos) << out;
    delete solver;
}

TEST(ParSolverTest, SelfTestWithoutMoveObjects)
{
    Downhill problem;
    int argc = 1;
    char name[] = "test";
    char* args[] = {name, nullptr};
    char** argv = args;
    testing::internal::CaptureStdout();
    SA_ClusteringSolver* solver = new SA_ClusteringSolver(&argc, &argv, problem);
    solver->SetScheduler(new SA_EasyScheduler());
    const int status = solver->TestProblemImplementation();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("OK\nTesting IO-Operations with Solution and Move!\nThe problem creates no "
                       "moves (CreateMove returned none): move input and output not tested.\n"),
              std::string::npos)
        << out;
    delete solver;
}
