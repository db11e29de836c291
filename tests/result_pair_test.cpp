// The stored result: solution and cost file committed together, write
// failures that change neither file and end with status 1, stored pairs
// that disagree or belong to another instance, stale temporary files, and
// exact costs beyond a float's digits.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "SA_QAPProblem.h"
#include "SA_SeqSolver.h"
#include "e2e.h"
#include "solver_problems.h"

namespace {

class Probe : public SA_SeqSolver {
public:
    explicit Probe(SA_Problem& p) : SA_SeqSolver(p) {}
    using SA_Solver::BestSolution;
    using SA_Solver::P;

    void SetBest(int x)
    {
        if (BestSolution == nullptr) BestSolution = P->CreateSolution();
        ToyProblem::Set(*BestSolution, x);
    }

    int Read(const std::string& section)
    {
        std::istringstream in(section);
        testing::internal::CaptureStdout();
        const int ok = SA_Solver::ReadConfig(in);
        testing::internal::GetCapturedStdout();
        return ok;
    }
    // WriteSolution with its messages after the cost report.
    std::string Write()
    {
        testing::internal::CaptureStdout();
        WriteSolution();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string::size_type line = out.find('\n');
        return line == std::string::npos ? out : out.substr(line + 1);
    }
};

class InDir : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(olddir, sizeof olddir), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(olddir), 0); }

    e2e::TempDir dir;
    char olddir[4096];
};

// ---------------------------------------------------------------------------
// Write failures: neither file changes, the message, status 1; once the
// obstacle is gone, the next write stores both.

struct FailureCase {
    const char* name;
    const char* message;
};

const FailureCase kFailures[] = {
    {"SolutionNameIsADirectory", "Cannot open file out/best.sol! Solution not written!\n"},
    {"CostNameIsADirectory", "Cannot open file out/best.sol.cost!\n"},
    {"ReadOnlyDirectory", "Cannot open file out/best.sol! Solution not written!\n"},
    {"PathWriterFails", "Write solution into out/best.sol failed!\n"},
};

class WriteFailureTest : public InDir, public testing::WithParamInterface<FailureCase> {};

