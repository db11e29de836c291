// The QAP example program: reads the configuration, anneals, and writes the
// run log and the best permutation found.
#include <iostream>
#include <mpi.h>

#include "SA_Initializer.h"
#include "SA_QAPProblem.h"
#include "SA_Solver.h"

int main(int argc, char** argv)
{
    std::cout << "Starting example program" << std::endl;

    SA_Initializer* initializer = new SA_Initializer();
    // Two 300x300 matrices: too large for the stack.
    SA_QAPProblem* problem = new SA_QAPProblem();

    // A configuration that cannot be used, an unknown algorithm or a failed
    // self-test end with status 1, so that scripts can tell them from a
    // finished run.
    int status = 0;
    SA_Solver* solver = initializer->ReadConfigFile(argc, argv, *problem);
    if (solver != nullptr) {
        solver->RunAnnealing();
        // An interrupt that arrived after the last step of the run.
        SA_CheckInterrupt();
        status = solver->GetRunStatus();
        delete solver;
    } else if (initializer->ConfigFailed()) {
        status = 1;
    }

    int initialized = 0;
    MPI_Initialized(&initialized);
    if (initialized) {
        int finalized = 0;
        MPI_Finalized(&finalized);
        if (!finalized) MPI_Finalize();
    }

    delete problem;
    delete initializer;
    return status;
}
