// The TSP example's collective exchange in an MPI job: a solution spread
// from one process (BcastSolution), then steps proposed by a different
// process each time and made by all (BcastApplyMove), also when the
// proposing process has no step pending; a broadcast between instances of
// different sizes is refused by all. After each, every process must
// hold the root's tour and cost exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mpi.h>
#include <sstream>
#include <string>
#include <vector>

#include "SA_TSPProblem.h"
#include "gtest_mpi.h"
#include "parrandom.h"
#include "rngs.h"

namespace {

std::string Cities(int n)
{
    std::ostringstream out;
    out << n << "\n";
    unsigned x = 12345;
    for (int k = 0; k < n; k++) {
        x = x * 1664525u + 1013904223u;
        const double a = (x >> 8) / 16777216.0;
        x = x * 1664525u + 1013904223u;
        out << a << ' ' << (x >> 8) / 16777216.0 << "\n";
    }
    return out.str();
}

// 1 in every process when ok is 1 in every process.
int Everywhere(int ok)
{
    int all = 0;
    MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    return all;
}

// 1 when every process holds the tour and lengths of root.
int SameAsRoot(const SA_TSPSolution& sol, int root)
{
    std::vector<int> tour = sol.tour;
    double lengths[2] = {sol.oldlength, sol.newlength};
    MPI_Bcast(tour.data(), static_cast<int>(tour.size()), MPI_INT, root, MPI_COMM_WORLD);
    MPI_Bcast(lengths, 2, MPI_DOUBLE, root, MPI_COMM_WORLD);
    int same = tour == sol.tour && std::memcmp(lengths, &sol.oldlength, sizeof(double)) == 0 &&
               lengths[1] == sol.newlength && sol.lo < 0;
    return Everywhere(same);
}

std::unique_ptr<SA_TSPSolution> Solution(SA_TSPProblem& problem, int cities)
{
    std::istringstream in(Cities(cities));
    std::ostringstream err;
    problem.LoadProblemData(in, err);
    return std::unique_ptr<SA_TSPSolution>(static_cast<SA_TSPSolution*>(problem.CreateSolution()));
}

TEST(TspExchange, SolutionAndStepsFromChangingRootsReachEveryProcess)
{
    const int rank = mpi_test::Rank();
    const int size = mpi_test::Size();
    init_rand(7);
    Select_Stream(rank);  // every process draws its own steps
    SA_TSPProblem problem;
    std::unique_ptr<SA_TSPSolution> sol = Solution(problem, 40);
    problem.GetRandomSolution(*sol);  // a different tour in every process

    const int first = size - 1;
    // A step pending at the root is not part of what is spread.
    if (rank == first) problem.GetNeighbor(*sol, 1.0f);
    EXPECT_TRUE(problem.BcastSolution(*sol, first, MPI_COMM_WORLD, rank)) << "BcastSolution result";
    if (rank == first) problem.ResetSolution(*sol);
    EXPECT_TRUE(SameAsRoot(*sol, first)) << "BcastSolution";

    for (int step = 1; step <= 60; step++) {
        const int root = step % size;
        if (rank == root && step % 7 != 0) problem.GetNeighbor(*sol, 1.0f);
        // The other processes may hold a step of their own; it is dropped.
        if (rank != root && step % 3 == 0) problem.GetNeighbor(*sol, 1.0f);
        float rootcost = problem.GetCost(*sol);
        MPI_Bcast(&rootcost, 1, MPI_FLOAT, root, MPI_COMM_WORLD);
        const int ok = problem.BcastApplyMove(*sol, root, MPI_COMM_WORLD, rank);
        EXPECT_TRUE(Everywhere(ok)) << "BcastApplyMove result at step " << step;
        EXPECT_TRUE(SameAsRoot(*sol, root)) << "BcastApplyMove at step " << step;
        EXPECT_TRUE(Everywhere(problem.GetCost(*sol) == rootcost))
            << "cost after BcastApplyMove at step " << step;
    }
    EXPECT_NEAR(problem.TourLength(sol->tour), sol->oldlength, 1e-9) << "recomputed length";
}

TEST(TspExchange, InstancesOfDifferentSizesAreRefusedByAll)
{
    // One process holds an instance of another size: every process
    // refuses the broadcast (and none waits for the others).
    const int rank = mpi_test::Rank();
    SA_TSPProblem problem;
    std::unique_ptr<SA_TSPSolution> sol = Solution(problem, rank == 1 ? 41 : 40);
    problem.GetInitialSolution(*sol);
    const int ok = problem.BcastSolution(*sol, 0, MPI_COMM_WORLD, rank);
    int any = 0;
    MPI_Allreduce(&ok, &any, 1, MPI_INT, MPI_LOR, MPI_COMM_WORLD);
    EXPECT_TRUE(mpi_test::Size() < 2 || !any);
}

}  // namespace
