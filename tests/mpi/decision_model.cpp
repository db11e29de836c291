// The clustering decision model of the clustering solver in a job of four
// processes (two levels above level 0): the time per move, the dilation,
// the decision with each criterion and its refusals, the diagnostics, and
// the guard of the communication-time measurement.
#include <cmath>
#include <iostream>
#include <mpi.h>
#include <sstream>
#include <string>

#include "SA_ClusteringSolver.h"
#include "SA_EasyScheduler.h"
#include "SA_Problem.h"
#include "constants.h"
#include "mpi_check.h"

using mpi_check::Check;
using mpi_check::CheckEq;
using mpi_check::CheckNear;

namespace {

class NoSolution : public SA_Solution {
public:
    void Copy(SA_Solution&) override {}
    void Print(std::ostream& out) const override { out << 0; }
};

class NoProblem : public SA_Problem {
public:
    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override { return new NoSolution; }
    void GetInitialSolution(SA_Solution&) override {}
    void GetRandomSolution(SA_Solution&) override {}
    void GetNeighbor(SA_Solution&, float) override {}
    float GetCost(SA_Solution&) override { return 0.0f; }
    void UpdateSolution(SA_Solution&) override {}
    void ResetSolution(SA_Solution&) override {}
    void Copy(SA_Solution&, SA_Solution&) override {}
    float GetLocalN() override { return 10.0f; }
};

// The masters' mean ratios as if collected.
class Ratios : public SA_EasyScheduler {
public:
    void Set(double update, double accept)
    {
        mean_update_ratio = update;
        mean_accept_ratio = accept;
    }
};

// The measured times and settings of the model, set directly.
class Model : public SA_ClusteringSolver {
public:
    using SA_ClusteringSolver::SA_ClusteringSolver;
    void Times(double trans, double reset, double comm)
    {
        time_trans = trans;
        time_reset = reset;
        for (int k = 0; k < 2; ++k) {
            mes_comm_time[k] = comm;
            for (int l = 0; l < MAXGROUPS; ++l) comm_times[k][l] = comm;
        }
    }
    void Level(int l) { actual_cluster = l; }
    void Efficiency(double e) { MinEff = e; }
};

// Runs f with standard output captured; returns the text.
template <class F>
std::string Captured(F f)
{
    std::ostringstream text;
    std::streambuf* old = std::cout.rdbuf(text.rdbuf());
    f();
    std::cout.rdbuf(old);
    return text.str();
}

}  // namespace

int main(int argc, char** argv)
{
    NoProblem problem;
    Model* solver = nullptr;
    Captured([&] { solver = new Model(&argc, &argv, problem); });
    Ratios* cooler = new Ratios;
    solver->SetScheduler(cooler);
    int np = 1, rank = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &np);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    solver->SetMaxCluster(solver->GetNCluster());

    // Every process: wrong bounds are reported and nothing is measured
    // (no collective is entered, so nothing can block).
    const std::string bounds = Captured([&] { solver->MeasureCommTimes(2, 1); });
    CheckEq(bounds,
            std::string("Internal error in SA_ClusteringSolver::MeasureCommTimes - boundaries error!\n"),
            "measurement with wrong bounds");

    if (np == 4) {
        solver->Times(1.0, 1.0, 0.0);
        solver->Level(0);
        CheckNear(solver->EstimateT(0, 10.0), 19.0, 1e-9, "EstimateT(0, 10)");
        const double e1 = 1.0 / (1.0 - 0.81);
        CheckNear(solver->EstimateT(1, e1), e1 + (e1 - 1.0), 1e-9, "EstimateT(1, 5.263)");
        std::string out = Captured([&] { CheckNear(solver->EstimateDilation(1, 10.0, e1), 1.1, 1e-9, "dilation"); });
        Check(out.find("Bei Clusterlevel 1 eff_r 0.909091 wait_r 0 dilation_r 1.1\n") == 0,
              "dilation line: " + out);

        if (rank == 0) {
            // u = a = 0.1: the time per move falls at the next level, and
            // two processes are not more than 1/a = 10.
            solver->Efficiency(0.0);
            cooler->Set(0.1, 0.1);
            int d = -1;
            out = Captured([&] { d = solver->DoClustering(); });
            CheckEq(d, 1, "MIN tau_0 with u = a = 0.1");
            Check(out.find(" Clstr 0 ") != std::string::npos && out.find(" e0= 10 ") != std::string::npos &&
                      out.find(" t1= 9.52632 e1= 5.26316") != std::string::npos,
                  "decision line: " + out);
            // a = 0.6: more processes than trials per acceptance.
            cooler->Set(0.1, 0.6);
            out = Captured([&] { d = solver->DoClustering(); });
            CheckEq(d, 0, "a = 0.6 refuses");
            Check(out.find("Don't cluster too early!\n") != std::string::npos, "too early: " + out);
            // No move: no decision, nothing printed.
            cooler->Set(0.0, 0.1);
            out = Captured([&] { d = solver->DoClustering(); });
            CheckEq(d, 0, "u = 0");
            CheckEq(out, std::string(""), "u = 0 prints nothing");
            // Nearly every step moves.
            cooler->Set(0.95, 0.95);
            out = Captured([&] { d = solver->DoClustering(); });
            CheckEq(d, 0, "e0 < 1.1");
            CheckEq(out, std::string(""), "e0 < 1.1 prints nothing");
            // Efficiency bound 0.5: cluster while the dilation stays below 2.
            solver->Efficiency(0.5);
            cooler->Set(0.1, 0.1);
            out = Captured([&] { d = solver->DoClustering(); });
            CheckEq(d, 1, "MinEff 0.5, dilation 1.1 < 2");
            solver->Times(1.0, 1.0, 100.0);
            out = Captured([&] { d = solver->DoClustering(); });
            CheckEq(d, 0, "MinEff 0.5, communication far dearer than a trial");
            solver->Times(1.0, 1.0, 0.0);
            // Speed-up times efficiency.
            solver->Efficiency(1.1);
            out = Captured([&] { d = solver->DoClustering(); });
            Check(out.find("E1 ") != std::string::npos, "speed-up line: " + out);
            // At the top level: no decision, the fixed values, no criterion
            // about a level that does not exist.
            solver->Level(solver->GetMaxCluster());
            solver->Efficiency(0.5);
            out = Captured([&] { d = solver->DoClustering(); });
            CheckEq(d, 0, "top level");
            Check(out.find(" t1= 0 e1= 1 e1u= 1 e1a= 1 e_single= 10\n") != std::string::npos,
                  "top-level line: " + out);
            Check(out.find("Bei Clusterlevel 3") == std::string::npos, "no level above the top: " + out);
            solver->Level(0);
            // The ratios printout.
            solver->Times(1.0, 1.0, 0.5);
            out = Captured([&] { solver->OutputLambdas(0); });
            Check(out.find("n0: Verhaeltnisse von der Verteilungs- zu Uebergangszeiten sind:\n"
                           "In Cluster[1]=0.333333\t bzw 0.2 fuer nicht-akzeptierten Uebergang\n") == 0,
                  "lambdas: " + out);
        } else {
            cooler->Set(0.1, 0.1);
            CheckEq(solver->DoClustering(), 0, "a process that is no chief");
            CheckEq(Captured([&] { solver->OutputLambdas(0); }), std::string(""), "lambdas elsewhere");
        }
    }
    const int status = mpi_check::Verdict("decision_model");
    delete solver;
    return status;
}
