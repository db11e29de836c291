// A user's program: its own problem (walk_problem.h), annealed by the
// sequential solver that the configuration file names. Prints the best cost
// found.
#include <iostream>
#include <mpi.h>

// Every installed header, included together (the driver lists them).
#include "all_headers.h"

#include "walk_problem.h"

int main(int argc, char** argv)
{
    SA_Initializer initializer;
    WalkProblem problem;
    SA_Solver* solver = initializer.ReadConfigFile(argc, argv, problem);
    if (solver == nullptr) return 1;
    const float best = solver->RunAnnealing();
    std::cout << "consumer: best cost " << best << std::endl;
    delete solver;
    MPI_Finalize();
    return best == 0.0f ? 0 : 1;
}
