// The travelling-salesman example program: reads the configuration (which
// names the city file), anneals the tour with 2-opt steps, and writes the
// run log and the best tour found.
#include <iostream>
#include <mpi.h>

#include "SA_Initializer.h"
#include "SA_Solver.h"
#include "SA_TSPProblem.h"

int main(int argc, char** argv)
{
    std::cout << "Starting TSP example program" << std::endl;

    SA_Initializer initializer;
    SA_TSPProblem problem;

    SA_Solver* solver = initializer.ReadConfigFile(argc, argv, problem);
    if (solver != nullptr) {
        solver->RunAnnealing();
        // An interrupt that arrived after the last step of the run.
        SA_CheckInterrupt();
        delete solver;
    }

    int initialized = 0;
    MPI_Initialized(&initialized);
    if (initialized) {
        int finalized = 0;
        MPI_Finalized(&finalized);
        if (!finalized) MPI_Finalize();
    }
    return 0;
}
