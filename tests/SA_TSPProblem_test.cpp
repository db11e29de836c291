// The TSP example problem: the city reader, the 2-opt step protocol with its
// length difference, the moves exchanged between processes and the text
// forms of a tour.
#include "SA_TSPProblem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "parrandom.h"

namespace {

// n cities drawn from a fixed seed, in the reader's text form.
std::string CityText(int n, unsigned seed)
{
    std::ostringstream out;
    out.precision(17);
    out << n << "\n";
    unsigned x = seed;
    for (int k = 0; k < 2 * n; k++) {
        x = x * 1664525u + 1013904223u;
        out << (x >> 8) / 16777216.0 << ((k % 2) ? "\n" : " ");
    }
    return out.str();
}

class TSPFixture : public ::testing::Test {
protected:
    void Load(int n, unsigned seed = 7)
    {
        std::istringstream in(CityText(n, seed));
        std::ostringstream err;
        ASSERT_EQ(problem.LoadProblemData(in, err), 1) << err.str();
    }
    std::unique_ptr<SA_TSPSolution> Make()
    {
        std::unique_ptr<SA_TSPSolution> sol(
            static_cast<SA_TSPSolution*>(problem.CreateSolution()));
        problem.GetRandomSolution(*sol);
        return sol;
    }
    static bool IsTour(const std::vector<int>& tour, int n)
    {
        std::vector<int> sorted = tour;
        std::sort(sorted.begin(), sorted.end());
        for (int k = 0; k < n; k++)
            if (sorted[k] != k) return false;
        return static_cast<int>(tour.size()) == n;
    }

    SA_TSPProblem problem;
};

TEST(TSPReader, RefusesMalformedCityFiles)
{
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"3\n0 0\n1 0\n0 1\n", "fewer than four cities"},
        {"5\n0 0\n1 0\n0 1\n1 1\n", "a city missing"},
        {"4\n0 0\n1 x\n0 1\n1 1\n", "a coordinate that is no number"},
        {"4\n0 0\n1 inf\n0 1\n1 1\n", "an infinite coordinate"},
        {"-4\n", "negative count"},
        {"2000000\n", "more cities than allowed"},
    };
    for (const auto& c : cases) {
        SA_TSPProblem problem;
        std::istringstream in(c.text);
        std::ostringstream err;
        EXPECT_EQ(problem.LoadProblemData(in, err), 0) << c.why;
        EXPECT_FALSE(err.str().empty()) << c.why;
        EXPECT_EQ(problem.Size(), 0) << c.why;
    }
}

// A city file that cannot be read: its name and the reason come first.
TEST(TSPReader, UnreadableFileIsNamedWithTheReason)
{
    const std::string missing = "no/such/cities.txt";
    const std::string directory = ".";
    SA_TSPProblem problem;
    for (const auto& [path, reason] : {std::pair{missing, "No such file or directory"},
                                       std::pair{directory, "Is a directory"}}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(problem.ReadProblemData(path.c_str()), 0) << path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Cannot read the data file " + path + " (" + reason + ")!\nCannot open city file " +
                      path + "!\n");
        EXPECT_EQ(problem.Size(), 0);
    }
}

TEST(TSPReader, UnitSquareCornersGiveLengthFour)
{
    SA_TSPProblem problem;
    std::istringstream in("4\n0 0\n1 0\n1 1\n0 1\n");
    std::ostringstream err;
    ASSERT_EQ(problem.LoadProblemData(in, err), 1);
    std::unique_ptr<SA_Solution> sol(problem.CreateSolution());
    problem.GetInitialSolution(*sol);
    EXPECT_FLOAT_EQ(problem.GetCost(*sol), 4.0f);
    EXPECT_FLOAT_EQ(problem.GetLocalN(), 2.0f);
    EXPECT_FLOAT_EQ(problem.GetGlobalN(), 3.0f);
}

TEST_F(TSPFixture, EveryStepIsDrawnAndChangesTheTour)
{
    Load(9);
    init_rand(11);
    auto sol = Make();
    std::set<std::pair<int, int>> seen;
    for (int k = 0; k < 5000; k++) {
        problem.GetNeighbor(*sol, 1.0f);
        seen.insert({sol->lo, sol->hi});
        EXPECT_GE(sol->lo, 0);
        EXPECT_GE(sol->hi, sol->lo + 2);
        EXPECT_FALSE(sol->lo == 0 && sol->hi == 8);
        problem.ResetSolution(*sol);
    }
    EXPECT_EQ(static_cast<float>(seen.size()), problem.GetLocalN());
}

