// The QAP example's MPI exchange: BcastSolution and BcastApplyMove from
// every root, checked against the root's state in every process. Each root
// is a test of its own (the table is made once MPI runs).
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <mpi.h>
#include <sstream>
#include <string>
#include <vector>

#include "SA_QAPProblem.h"
#include "gtest_mpi.h"

namespace {

// Permutation, pending swap and costs of sol, gathered as one vector.
std::vector<long long> Picture(const SA_QAPSolution& sol)
{
    std::vector<long long> v(sol.p, sol.p + sol.n);
    v.push_back(sol.i == sol.j ? -1 : sol.i);
    v.push_back(sol.i == sol.j ? -1 : sol.j);
    v.push_back(sol.oldcost);
    v.push_back(sol.newcost);
    return v;
}

// True when every process of comm holds the same picture.
bool SameEverywhere(const std::vector<long long>& mine, MPI_Comm comm)
{
    std::vector<long long> root = mine;
    MPI_Bcast(root.data(), static_cast<int>(root.size()), MPI_LONG_LONG, 0, comm);
    int same = root == mine ? 1 : 0;
    MPI_Allreduce(MPI_IN_PLACE, &same, 1, MPI_INT, MPI_LAND, comm);
    return same == 1;
}

class QapExchange : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        std::ifstream in(QUENCHEL_SOURCE_DIR "/data/qap20.dat");
        std::ostringstream out, err;
        loaded = problem.LoadProblemData(in, out, err);
        if (!loaded) std::cout << "cannot load qap20.dat: " << err.str() << std::endl;
    }
    void SetUp() override
    {
        // Every process loads the same data, so all leave here alike.
        ASSERT_TRUE(loaded);
        state.reset(static_cast<SA_QAPSolution*>(problem.CreateSolution()));
        problem.GetInitialSolution(*state);
        // Every process walks a different number of committed steps first.
        for (int k = 0; k < 7 * mpi_test::Rank() + 3; k++) {
            problem.GetNeighbor(*state, 1.0f);
            problem.UpdateSolution(*state);
        }
    }

    static SA_QAPProblem problem;
    static int loaded;
    std::unique_ptr<SA_QAPSolution> state;
};

SA_QAPProblem QapExchange::problem;
int QapExchange::loaded = 0;

TEST_P(QapExchange, SolutionWithPendingSwapFromRoot)
{
    const int root = GetParam();
    const int rank = mpi_test::Rank();
    if (rank == root) {
        do {
            problem.ResetSolution(*state);
            problem.GetNeighbor(*state, 1.0f);
        } while (state->i == state->j);
    }
    EXPECT_EQ(problem.BcastSolution(*state, root, MPI_COMM_WORLD, rank), 1);
    EXPECT_TRUE(SameEverywhere(Picture(*state), MPI_COMM_WORLD)) << "the root's solution everywhere";
    // The pending swap came along: undoing it gives the same state everywhere.
    problem.ResetSolution(*state);
    EXPECT_EQ(state->newcost, problem.FullCost(state->p)) << "after undo the cost is the full sum";
    EXPECT_TRUE(SameEverywhere(Picture(*state), MPI_COMM_WORLD)) << "after undo the same everywhere";
}

TEST_P(QapExchange, RunOfMovesFromRoot)
{
    const int root = GetParam();
    const int rank = mpi_test::Rank();
    // The same start everywhere, then moves from the root: each commits the
    // root's proposal.
    ASSERT_EQ(problem.BcastSolution(*state, 0, MPI_COMM_WORLD, rank), 1);
    for (int step = 0; step < 50; step++) {
        if (rank == root) problem.GetNeighbor(*state, 1.0f);
        EXPECT_EQ(problem.BcastApplyMove(*state, root, MPI_COMM_WORLD, rank), 1) << "step " << step;
        // Proposals in between keep the kept rows of every process busy.
        problem.GetNeighbor(*state, 1.0f);
        problem.ResetSolution(*state);
    }
    EXPECT_TRUE(SameEverywhere(Picture(*state), MPI_COMM_WORLD)) << "the same state everywhere";
    EXPECT_EQ(state->newcost, problem.FullCost(state->p)) << "after the moves the cost is the full sum";
}

INSTANTIATE_TEST_SUITE_P(Roots, QapExchange, testing::Range(0, mpi_test::Size()),
                         [](const testing::TestParamInfo<int>& info) {
                             return "root" + std::to_string(info.param);
                         });

}  // namespace
