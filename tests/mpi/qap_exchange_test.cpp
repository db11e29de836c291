// The QAP example's MPI exchange: BcastSolution and BcastApplyMove from
// every root, checked against the root's state in every process.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mpi.h>
#include <sstream>
#include <string>
#include <vector>

#include "SA_QAPProblem.h"

namespace {

int failures = 0;
int checks = 0;
int world_rank = 0;

void Check(bool ok, const std::string& what)
{
    checks++;
    if (!ok) {
        failures++;
        std::printf("FAIL rank %d: %s\n", world_rank, what.c_str());
    }
}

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

}  // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &world_rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    if (argc < 2) {
        std::printf("usage: qap_exchange_test datafile\n");
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    SA_QAPProblem problem;
    {
        std::ifstream in(argv[1]);
        std::ostringstream out, err;
        if (!problem.LoadProblemData(in, out, err)) {
            std::printf("cannot load %s: %s\n", argv[1], err.str().c_str());
            MPI_Abort(MPI_COMM_WORLD, 1);
        }
    }
    SA_QAPSolution* state = static_cast<SA_QAPSolution*>(problem.CreateSolution());
    problem.GetInitialSolution(*state);
    // Every process walks a different number of committed steps first.
    for (int k = 0; k < 7 * world_rank + 3; k++) {
        problem.GetNeighbor(*state, 1.0f);
        problem.UpdateSolution(*state);
    }

    for (int root = 0; root < size; root++) {
        // The whole solution, with a pending swap at the root.
        if (world_rank == root) {
            do {
                problem.ResetSolution(*state);
                problem.GetNeighbor(*state, 1.0f);
            } while (state->i == state->j);
        }
        const int ok = problem.BcastSolution(*state, root, MPI_COMM_WORLD, world_rank);
        Check(ok == 1, "BcastSolution from " + std::to_string(root) + " succeeds");
        Check(SameEverywhere(Picture(*state), MPI_COMM_WORLD),
              "BcastSolution from " + std::to_string(root) + ": the root's solution everywhere");
        // The pending swap came along: undoing it gives the same state everywhere.
        problem.ResetSolution(*state);
        Check(state->newcost == problem.FullCost(state->p), "after undo the cost is the full sum");
        Check(SameEverywhere(Picture(*state), MPI_COMM_WORLD), "after undo the same everywhere");

        // A run of moves from this root: each commits the root's proposal.
        for (int step = 0; step < 50; step++) {
            if (world_rank == root)
                problem.GetNeighbor(*state, 1.0f);
            const int moved = problem.BcastApplyMove(*state, root, MPI_COMM_WORLD, world_rank);
            if (moved != 1)
                Check(false, "BcastApplyMove from " + std::to_string(root) + " succeeds");
            // Proposals in between keep the kept rows of every process busy.
            problem.GetNeighbor(*state, 1.0f);
            problem.ResetSolution(*state);
        }
        Check(SameEverywhere(Picture(*state), MPI_COMM_WORLD),
              "BcastApplyMove from " + std::to_string(root) + ": the same state everywhere");
        Check(state->newcost == problem.FullCost(state->p), "after the moves the cost is the full sum");
    }
    delete state;

    int total_failures = 0, total_checks = 0;
    MPI_Reduce(&failures, &total_failures, 1, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
    MPI_Reduce(&checks, &total_checks, 1, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
    if (world_rank == 0)
        std::printf("processes %d\n%d checks, %d failed\n", size, total_checks, total_failures);
    MPI_Bcast(&total_failures, 1, MPI_INT, 0, MPI_COMM_WORLD);
    MPI_Finalize();
    return total_failures == 0 ? 0 : 1;
}