TEST_F(TSPFixture, DifferencesFollowTheRecomputedLength)
{
    // Commit, undo and repeated settle calls in a long mixed walk: the cost
    // always equals the length summed afresh, and undo restores it exactly.
    for (int n : {4, 5, 10, 101}) {
        Load(n, 3u + n);
        init_rand(5);
        auto sol = Make();
        for (int k = 0; k < 20000; k++) {
            const float before = problem.GetCost(*sol);
            const std::vector<int> tour = sol->tour;
            problem.GetNeighbor(*sol, 0.5f);
            const float tentative = problem.GetCost(*sol);
            if (k % 3 == 0) {
                problem.ResetSolution(*sol);
                ASSERT_EQ(problem.GetCost(*sol), before) << "n=" << n;
                ASSERT_EQ(sol->tour, tour) << "n=" << n;
                problem.ResetSolution(*sol);
                ASSERT_EQ(problem.GetCost(*sol), before) << "n=" << n;
            } else {
                problem.UpdateSolution(*sol);
                ASSERT_EQ(problem.GetCost(*sol), tentative) << "n=" << n;
                problem.UpdateSolution(*sol);
                problem.ResetSolution(*sol);
                ASSERT_EQ(problem.GetCost(*sol), tentative) << "n=" << n;
                ASSERT_TRUE(IsTour(sol->tour, n));
            }
        }
        EXPECT_NEAR(sol->oldlength, problem.TourLength(sol->tour), 1e-9) << "n=" << n;
    }
}

TEST_F(TSPFixture, RecomputedCostFollowsEveryStep)
{
    Load(30);
    init_rand(14);
    auto sol = Make();
    float fresh = 0;
    for (int k = 0; k < 2000; k++) {
        problem.GetNeighbor(*sol, 1.0f);
        ASSERT_TRUE(problem.RecomputeCost(*sol, fresh));
        ASSERT_NEAR(fresh, problem.GetCost(*sol), 1e-4f) << "tentative, step " << k;
        if (k % 2) problem.UpdateSolution(*sol); else problem.ResetSolution(*sol);
        ASSERT_TRUE(problem.RecomputeCost(*sol, fresh));
        ASSERT_NEAR(fresh, problem.GetCost(*sol), 1e-4f) << "settled, step " << k;
    }
    SA_TSPSolution other;
    EXPECT_FALSE(problem.RecomputeCost(other, fresh));
}

TEST_F(TSPFixture, SecondProposalBuildsOnTheFirst)
{
    Load(12);
    init_rand(2);
    auto sol = Make();
    problem.GetNeighbor(*sol, 1.0f);
    problem.GetNeighbor(*sol, 1.0f);
    problem.UpdateSolution(*sol);
    EXPECT_NEAR(sol->oldlength, problem.TourLength(sol->tour), 1e-9);
}

TEST_F(TSPFixture, CopyCarriesTourStepAndCost)
{
    Load(20);
    init_rand(9);
    auto a = Make();
    auto b = Make();
    problem.GetNeighbor(*a, 1.0f);
    problem.Copy(*a, *b);
    EXPECT_EQ(problem.GetCost(*b), problem.GetCost(*a));
    problem.UpdateSolution(*a);
    problem.UpdateSolution(*b);
    EXPECT_EQ(a->tour, b->tour);
}

TEST_F(TSPFixture, ExtractedMoveReachesTheSendersState)
{
    // The receiver holds the state before the step; the serialised move
    // takes it to the sender's tentative state and cost.
    Load(30);
    init_rand(4);
    auto sender = Make();
    auto receiver = Make();
    std::unique_ptr<SA_Move> move(problem.CreateMove());
    std::ostringstream text;
    for (int k = 0; k < 50; k++) {
        problem.Copy(*sender, *receiver);
        problem.GetNeighbor(*sender, 1.0f);
        ASSERT_EQ(problem.ExtractMove(*sender, *move), 1);
        std::ostringstream one;
        problem.OutputMove(one, *move);
        if (k > 0) {
            EXPECT_EQ(one.str().size(), text.str().size()) << "moves differ in length";
        }
        text.str(one.str());
        std::istringstream in(one.str());
        ASSERT_EQ(problem.InputApplyMoves(in, *receiver), 1);
        EXPECT_EQ(problem.GetCost(*receiver), problem.GetCost(*sender));
        problem.UpdateSolution(*sender);
        EXPECT_EQ(receiver->tour, sender->tour);
    }
}

