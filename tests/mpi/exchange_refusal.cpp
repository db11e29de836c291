// A clustered run with a problem that cannot exchange what the run would
// exchange is refused before anything is annealed, in every process, with
// a message and run status 1. Usage: exchange_refusal move|mpi|own
//   move: "CommunicationMode Move" with a problem that makes no moves;
//   mpi:  "ExchangeFunctions MPI" with a problem without its own broadcast;
//   own:  the solver's text transfer with a problem without a text form.
#include <cstring>
#include <iostream>
#include <mpi.h>
#include <sstream>
#include <string>

#include "SA_ClusteringSolver.h"
#include "SA_Problem.h"

namespace {

class Plain : public SA_Solution {
public:
    void Copy(SA_Solution& s) override { value = static_cast<Plain&>(s).value; }
    void Print(std::ostream& out) const override { out << value; }
    int value = 0;
};

// Solutions without any exchange operation.
class Mute : public SA_Problem {
public:
    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override { return new Plain; }
    void GetInitialSolution(SA_Solution& s) override { static_cast<Plain&>(s).value = 0; }
    void GetRandomSolution(SA_Solution& s) override { GetInitialSolution(s); }
    void GetNeighbor(SA_Solution&, float) override {}
    float GetCost(SA_Solution& s) override { return static_cast<float>(static_cast<Plain&>(s).value); }
    void UpdateSolution(SA_Solution&) override {}
    void ResetSolution(SA_Solution&) override {}
    void Copy(SA_Solution& a, SA_Solution& b) override { b.Copy(a); }
    float GetLocalN() override { return 10.0f; }
};

// The same with a text form of its solutions (so that only the named
// exchange is missing).
class Texts : public Mute {
public:
    void OutputSolution(std::ostream& out, SA_Solution& s) override { out << static_cast<Plain&>(s).value; }
    int InputSolution(std::istream& in, SA_Solution& s) override
    {
        return (in >> static_cast<Plain&>(s).value) ? 1 : 0;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    Texts texts;
    Mute mute;
    SA_Problem& problem = mode == "own" ? static_cast<SA_Problem&>(mute) : texts;
    SA_ClusteringSolver* solver = new SA_ClusteringSolver(&argc, &argv, problem);
    std::string section = "{ SA_Solver { datafilename none } SA_Scheduler SA_EasyScheduler { } "
                          "algorithm ClusteredAlg ";
    if (mode == "move") section += "CommunicationMode Move ";
    if (mode == "mpi") section += "ExchangeFunctions MPI ";
    section += "}";
    std::istringstream in(section);
    if (!solver->ReadConfig(in)) {
        std::cout << "configuration refused" << std::endl;
        delete solver;
        return 2;
    }
    solver->RunAnnealing();
    const int status = solver->GetRunStatus();
    if (status != 1) std::cout << "the run was not refused" << std::endl;
    delete solver;
    return status;
}
