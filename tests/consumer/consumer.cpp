// A user's program: its own problem (walk an integer towards a target read
// from the data file), annealed by the sequential solver that the
// configuration file names. Prints the best cost found.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mpi.h>

// Every installed header, included together (the driver lists them).
#include "all_headers.h"

namespace {

class WalkSolution : public SA_Solution {
public:
    void Copy(SA_Solution& source) override
    {
        const WalkSolution& s = static_cast<WalkSolution&>(source);
        x = s.x;
        oldx = s.oldx;
    }
    void Print(std::ostream& out) const override { out << x << "\n"; }
    int x = 0;
    int oldx = 0;
};

class WalkProblem : public SA_Problem {
public:
    int ReadProblemData(const char* filename) override
    {
        std::ifstream in(filename);
        return (in >> target) ? 1 : 0;
    }
    SA_Solution* CreateSolution() override { return new WalkSolution; }
    void GetInitialSolution(SA_Solution& s) override
    {
        WalkSolution& w = static_cast<WalkSolution&>(s);
        w.x = w.oldx = 0;
    }
    void GetRandomSolution(SA_Solution& s) override { GetInitialSolution(s); }
    void GetNeighbor(SA_Solution& s, float) override
    {
        WalkSolution& w = static_cast<WalkSolution&>(s);
        w.x = w.oldx + (rand_int(2) ? 1 : -1);
    }
    float GetCost(SA_Solution& s) override
    {
        return static_cast<float>(std::abs(static_cast<WalkSolution&>(s).x - target));
    }
    void UpdateSolution(SA_Solution& s) override
    {
        WalkSolution& w = static_cast<WalkSolution&>(s);
        w.oldx = w.x;
    }
    void ResetSolution(SA_Solution& s) override
    {
        WalkSolution& w = static_cast<WalkSolution&>(s);
        w.x = w.oldx;
    }
    void Copy(SA_Solution& source, SA_Solution& dest) override { dest.Copy(source); }
    float GetLocalN() override { return 2.0f; }

private:
    int target = 0;
};

}  // namespace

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
