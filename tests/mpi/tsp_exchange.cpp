// The TSP example's collective exchange in an MPI job: a solution spread
// from one process (BcastSolution), then steps proposed by a different
// process each time and made by all (BcastApplyMove), also when the
// proposing process has no step pending; a broadcast between instances of
// different sizes is refused by all. After each, every process must
// hold the root's tour and cost exactly. Rank 0 reports the checks.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mpi.h>
#include <sstream>
#include <string>
#include <vector>

#include "SA_TSPProblem.h"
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

// 1 when every process holds the tour and lengths of root.
int SameAsRoot(const SA_TSPSolution& sol, int root)
{
    std::vector<int> tour = sol.tour;
    double lengths[2] = {sol.oldlength, sol.newlength};
    MPI_Bcast(tour.data(), static_cast<int>(tour.size()), MPI_INT, root, MPI_COMM_WORLD);
    MPI_Bcast(lengths, 2, MPI_DOUBLE, root, MPI_COMM_WORLD);
    int same = tour == sol.tour && std::memcmp(lengths, &sol.oldlength, sizeof(double)) == 0 &&
               lengths[1] == sol.newlength && sol.lo < 0;
    int all = 0;
    MPI_Allreduce(&same, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    return all;
}

}  // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    init_rand(7);
    Select_Stream(rank);  // every process draws its own steps

    int failed = 0, passed = 0;
    auto check = [&](int ok, const char* what, int step) {
        if (ok) {
            ++passed;
        } else {
            ++failed;
            if (rank == 0) std::printf("failed: %s at step %d\n", what, step);
        }
    };
    {
        SA_TSPProblem problem;
        std::istringstream in(Cities(40));
        std::ostringstream err;
        problem.LoadProblemData(in, err);
        std::unique_ptr<SA_TSPSolution> sol(static_cast<SA_TSPSolution*>(problem.CreateSolution()));
        problem.GetRandomSolution(*sol);  // a different tour in every process

        const int first = size - 1;
        // A step pending at the root is not part of what is spread.
        if (rank == first) problem.GetNeighbor(*sol, 1.0f);
        check(problem.BcastSolution(*sol, first, MPI_COMM_WORLD, rank), "BcastSolution result", 0);
        if (rank == first) problem.ResetSolution(*sol);
        check(SameAsRoot(*sol, first), "BcastSolution", 0);

        for (int step = 1; step <= 60; step++) {
            const int root = step % size;
            if (rank == root && step % 7 != 0) problem.GetNeighbor(*sol, 1.0f);
            // The other processes may hold a step of their own; it is dropped.
            if (rank != root && step % 3 == 0) problem.GetNeighbor(*sol, 1.0f);
            const float expected = problem.GetCost(*sol);
            float rootcost = expected;
            MPI_Bcast(&rootcost, 1, MPI_FLOAT, root, MPI_COMM_WORLD);
            const int ok = problem.BcastApplyMove(*sol, root, MPI_COMM_WORLD, rank);
            int all = 0;
            MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
            check(all, "BcastApplyMove result", step);
            check(SameAsRoot(*sol, root), "BcastApplyMove", step);
            int costok = problem.GetCost(*sol) == rootcost, allcost = 0;
            MPI_Allreduce(&costok, &allcost, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
            check(allcost, "cost after BcastApplyMove", step);
        }
        const double fresh = problem.TourLength(sol->tour);
        check(fresh - sol->oldlength < 1e-9 && sol->oldlength - fresh < 1e-9, "recomputed length", 61);
    }
    {
        // One process holds an instance of another size: every process
        // refuses the broadcast (and none waits for the others).
        SA_TSPProblem problem;
        std::istringstream in(Cities(rank == 1 ? 41 : 40));
        std::ostringstream err;
        problem.LoadProblemData(in, err);
        std::unique_ptr<SA_TSPSolution> sol(static_cast<SA_TSPSolution*>(problem.CreateSolution()));
        problem.GetInitialSolution(*sol);
        const int ok = problem.BcastSolution(*sol, 0, MPI_COMM_WORLD, rank);
        int any = 0;
        MPI_Allreduce(&ok, &any, 1, MPI_INT, MPI_LOR, MPI_COMM_WORLD);
        check(size < 2 || !any, "BcastSolution with instances of different sizes", 62);
    }
    if (rank == 0) std::printf("processes %d\n%d passed, %d failed\n", size, passed, failed);
    MPI_Finalize();
    return failed == 0 ? 0 : 1;
}
