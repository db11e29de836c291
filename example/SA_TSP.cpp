// The travelling-salesman example program: reads the configuration (which
// names the city file), anneals the tour with 2-opt and segment steps, and
// writes the run log and the best tour found.
#include <iostream>

#include "SA_Program.h"
#include "SA_TSPProblem.h"

int main(int argc, char** argv)
{
    std::cout << "Starting TSP example program" << std::endl;
    SA_TSPProblem problem;
    return SA_RunProgram(argc, argv, problem);
}
