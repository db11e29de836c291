// The program of the tutorial (docs/own-problem.md): the problem handed to
// the library's run sequence, whose status is the program's.
#include "SA_Program.h"
#include "walk_problem.h"

int main(int argc, char** argv)
{
    WalkProblem problem;
    return SA_RunProgram(argc, argv, problem);
}
