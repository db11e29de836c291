// A real interrupt sent to a running annealing process: the hill climb on
// the best solution, the solution written twice through the overwrite
// policy, the solver destroyed and the exit status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SA_QAPProblem.h"
#include "e2e.h"

namespace {

TEST(InterruptRunTest, FirstInterruptClimbsAndWritesTheBestSolution)
{
    e2e::TempDir dir;
    // Chains long enough that the run is far from its end when interrupted.
    dir.Write("test.cfg",
              "{ SA_Solver SA_SeqSolver {\n"
              "  SA_Solver { datafilename " + e2e::Qaplib("tai100a.dat") +
                  " solutionfilename best.sol outputfilename run.log }\n"
                  "  SA_Scheduler SA_SeqEasyScheduler { coolingratio 0.999 subchainfactor 20 }\n"
                  "} }\n");
    e2e::LinkProgram(dir);
    e2e::Process run({"./SA_QAP", "-cfg", "test.cfg"}, dir.path());
    // The handler is registered right after the data file has been read;
    // the pause puts the interrupt into the annealing loop.
    ASSERT_TRUE(run.WaitForOutput("finished!\n", 120));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    run.Signal(SIGINT);
    const e2e::Result r = run.Finish(300);
    ASSERT_TRUE(r.exited) << "signal " << r.termsig << "\n" << r.out;
    EXPECT_EQ(r.status, 0);

    // The best so far is written before the climb.
    const std::string interrupted =
        "Signal No: 2 caught!\n"
        "allready caught 0 signals!\n"
        "Invoking HillClimber!\n"
        "Best found solution has the value of ";
    const size_t early = r.out.find(interrupted);
    ASSERT_NE(early, std::string::npos) << r.out;
    const std::string start =
        "HillClimber SeqAlg should be started!\n"
        "Hill Climber started!\n"
        "Counting failures:\n";
    const size_t at = r.out.find(start, early);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\n', early + interrupted.size()) + 1, at) << r.out;
    // Nothing of the normal end of a run.
    EXPECT_EQ(r.out.find("\nn: "), std::string::npos);
    EXPECT_FALSE(dir.Exists("run.log"));

    // The climb: improvements and failures, the last 4950 of them in a row.
    const std::string climb_and_end = r.out.substr(at + start.size());
    const size_t report = climb_and_end.find("Best found solution has the value of ");
    ASSERT_NE(report, std::string::npos) << climb_and_end;
    const std::string climb = climb_and_end.substr(0, report);
    EXPECT_EQ(climb.find_first_not_of(".Solution improved!\n"), std::string::npos);
    ASSERT_GE(climb.size(), 4950u);
    EXPECT_EQ(climb.substr(climb.size() - 4950), std::string(4950, '.'));

    // Two reports of the same cost (the second write finds the first one's
    // cost file and, under "better", leaves it), then the end.
    const std::string ending = climb_and_end.substr(report);
    const std::string first_line = ending.substr(0, ending.find('\n') + 1);
    EXPECT_EQ(ending, first_line + first_line + "Solver deleted!\n");

    std::unique_ptr<SA_QAPProblem> problem(new SA_QAPProblem());
    testing::internal::CaptureStdout();
    problem->ReadProblemData(e2e::Qaplib("tai100a.dat").c_str());
    testing::internal::GetCapturedStdout();
    std::istringstream in(dir.Read("best.sol"));
    int n = 0;
    long long cost = -1;
    in >> n >> cost;
    ASSERT_EQ(n, 100);
    std::vector<int> p(100);
    for (int& v : p) in >> v;
    ASSERT_FALSE(in.fail());
    std::vector<int> sorted = p;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < 100; ++k) EXPECT_EQ(sorted[static_cast<size_t>(k)], k);
    EXPECT_EQ(problem->FullCost(p.data()), cost);
    EXPECT_TRUE(e2e::CostFileHolds(dir.Read("best.sol.cost"), cost, "best.sol")) << dir.Read("best.sol.cost");
    std::ostringstream reported;
    reported << "Best found solution has the value of " << static_cast<float>(cost) << "\n";
    EXPECT_EQ(first_line, reported.str());
}

}  // namespace
