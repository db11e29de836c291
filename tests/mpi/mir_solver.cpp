// The MIR solver inside the processes of a job: the best of a parallel run
// reaches rank 0 while the other processes contribute nothing to the sums,
// the averages of an experiment, the collected best cost, the fit on
// prescribed averages (a known law, equal means, a user reference), the
// derived run length and the solver's log line. Every process makes the
// same calls; rank 0 checks what only it receives.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mpi.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "SA_MIRScheduler.h"
#include "SA_MIRSolver.h"
#include "SA_Problem.h"
#include "constants.h"
#include "mpi_check.h"

using namespace mpi_check;

namespace {

class DescentSolution : public SA_Solution {
public:
    void Copy(SA_Solution& source) override
    {
        x = static_cast<DescentSolution&>(source).x;
        oldx = static_cast<DescentSolution&>(source).oldx;
    }
    void Print(std::ostream& out) const override { out << x; }
    int x = 0;
    int oldx = 0;
};

// Every neighbour is one lower, down to 0: a run of L moves from the start
// s ends at max(s - L, 0).
class DescentProblem : public SA_Problem {
public:
    explicit DescentProblem(int s, float n = 20.0f) : start(s), localn(n) {}
    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override { return new DescentSolution; }
    void GetInitialSolution(SA_Solution& s) override { Cast(s).x = Cast(s).oldx = start; }
    void GetRandomSolution(SA_Solution& s) override { GetInitialSolution(s); }
    void GetNeighbor(SA_Solution& s, float) override { Cast(s).x = Cast(s).oldx > 0 ? Cast(s).oldx - 1 : 0; }
    float GetCost(SA_Solution& s) override { return static_cast<float>(Cast(s).x); }
    void UpdateSolution(SA_Solution& s) override { Cast(s).oldx = Cast(s).x; }
    void ResetSolution(SA_Solution& s) override { Cast(s).x = Cast(s).oldx; }
    void Copy(SA_Solution& a, SA_Solution& b) override { b.Copy(a); }
    float GetLocalN() override { return localn; }

private:
    static DescentSolution& Cast(SA_Solution& s) { return static_cast<DescentSolution&>(s); }
    int start;
    float localn;
};

class Probe : public SA_MIRSolver {
public:
    Probe(int* argc, char*** argv, SA_Problem& p) : SA_MIRSolver(argc, argv, p) {}
    using SA_MIRSolver::AverageCost;
    using SA_MIRSolver::DeltaCost;
    using SA_MIRSolver::EndCost;
    using SA_MIRSolver::EndSolutionQuality;
    using SA_MIRSolver::Alpha_praxis;
    using SA_MIRSolver::Ebest;
    using SA_MIRSolver::Ebest_user;
    using SA_MIRSolver::Epsilon;
    using SA_MIRSolver::K_praxis;
    using SA_MIRSolver::MIRCooler;
    using SA_MIRSolver::Run_number;
    using SA_MIRSolver::RunLength;

