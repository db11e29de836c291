// The parallel solver base in a job (one process per case: the solver ends
// MPI when it is destroyed). Usage: par_solver restart | selftest
//   restart:  the independent chain restarts from the initial solution with
//             the scheduler's energy taken from the restarted state;
//   selftest: the self-test copes with a problem that makes no move objects;
//   statistics: the parallel log statistics carry the best cost of all
//             processes to rank 0, and the best-solution broadcast stays
//             silent while it is switched off.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "SA_ClusteringSolver.h"
#include "SA_EasyScheduler.h"
#include "SA_Problem.h"
#include "mpi_check.h"
#include "stub_problem.h"

using mpi_check::Check;
using mpi_check::CheckEq;

namespace {


// Starts at `start` (100 unless given); every proposal improves the cost
// by one.
class Downhill : public SA_Problem {
public:
    explicit Downhill(float s = 100.0f) : start(s) {}
    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override { return new CostSolution; }
    void GetInitialSolution(SA_Solution& s) override { Cast(s).cost = Cast(s).pending = start; }
    void GetRandomSolution(SA_Solution& s) override { GetInitialSolution(s); }
    void GetNeighbor(SA_Solution& s, float) override { Cast(s).pending = Cast(s).cost - 1.0f; }
    float GetCost(SA_Solution& s) override { return Cast(s).pending; }
    void UpdateSolution(SA_Solution& s) override { Cast(s).cost = Cast(s).pending; }
    void ResetSolution(SA_Solution& s) override { Cast(s).pending = Cast(s).cost; }
    void Copy(SA_Solution& a, SA_Solution& b) override { b.Copy(a); }
    float GetLocalN() override { return 20.0f; }

private:
    static CostSolution& Cast(SA_Solution& s) { return static_cast<CostSolution&>(s); }
    float start;
};

// Standard output into a string while an object lives.
class Capture {
public:
    Capture() : old(std::cout.rdbuf(text.rdbuf())) {}
    ~Capture() { std::cout.rdbuf(old); }
    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
    std::streambuf* old;
};

}  // namespace

int main(int argc, char** argv)
{
    const std::string which = argc > 1 ? argv[1] : "";
    int world = 0;
    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &world);
    // Process r starts at 130 - 10 r: the last process holds the best.
    int np = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &np);
    Downhill problem(which == "statistics" ? 130.0f - 10.0f * world : 100.0f);
    SA_ClusteringSolver* solver = new SA_ClusteringSolver(&argc, &argv, problem);
    SA_EasyScheduler* scheduler = new SA_EasyScheduler();
    if (which == "restart") {
        // The warming-up walk of 20 steps only improves: it ends at 80 and
        // finds no usable temperature, so the chain runs practically cold.
        std::istringstream section("{ SA_Scheduler { initaccratio 0.9 } subchainlength 20 frozenlimit 1 }");
        CheckEq(scheduler->ReadConfig(section), 1, "scheduler section");
        solver->SetScheduler(scheduler);
        float best = 0.0f;
        std::string out;
        {
            Capture capture;
            best = solver->RunAnnealing();
            out = capture.str();
        }
        // Restarted at 100, the chain must take the improving proposals
        // (99, 98, ...): compared with the stale 80 all would be refused.
        Check(best < 79.0f, "the restarted chain improves on the walk's end: " + std::to_string(best));
        Check(out.find("Initial solution auf proc 0 of value 100\n") != std::string::npos,
              "start report: " + out.substr(0, 200));
    } else if (which == "selftest") {
        solver->SetScheduler(scheduler);
        int status = 0;
        std::string out;
        {
            Capture capture;
            status = solver->TestProblemImplementation();
            out = capture.str();
        }
        CheckEq(status, 1, "self-test result");
        Check(out.find("OK\nTesting IO-Operations with Solution and Move!\nThe problem creates no "
                       "moves (CreateMove returned none): move input and output not tested.\n") !=
                  std::string::npos,
              "self-test output: " + out);
    } else if (which == "statistics") {
        solver->SetScheduler(scheduler);
        std::string out;
        std::ostringstream line;
        {
            Capture capture;
            solver->InitStates();
            solver->BcastBestSolution(MPI_COMM_WORLD);
            solver->OutputStatistics(line, MPI_COMM_WORLD);
            out = capture.str();
        }
        Check(out.find("my BestE") == std::string::npos, "no broadcast while switched off: " + out);
        const float best = 130.0f - 10.0f * (np - 1);
        std::ostringstream post;
        post << " PostE=" << best << "\n";
        if (world == 0) {
            const std::string text = line.str();
            CheckEq(text.substr(0, 38), std::string("Solv=Seq NPROC=1 F= Z=0/0/0/0 StartSol"),
                    "statistics line begins");
            Check(text.find(" Sched=Easy OT=MIN ") != std::string::npos, "scheduler fragment: " + text);
            Check(text.size() >= post.str().size() &&
                      text.compare(text.size() - post.str().size(), post.str().size(), post.str()) == 0,
                  "best of all processes at the end: " + text);
        } else {
            CheckEq(line.str(), std::string(""), "only rank 0 writes the statistics line");
        }
    } else {
        Check(false, "unknown case " + which);
    }
    const int status = mpi_check::Verdict(("par_solver " + which).c_str());
    delete solver;  // ends MPI
    return status;
}