TEST_P(WriteFailureTest, NeitherFileChangesAndTheRunFails)
{
    const std::string which = GetParam().name;
    ToyProblem problem(ToyProblem::DESCENT);
    Probe solver(problem);
    const bool path = which == "PathWriterFails";
    ASSERT_EQ(solver.Read(std::string("{ datafilename toy.dat solutionfilename out/best.sol ") +
                          (path ? "writefunction path }" : "}")),
              1);
    ASSERT_EQ(mkdir("out", 0755), 0);
    // The stored pair of an earlier run (worse than this one's).
    const bool stored = which != "SolutionNameIsADirectory" && which != "CostNameIsADirectory";
    if (stored) {
        dir.Write("out/best.sol", "toy 9");
        dir.Write("out/best.sol.cost", "9 // Cost of the Solution in out/best.sol\n");
    }
    bool as_root_readonly = false;
    if (which == "SolutionNameIsADirectory") {
        ASSERT_EQ(mkdir("out/best.sol", 0755), 0);
    }
    if (which == "CostNameIsADirectory") {
        ASSERT_EQ(mkdir("out/best.sol.cost", 0755), 0);
    }
    if (which == "ReadOnlyDirectory") {
        ASSERT_EQ(chmod("out", 0555), 0);
        // Permissions do not stop root: then the files are put where
        // nobody can create any.
        as_root_readonly = access("out", W_OK) == 0;
        if (as_root_readonly) {
            ASSERT_EQ(chmod("out", 0755), 0);
            ASSERT_EQ(solver.Read("{ datafilename toy.dat solutionfilename /proc/best.sol }"), 1);
        }
    }
    problem.path_result = !path;

    solver.SetBest(4);
    const std::string messages = solver.Write();
    EXPECT_EQ(messages, as_root_readonly
                            ? std::string("Cannot open file /proc/best.sol! Solution not written!\n")
                            : std::string(GetParam().message));
    EXPECT_EQ(solver.GetRunStatus(), 1);
    if (stored) {
        EXPECT_EQ(dir.Read("out/best.sol"), "toy 9");
        EXPECT_EQ(dir.Read("out/best.sol.cost"), "9 // Cost of the Solution in out/best.sol\n");
    }
    if (which == "SolutionNameIsADirectory") {
        EXPECT_FALSE(dir.Exists("out/best.sol.cost"));
    }
    if (as_root_readonly) return;

    // Out of the way: the next write stores both.
    chmod("out", 0755);
    rmdir("out/best.sol");
    rmdir("out/best.sol.cost");
    problem.path_result = true;
    solver.SetBest(3);
    solver.Write();
    EXPECT_EQ(dir.Read("out/best.sol.cost"), "3 // Cost of the Solution in out/best.sol\n");
    if (path) {
        EXPECT_EQ(problem.written_x, 3);
    } else {
        EXPECT_EQ(dir.Read("out/best.sol"), "toy 3");
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, WriteFailureTest, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Stored pairs that do not hold together, with the QAP example, which reads
// its solution files back: recognised at the next write.

// The identity permutation of an n-instance in the example's file form,
// stating cost.
std::string IdentityFile(int n, long long cost)
{
    std::string text = std::to_string(n) + "  " + std::to_string(cost) + "\n";
    for (int k = 0; k < n; ++k) text += std::to_string(k) + " ";
    return text;
}

struct StaleCase {
    const char* name;
    const char* solution;  // "identity", "foreign", "none"
    const char* cost;      // cost file text; null: none
    const char* message;
};

// The run's best is one swap better than the identity (2660); every stored
// pair below claims 1, better than anything, and would have kept the result
// out of the files.
const StaleCase kStale[] = {
    {"CostClaimsMoreThanItsSolution", "identity", "1 // Cost of the Solution in best.sol\n",
     "Stored cost in best.sol.cost does not match the solution in best.sol! Cost file made "
     "anew from the solution.\n"},
    {"CostFileWithoutNumber", "identity", "none\n",
     "Read from best.sol.cost failed!\nStored cost in best.sol.cost does not match the solution "
     "in best.sol! Cost file made anew from the solution.\n"},
    {"SolutionOfAnotherInstance", "foreign", "1 // Cost of the Solution in best.sol\n",
     "Stored solution in best.sol does not fit the instance! Treated as no stored result.\n"},
    {"CostFileWithoutSolution", "none", "1 // Cost of the Solution in best.sol\n",
     "Stored cost in best.sol.cost has no solution file best.sol! Treated as no stored "
     "result.\n"},
};

class StalePairTest : public InDir, public testing::WithParamInterface<StaleCase> {};

TEST_P(StalePairTest, IsRecognisedAndTheBetterResultStored)
{
    const StaleCase& c = GetParam();
    std::unique_ptr<SA_QAPProblem> problem(new SA_QAPProblem());
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    Probe solver(*problem);
    ASSERT_EQ(solver.Read("{ datafilename qap20.dat solutionfilename best.sol }"), 1);
    if (std::string(c.solution) == "identity") dir.Write("best.sol", IdentityFile(20, 2660));
    if (std::string(c.solution) == "foreign") dir.Write("best.sol", IdentityFile(12, 1));
    if (c.cost != nullptr) dir.Write("best.sol.cost", c.cost);
    // Left behind by writers killed before their rename; a file of the
    // user that only looks alike stays.
    dir.Write("best.sol.tmpAb12Cd", "half");
    dir.Write("best.sol.cost.tmpXy34Zw", "half");
    dir.Write("best.sol.tmpAb12Cd.tmpQq99Rr", "half");
    dir.Write("best.sol.tmp_notes", "mine");

    // A best solution better than the identity: the first improving swap.
    solver.BestSolution = problem->CreateSolution();
    SA_Solution& best = *solver.BestSolution;
    problem->GetInitialSolution(best);
    while (true) {
        problem->GetNeighbor(best, 1.0f);
        if (problem->GetCost(best) < 2660.0f) break;
        problem->ResetSolution(best);
    }
    problem->UpdateSolution(best);
    const long long cost = static_cast<SA_QAPSolution&>(best).newcost;

    EXPECT_EQ(solver.Write(), c.message);
    EXPECT_EQ(dir.Read("best.sol.cost"),
              std::to_string(cost) + " // Cost of the Solution in best.sol\n");
    EXPECT_EQ(dir.Read("best.sol").substr(0, 9), "   20 " + std::to_string(cost).substr(0, 3));
    EXPECT_FALSE(dir.Exists("best.sol.tmpAb12Cd"));
    EXPECT_FALSE(dir.Exists("best.sol.cost.tmpXy34Zw"));
    EXPECT_FALSE(dir.Exists("best.sol.tmpAb12Cd.tmpQq99Rr"));
    EXPECT_TRUE(dir.Exists("best.sol.tmp_notes"));

    // The pair now holds together: a worse result leaves it alone.
    problem->GetInitialSolution(best);
    EXPECT_EQ(solver.Write(), "");
    EXPECT_EQ(dir.Read("best.sol.cost"),
              std::to_string(cost) + " // Cost of the Solution in best.sol\n");
}

INSTANTIATE_TEST_SUITE_P(Pairs, StalePairTest, testing::ValuesIn(kStale),
                         [](const testing::TestParamInfo<StaleCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Exact costs: tai150b's costs lie beyond a float's 24 bits.

TEST_F(InDir, ExactCostsReachTheCostFileTheComparisonAndTheLog)
{
    std::unique_ptr<SA_QAPProblem> problem(new SA_QAPProblem());
    Probe solver(*problem);
    ASSERT_EQ(solver.Read("{ datafilename " + e2e::Qaplib("tai150b.dat") +
                          " solutionfilename best.sol outputfilename run.log }"),
              1);
    solver.BestSolution = problem->CreateSolution();
    SA_Solution& best = *solver.BestSolution;
    problem->GetInitialSolution(best);
    const long long identity = static_cast<SA_QAPSolution&>(best).newcost;
    // The test means something only when a float cannot hold the cost.
    ASSERT_NE(static_cast<long long>(static_cast<float>(identity)), identity);
    solver.Write();
    EXPECT_EQ(dir.Read("best.sol.cost"),
              std::to_string(identity) + " // Cost of the Solution in best.sol\n");

    // A result better by less than a float's spacing is still better.
    long long better = identity;
    for (int tries = 0; tries < 200000 && !(better < identity && static_cast<float>(better) ==
                                                                      static_cast<float>(identity));
         ++tries) {
        problem->GetNeighbor(best, 1.0f);
        const long long c = static_cast<SA_QAPSolution&>(best).newcost;
        if (c < identity && static_cast<float>(c) == static_cast<float>(identity)) {
            problem->UpdateSolution(best);
            better = c;
        } else {
            problem->ResetSolution(best);
        }
    }
    if (better < identity) {
        solver.Write();
        EXPECT_EQ(dir.Read("best.sol.cost"),
                  std::to_string(better) + " // Cost of the Solution in best.sol\n");
    }

    // The log's best cost has every digit.
    testing::internal::CaptureStdout();
    solver.WriteLog(true);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(dir.Read("run.log").find(" PostE=" + std::to_string(better) + " "), std::string::npos)
        << dir.Read("run.log");
}

}  // namespace