    int Read(const std::string& text)
    {
        std::istringstream in(text);
        return ReadConfig(in);
    }
    void ClearSums()
    {
        for (float& v : EndCost) v = 0.0f;
        for (float& v : AverageCost) v = 0.0f;
    }
};

std::string Fragment(const std::string& log, const std::string& key)
{
    const size_t at = log.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return log.substr(from, log.find(' ', from) - from);
}

// Prescribes, on rank 0, the sums over np processes of mean final costs.
void Prescribe(Probe& s, int np, const std::vector<int>& lengths, const std::vector<double>& means)
{
    if (myrank != 0) return;
    s.Run_number = static_cast<int>(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
        s.RunLength[i] = lengths[i];
        s.AverageCost[i] = static_cast<float>(means[i] * np);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int np = 1;
    int r = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &np);
    MPI_Comm_rank(MPI_COMM_WORLD, &r);

    // With the argument "empty-neighbourhood": a problem without neighbours,
    // whose temperatures cannot be derived; every process refuses the
    // configuration.
    if (argc > 1 && std::string(argv[1]) == "empty-neighbourhood") {
        DescentProblem empty(100, 0.0f);
        Probe s(&argc, &argv, empty);
        const int read = s.Read("{ algorithm MIR Minimum_RunLength 10 Maximum_RunLength 30 "
                                "SA_Solver { datafilename none } SA_Scheduler SA_MIRScheduler { } }");
        CheckEq(read, 0, "the configuration is refused");
        return Verdict("mir_solver");
    }

    DescentProblem problem(100 + 10 * r);
    int status = 1;
    {
        Probe s(&argc, &argv, problem);
        CheckEq(myrank, r, "the solver knows the world rank");
        CheckEq(s.GetNumberOfProcessors(), np, "the solver knows the world size");
        Check(s.Read("{ algorithm TestMIRScheduler SA_Solver { datafilename none } SA_Scheduler "
                     "SA_MIRScheduler { SA_Scheduler { initialtemperature 10 } endtemperature 1 } "
                     "Minimum_RunLength 10 Maximum_RunLength 30 Betta_Runtime 1.5 }") == 1,
              "the section is read");
        Check(s.MIRCooler() != nullptr, "the schedule is the MIR schedule");

        {  // An experiment: lengths 10, 15, 23; two samples of each.
            const float best = s.ParallelRuns(10, 30, 1.5f, 2);
            CheckEq(s.Run_number, 3, "three run lengths");
            const int lengths[] = {10, 15, 23};
            for (int i = 0; i < 3; ++i) {
                // The best of a parallel run is rank 0's: 100 - L; the other
                // processes add nothing to their sums.
                const float expected = r == 0 ? 100.0f - lengths[i] : 0.0f;
                CheckNear(s.EndCost[i], expected, 1e-3, "EndCost of length " + std::to_string(lengths[i]));
                if (r == 0) {
                    CheckEq(s.RunLength[i], lengths[i], "run length " + std::to_string(i));
                    CheckNear(s.AverageCost[i], 100.0 - lengths[i], 1e-3,
                              "average of length " + std::to_string(lengths[i]));
                }
            }
            // Every process's best is from its longest run.
            CheckEq(best, 100.0f + 10 * r - 23, "the own best cost");
            if (r == 0) CheckEq(s.Ebest, 77.0f, "the collected best cost is the best of all");
            CheckEq(s.ParallelRun(40), r == 0 ? 60.0f : 0.0f, "a parallel run's result");
            // A run starts from the start solution with the schedule's
            // energy taken from it, not from where the last run ended: every
            // descent step is then an improvement.
            CheckEq(s.SARun(5), 95.0f + 10 * r, "a run after others descends from its start");
            CheckEq(s.MIRCooler()->GetStartE(), 100.0f + 10 * r, "the start energy of a run");
        }

        {  // The fit of a known law: dC(N) = (5000 / N)^0.5 above 578.
            s.ClearSums();
            const std::vector<int> lengths = SA_MIRSolver::RunLengths(66, 330, 1.1f);
            std::vector<double> means;
            for (int n : lengths) means.push_back(578.0 + std::pow(5000.0 / n, 0.5));
            Prescribe(s, np, lengths, means);
            s.Ebest = 578.0f;
            s.Ebest_user = 0.0f;
            s.Epsilon = 0.001f;
            s.ComputeDeltaCost();
            s.ComputePowerLawFit();
            const unsigned long n1 = s.ComputeN1_MIR(s.Alpha_praxis, s.K_praxis);
            if (r == 0) {
                CheckNear(s.Alpha_praxis, 0.5, 2e-3, "the exponent");
                CheckNear(std::log(s.K_praxis), std::log(5000.0), 2e-2, "the constant");
                const double q = 0.001f * 578.0f;
                const double expected = 5000.0 * std::pow(q, -2.0);
                CheckNear(static_cast<double>(n1), expected, 0.05 * expected, "the run length N1");
                CheckNear(s.EndSolutionQuality, 0.001, 1e-4, "the quality at N1");
            } else {
                CheckEq(n1, 0ul, "N1 is known on rank 0 only");
            }
        }

        {  // Means equal to the best cost, as float sums leave them: no gap.
            s.ClearSums();
            const std::vector<int> lengths{20, 22, 25, 28};
            const float third = 578.0f / 3.0f;
            std::vector<double> means(lengths.size(), static_cast<double>(third + third + third));
            Prescribe(s, np, lengths, means);
            s.Ebest = 578.0f;
            s.ComputeDeltaCost();
            s.ComputePowerLawFit();
            const unsigned long n1 = s.ComputeN1_MIR(s.Alpha_praxis, s.K_praxis);
            if (r == 0) {
                for (int i = 0; i < 4; ++i) CheckEq(s.DeltaCost[i], 0.0f, "no gap " + std::to_string(i));
                CheckEq(s.Alpha_praxis, 0.0f, "no exponent without points");
                CheckEq(n1, 20ul, "N1 falls back to the neighbourhood size");
            }
        }

        {  // A user reference: gaps against it; means that beat it are left out.
            s.ClearSums();
            const std::vector<int> lengths{20, 40, 80, 160};
            Prescribe(s, np, lengths, {640.0, 620.0, 610.0, 590.0});
            s.Ebest = 578.0f;
            s.Ebest_user = 600.0f;
            s.ComputeDeltaCost();
            s.ComputePowerLawFit();
            if (r == 0) {
                CheckNear(s.DeltaCost[0], 40.0, 1e-3, "gap against the user reference");
                CheckNear(s.DeltaCost[3], -10.0, 1e-3, "a mean that beats the reference");
                // ln 40, ln 20, ln 10 over ln 20, ln 40, ln 80: exponent 1.
                CheckNear(s.Alpha_praxis, 1.0, 1e-4, "the exponent without the last point");
            }
            s.Ebest_user = 0.0f;
        }

        {  // The solver's log line: mean current energy, quality, fit values.
            s.MIRCooler()->SetCurrentE(600.0f + 10.0f * r);
            if (r == 0) s.Ebest = 578.0f;
            std::ostringstream out;
            s.CreateLog(out, MPI_COMM_WORLD);
            if (r == 0) {
                const std::string log = out.str();
                static const std::regex shape(
                    "Solv=MIR NPROC=[0-9]+ F=none Z=[0-9]+/[0-9]+/[0-9]+/[0-9]+ StrtSl=Init "
                    "Samples=10 Epsilon=0.001 Derivation=0 TargetSolQual=[0-9.e+-]+ "
                    "SolQual=[0-9.e+-]+ MinRL=10 MaxRL=30 RunB=1.5 Alpha_MIR=[0-9.e+-]+ "
                    "K_MIR=[0-9.e+-]+ N1_MIR=[0-9]+ Frac=1  Sched=MIR OT=MIN .* T_Reset=false\n");
                Check(std::regex_match(log, shape), "log line shape: " + log);
                CheckEq(Fragment(log, "NPROC"), std::to_string(np), "NPROC");
                const double mean = 600.0 + 5.0 * (np - 1);
                CheckNear(std::stod(Fragment(log, "SolQual")), (mean - 578.0) / 578.0, 1e-5, "SolQual");
            } else {
                CheckEq(out.str(), std::string(""), "other ranks write no log line");
            }
            // Against a reference of 0 there is no quality.
            if (r == 0) s.Ebest = 0.0f;
            std::ostringstream zero;
            s.CreateLog(zero, MPI_COMM_WORLD);
            if (r == 0) CheckEq(Fragment(zero.str(), "SolQual"), std::string("-1"), "SolQual without reference");
        }

        status = Verdict("mir_solver");
    }  // the solver ends MPI
    return status;
}