TEST_F(TSPFixture, SeveralMovesInOneText)
{
    Load(25);
    init_rand(8);
    auto sender = Make();
    auto receiver = Make();
    problem.Copy(*sender, *receiver);
    std::unique_ptr<SA_Move> move(problem.CreateMove());
    std::ostringstream text;
    for (int k = 0; k < 10; k++) {
        problem.GetNeighbor(*sender, 1.0f);
        problem.ExtractMove(*sender, *move);
        problem.OutputMove(text, *move);
        problem.UpdateSolution(*sender);
    }
    std::istringstream in(text.str() + "\n  \n");  // trailing white space is no move
    ASSERT_EQ(problem.InputApplyMoves(in, *receiver), 1);
    EXPECT_EQ(receiver->tour, sender->tour);
    EXPECT_FLOAT_EQ(problem.GetCost(*receiver), problem.GetCost(*sender));
}

TEST_F(TSPFixture, MovesThatDoNotFitAreRefused)
{
    Load(10);
    init_rand(6);
    auto sol = Make();
    const std::vector<int> tour = sol->tour;
    const float cost = problem.GetCost(*sol);
    const std::string cases[] = {
        "",                                                     // no move at all
        "0 1 " + std::to_string(tour[0]) + " " + std::to_string(tour[1]),  // adjacent edges
        "0 9 " + std::to_string(tour[0]) + " " + std::to_string(tour[9]),  // meet at t[0]
        "2 5 " + std::to_string(tour[3]) + " " + std::to_string(tour[5]),  // other cities
        "-1 5 0 0",
        "3 10 0 0",
        "2 5",                                                  // cut short
        "2 5 " + std::to_string(tour[2]) + " x",                // not a number
    };
    for (const std::string& c : cases) {
        std::istringstream in(c);
        EXPECT_EQ(problem.InputApplyMoves(in, *sol), 0) << c;
        EXPECT_EQ(sol->tour, tour) << c;
        EXPECT_EQ(problem.GetCost(*sol), cost) << c;
    }
    SA_TSPMove none;
    EXPECT_EQ(problem.ExtractMove(*sol, none), 0);
}

TEST_F(TSPFixture, TextFormRestoresAnExactCopy)
{
    Load(15);
    init_rand(3);
    auto a = Make();
    for (int k = 0; k < 100; k++) {
        problem.GetNeighbor(*a, 1.0f);
        problem.UpdateSolution(*a);
    }
    problem.GetNeighbor(*a, 1.0f);  // with a step pending
    std::ostringstream out;
    problem.OutputSolution(out, *a);
    auto b = Make();
    std::istringstream in(out.str());
    ASSERT_EQ(problem.InputSolution(in, *b), 1);
    EXPECT_EQ(b->tour, a->tour);
    EXPECT_EQ(b->lo, a->lo);
    EXPECT_EQ(b->hi, a->hi);
    EXPECT_EQ(b->oldlength, a->oldlength);
    EXPECT_EQ(b->newlength, a->newlength);
}

TEST_F(TSPFixture, TextFormRefusesBrokenInput)
{
    Load(5);
    init_rand(1);
    auto a = Make();
    const std::vector<int> tour = a->tour;
    const std::string cases[] = {
        "",
        "4\n0\n1\n2\n3\n-1\n-1\n0x1p+0\n0x1p+0\n",         // wrong size
        "5\n0\n1\n2\n3\n3\n-1\n-1\n0x1p+0\n0x1p+0\n",      // repeated city
        "5\n0\n1\n2\n3\n5\n-1\n-1\n0x1p+0\n0x1p+0\n",      // city out of range
        "5\n0\n1\n2\n3\n4\n0\n1\n0x1p+0\n0x1p+0\n",        // adjacent edges
        "5\n0\n1\n2\n3\n4\n-1\n-1\n0x1p+0\n",              // length missing
        "5\n0\n1\n2\n3\n4\n-1\n-1\nabc\n0x1p+0\n",         // length no number
    };
    for (const std::string& c : cases) {
        std::istringstream in(c);
        EXPECT_EQ(problem.InputSolution(in, *a), 0) << c;
        EXPECT_EQ(a->tour, tour) << c;
    }
}

TEST_F(TSPFixture, RandomToursAreToursAndDiffer)
{
    Load(50);
    init_rand(12);
    auto a = Make();
    auto b = Make();
    EXPECT_TRUE(IsTour(a->tour, 50));
    EXPECT_TRUE(IsTour(b->tour, 50));
    EXPECT_NE(a->tour, b->tour);
    EXPECT_NEAR(a->oldlength, problem.TourLength(a->tour), 1e-12);
}

}  // namespace
