// The QAP example's move exchange: the text form of a swap, applying it to
// a copy of the state before the move, and the refusals.
#include "SA_QAPProblem.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A 5x5 instance with asymmetric matrices (both terms of the swap
// difference are used).
const char kInstance[] =
    "5\n"
    "0 3 1 4 2\n 2 0 7 1 8\n 5 2 0 6 1\n 3 9 2 0 4\n 1 1 5 3 0\n"
    "0 4 2 6 1\n 3 0 5 2 7\n 8 1 0 3 2\n 2 6 4 0 5\n 7 2 3 1 0\n";

class QAPMoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::istringstream in(kInstance);
        std::ostringstream out, err;
        ASSERT_EQ(problem.LoadProblemData(in, out, err), 1) << err.str();
        state.reset(static_cast<SA_QAPSolution*>(problem.CreateSolution()));
        copy.reset(static_cast<SA_QAPSolution*>(problem.CreateSolution()));
        problem.GetInitialSolution(*state);
        problem.GetInitialSolution(*copy);
        move.reset(problem.CreateMove());
        ASSERT_NE(move, nullptr);
    }

    static std::vector<int> Perm(const SA_QAPSolution& s) { return std::vector<int>(s.p, s.p + s.n); }

    // Proposes until a real swap is pending.
    void ProposeSwap(SA_QAPSolution& sol)
    {
        do {
            problem.ResetSolution(sol);
            problem.GetNeighbor(sol, 1.0f);
        } while (sol.i == sol.j);
    }

    SA_QAPProblem problem;
    std::unique_ptr<SA_QAPSolution> state;
    std::unique_ptr<SA_QAPSolution> copy;
    std::unique_ptr<SA_Move> move;
};

TEST_F(QAPMoveTest, TextFormIsTheTwoPositions)
{
    ProposeSwap(*state);
    ASSERT_EQ(problem.ExtractMove(*state, *move), 1);
    std::ostringstream out;
    problem.OutputMove(out, *move);
    EXPECT_EQ(out.str(), std::to_string(state->i) + " " + std::to_string(state->j) + "\n");
}

// A walk in which every move, written and read back, takes the copy of the
// committed state to the state the proposal reached; proposals on the copy
// afterwards must still cost what the full sum says (its kept rows follow).
TEST_F(QAPMoveTest, WalkOfAppliedMovesFollowsTheState)
{
    for (int step = 0; step < 300; step++) {
        problem.Copy(*state, *copy);
        problem.GetNeighbor(*state, 1.0f);
        problem.ExtractMove(*state, *move);
        std::stringstream text;
        problem.OutputMove(text, *move);
        ASSERT_EQ(problem.InputApplyMoves(text, *copy), 1) << "step " << step;
        EXPECT_EQ(Perm(*copy), Perm(*state)) << "step " << step;
        EXPECT_EQ(copy->newcost, state->newcost) << "step " << step;
        EXPECT_EQ(copy->oldcost, copy->newcost) << "applied moves are committed";
        EXPECT_EQ(copy->i, copy->j);
        // Half of the proposals are kept, half undone.
        if (step % 2 == 0)
            problem.UpdateSolution(*state);
        else
            problem.ResetSolution(*state);
        // The copy makes proposals of its own in between.
        problem.GetNeighbor(*copy, 1.0f);
        EXPECT_EQ(copy->newcost, problem.FullCost(copy->p)) << "step " << step;
        problem.ResetSolution(*copy);
    }
}

TEST_F(QAPMoveTest, SeveralMovesInOneStreamWithTrailingBlanks)
{
    std::istringstream in("1 2\n3 0\n   ");
    ASSERT_EQ(problem.InputApplyMoves(in, *copy), 1);
    EXPECT_EQ(Perm(*copy), (std::vector<int>{3, 2, 1, 0, 4}));
    EXPECT_EQ(copy->newcost, problem.FullCost(copy->p));
}

TEST_F(QAPMoveTest, NullMoveChangesNothing)
{
    const int before = copy->newcost;
    std::istringstream in("2 2\n");
    ASSERT_EQ(problem.InputApplyMoves(in, *copy), 1);
    EXPECT_EQ(Perm(*copy), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(copy->newcost, before);
}

TEST_F(QAPMoveTest, BrokenOrForeignMovesAreRefused)
{
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "no move"},        {"   ", "only blanks"}, {"1", "one position"},
        {"1 x", "not a number"}, {"5 0", "beyond the size"}, {"0 -1", "negative"},
        {"1 2 3", "half a second move"}, {"1 2 #", "text after the move"},
    };
    for (const auto& c : cases) {
        problem.GetInitialSolution(*copy);
        std::istringstream in(c.text);
        EXPECT_EQ(problem.InputApplyMoves(in, *copy), 0) << c.why;
        EXPECT_EQ(Perm(*copy), (std::vector<int>{0, 1, 2, 3, 4})) << c.why << ": nothing applied";
    }
    // A target with a pending swap is left alone.
    ProposeSwap(*copy);
    const std::vector<int> pending = Perm(*copy);
    std::istringstream in("0 1\n");
    EXPECT_EQ(problem.InputApplyMoves(in, *copy), 0);
    EXPECT_EQ(Perm(*copy), pending);
}

}  // namespace
