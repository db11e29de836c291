// The QAP example program: reads the configuration, anneals, and writes the
// run log and the best permutation found.
#include <iostream>
#include <memory>

#include "SA_Program.h"
#include "SA_QAPProblem.h"

int main(int argc, char** argv)
{
    std::cout << "Starting example program" << std::endl;
    // Two 300x300 matrices: too large for the stack.
    auto problem = std::make_unique<SA_QAPProblem>();
    return SA_RunProgram(argc, argv, *problem);
}
