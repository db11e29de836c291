// Defaults of the optional problem operations: an application that does not
// need an operation inherits one that does nothing and reports "not done".
#include "SA_Problem.h"

#include <ostream>

std::ostream& operator<<(std::ostream& out, SA_Solution& sol)
{
    sol.Print(out);
    return out;
}

void SA_Problem::EvaluateOptions(int*, char***) {}
bool SA_Problem::TakesOption(const char*) const { return false; }
float SA_Problem::GetGlobalN() { return 0.0f; }
bool SA_Problem::RecomputeCost(SA_Solution&, float&) { return false; }
bool SA_Problem::GetExactCost(SA_Solution&, double&) { return false; }
void SA_Problem::Postprocessing(SA_Solution&) {}
int SA_Problem::Reoptimize(SA_Solution&) { return 0; }
int SA_Problem::OutputSolution(const char*, SA_Solution&) { return 0; }
int SA_Problem::OutputCompanionFiles(const char*, SA_Solution&) { return 1; }
// The library must tell "this problem reads no solution files" from "this
// file holds no solution of the instance": the default notes its call.
bool sa_default_solution_input_called = false;
int SA_Problem::InputSolution(const char*, SA_Solution&)
{
    sa_default_solution_input_called = true;
    return 0;
}
void SA_Problem::OutputSolution(std::ostream&, SA_Solution&) {}
int SA_Problem::InputSolution(std::istream&, SA_Solution&) { return 0; }
int SA_Problem::BcastSolution(SA_Solution&, int, MPI_Comm, int) { return 0; }
SA_Move* SA_Problem::CreateMove() { return nullptr; }
int SA_Problem::ExtractMove(SA_Solution&, SA_Move&) { return 0; }
void SA_Problem::OutputMove(std::ostream&, SA_Move&) {}
int SA_Problem::InputApplyMoves(std::istream&, SA_Solution&) { return 0; }
int SA_Problem::ApplyMove(SA_Solution&, SA_Move&) { return 0; }
int SA_Problem::BcastApplyMove(SA_Solution&, int, MPI_Comm, int) { return 0; }
bool SA_Problem::SaveRandomState(std::ostream&) { return false; }
bool SA_Problem::RestoreRandomState(std::istream&) { return false; }
