// The collective operations of the parallel schedulers, checked inside
// every process of a job: the log reduction (sums, means, best energy,
// counts beyond the float range), the averaged warming-up, the masters'
// subchain statistics, the chief's subchain order and the agreed chain
// length of the parallel geometric schedule.
#include <cmath>
#include <iostream>
#include <mpi.h>
#include <sstream>
#include <string>
#include <vector>

#include "SA_EasyScheduler.h"
#include "SA_Problem.h"
#include "constants.h"
#include "mpi_check.h"
#include "stub_problem.h"

using mpi_check::Check;
using mpi_check::CheckEq;
using mpi_check::CheckNear;

namespace {


// Every neighbour is worse by the same amount; the neighbourhood size is
// given per process.
class StepProblem : public SA_Problem {
public:
    StepProblem(float d, float n) : delta(d), localn(n) {}
    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override { return new CostSolution; }
    void GetInitialSolution(SA_Solution& s) override { Cast(s).cost = Cast(s).pending = 100.0f; }
    void GetRandomSolution(SA_Solution& s) override { GetInitialSolution(s); }
    // The proposal is built from the committed cost, so repeated proposals without an update do
    // not add up: from 100 with a delta of 2 the pending cost stays 102, and only after
    // UpdateSolution does the next one give 104.
    void GetNeighbor(SA_Solution& s, float) override { Cast(s).pending = Cast(s).cost + delta; }
    float GetCost(SA_Solution& s) override { return Cast(s).pending; }
    void UpdateSolution(SA_Solution& s) override { Cast(s).cost = Cast(s).pending; }
    void ResetSolution(SA_Solution& s) override { Cast(s).pending = Cast(s).cost; }
    void Copy(SA_Solution& a, SA_Solution& b) override { b.Copy(a); }
    float GetLocalN() override { return localn; }

private:
    // The cast is unchecked. It holds because CreateSolution and the tests below make only
    // CostSolution objects.
    static CostSolution& Cast(SA_Solution& s) { return static_cast<CostSolution&>(s); }
    float delta;
    float localn;
};

// Sets the counters a test needs.
class Probe : public SA_EasyScheduler {
public:
    void SetCounters(unsigned long total, unsigned long accepts, float start_e, float e, float best)
    {
        total_iter = total;
        total_accepts = accepts;
        StartE = start_e;
        E = e;
        BestE = best;
    }
    // Describes a first subchain that is also the whole run, so both iteration counts get the same
    // value. The sums are those of the energies and of their squares: energies 1 and 3 give 4 and
    // 10.
    void SetChain(unsigned long iter, unsigned long accepts, unsigned long updates, double sum,
                  double sum2)
    {
        i_subchain = 0;
        total_iter = iter;
        n_iter = iter;
        n_accepts = accepts;
        n_updates = updates;
        Sum = sum;
        Sum2 = sum2;
    }
    // The temperature is set before the mode is chosen, so that the choice can take it into
    // account.
    void UseConfiguredStartT(float t)
    {
        SetStartT(t);
        ChooseWarmingUpMode();
    }
    // The raw field, needed beside GetMeanAcceptRatio because that getter still returns a
    // process's own ratio while this field is negative.
    double MeanAcceptField() const { return mean_accept_ratio; }
};

// Returns the text between " key=" and the next space, or to the end of the log if no space
// follows. The leading space keeps "E" from matching inside "BestE=", but it also means that a key
// at the very start is not found. A missing key gives an empty string, on which std::stod throws.
std::string Fragment(const std::string& log, const std::string& key)
{
    const size_t at = log.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return log.substr(from, log.find(' ', from) - from);
}

}  // namespace

// Each block takes a fresh Probe, so no counters carry over. The scheduler calls that take a
// communicator stand outside the rank branches: every process must reach them in the same order,
// or the job would hang.
int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int np = 1;
    int r = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &np);
    MPI_Comm_rank(MPI_COMM_WORLD, &r);
    // No solver is created in this program, so the global rank is set by hand before the first
    // scheduler exists.
    myrank = r;

    {  // Log reduction: sums of the counts, means of the energies, best energy.
        Probe s;
        // The values differ by rank, and the best energy falls with it: 50 at rank 0, 49 at rank
        // 1. The minimum therefore sits on the last process, and merely keeping rank 0's value
        // would show up in a larger job.
        s.SetCounters(1000 + 2000ul * r, 10 + r, 100.0f + r, 10.0f * (r + 1), 50.0f - r);
        std::ostringstream out;
        s.CreateLog(out, MPI_COMM_WORLD);
        if (r == 0) {
            unsigned long iter = 0;
            unsigned long acc = 0;
            double start = 0.0;
            double e = 0.0;
            for (int k = 0; k < np; ++k) {
                iter += 1000 + 2000ul * k;
                acc += 10 + k;
                start += 100.0 + k;
                e += 10.0 * (k + 1);
            }
            const std::string log = out.str();
            CheckEq(log.substr(0, 10), std::string("Sched=Easy"), "fragment begins with the schedule");
            CheckEq(Fragment(log, "I"), std::to_string(iter), "I= is the sum");
            CheckEq(Fragment(log, "N_acc"), std::to_string(acc), "N_acc= is the sum");
            CheckNear(std::stod(Fragment(log, "E(0)")), start / np, 1e-3, "E(0)= is the mean");
            CheckNear(std::stod(Fragment(log, "E")), e / np, 1e-3, "E= is the mean");
            CheckEq(Fragment(log, "BestE"), std::to_string(50 - (np - 1)), "BestE= is the minimum");
            CheckEq(Fragment(log, "Short"), std::string("l"), "Short= of the linear rule");
            Check(log.find("InitialAcceptanceRatio") == std::string::npos &&
                      log.find("AllI=") == std::string::npos,
                  "no sequential-only fields: " + log);
            // Literal results, independent of the loop above that repeats the formulas.
            if (np == 2) {
                CheckEq(Fragment(log, "I"), std::string("4000"), "two processes, 1000 and 3000");
                CheckEq(Fragment(log, "E"), std::string("15"), "two processes, 10 and 20");
            }
        } else {
            CheckEq(out.str(), std::string(""), "only rank 0 writes the fragment");
        }
    }

    {  // Counts beyond 2^24 stay exact.
        Probe s;
        // 16777217 is 2^24 + 1, the first whole number a float cannot hold. It would become
        // 16777216, so a detour through float shows even with one process.
        s.SetCounters(16777217ul, 16777217ul, 1.0f, 1.0f, 1.0f);
        std::ostringstream out;
        s.CreateLog(out, MPI_COMM_WORLD);
        if (r == 0) {
            CheckEq(Fragment(out.str(), "I"), std::to_string(16777217ul * np), "large I=");
            CheckEq(Fragment(out.str(), "N_acc"), std::to_string(16777217ul * np), "large N_acc=");
        }
    }

    {  // Averaged warming-up: every process walks alone, all start at the mean.
        Probe s;
        StepProblem p(static_cast<float>(r + 1), 10.0f);
        CostSolution a, b;
        s.SetStartE(100.0f);
        const double t = s.AartsWarmingUp(p, a, b, 50, MPI_COMM_WORLD);
        // Only worsening steps: the estimate is the step over ln(1 / 0.9).
        double mean = 0.0;
        // A step d is accepted with probability 0.9 when exp(-d / T) = 0.9, so T = d / ln(1 /
        // 0.9), about 9.49 d. Two processes with steps 1 and 2 average to about 14.24.
        for (int k = 0; k < np; ++k) mean += (k + 1) / std::log(1.0 / 0.9);
        mean /= np;
        CheckNear(t, mean, 1e-3 * mean, "start temperature is the mean of the estimates");
    }

    {  // Agreed chain length: the mean of the neighbourhood sizes.
        Probe s;
        const float sizes[4] = {10.0f, 10.0f, 12.0f, 13.0f};
        // The table has four entries and is indexed only in a job of four; other jobs use 10 + r.
        StepProblem p(1.0f, np == 4 ? sizes[r] : 10.0f + r);
        CostSolution a, b;
        s.UseConfiguredStartT(5.0f);
        s.WarmingUp(p, a, b, MPI_COMM_WORLD);
        unsigned long sum = 0;
        for (int k = 0; k < np; ++k) sum += np == 4 ? static_cast<unsigned long>(sizes[k]) : 10ul + k;
        // The integer division drops the fraction: 45 / 4 gives 11, and sizes 10 and 11 give 10.
        CheckEq(s.GetMaxChainLength0(), sum / np, "chain length is the mean neighbourhood size");
        if (np == 4) CheckEq(s.GetMaxChainLength0(), 11ul, "sizes 10, 10, 12, 13");
        CheckEq(s.GetStartT(), 5.0f, "a configured start temperature stays");
    }

    {  // Masters' statistics: mean ratios and energies at rank 0 only.
        Probe s;
        // Chain of 9 iterations (ratio denominator 10) with r + 1 accepts;
        // energies 1 and 3 at rank 0, 2 and 2 elsewhere.
        s.SetChain(9, r + 1, r + 1, r == 0 ? 4.0 : 4.0, r == 0 ? 10.0 : 8.0);
        s.CollectSubchainStatistics(MPI_COMM_WORLD);
        double mean_ratio = 0.0;
        for (int k = 0; k < np; ++k) mean_ratio += (k + 1) / 10.0;
        mean_ratio /= np;
        if (r == 0) {
            CheckNear(s.GetMeanAcceptRatio(), mean_ratio, 1e-6, "root's mean acceptance ratio");
            CheckNear(s.GetMeanUpdateRatio(), mean_ratio, 1e-6, "root's mean update ratio");
            CheckEq(s.GetNIter(), 9ul * np, "root's iteration count is the sum");
            // The summed energies are divided by the summed iterations, 9 per process and not the
            // 10 of the ratios, so the mean is 4 / 9 for any job size.
            CheckNear(s.GetMean(), 4.0 * np / (9.0 * np), 1e-6, "root's mean energy");
        } else {
            CheckNear(s.GetMeanAcceptRatio(), (r + 1) / 10.0, 1e-6, "a master keeps its own ratio");
            CheckEq(s.GetNIter(), 9ul, "a master keeps its own count");
            Check(s.MeanAcceptField() < 0.0, "a master's mean stays uncollected");
        }
    }

    {  // The chief's order: its temperature, level and flag reach everybody.
        Probe s;
        s.SetStartT(8.0f);
        s.SetCoolingRatio(0.5f);
        // Only rank 0 sets the level and the flag, so the other processes can get 2 and 1 only
        // through the broadcast.
        if (r == 0) {
            s.SetActCluster(2);
            s.SetDoClustering(1);
        }
        const int frozen = s.BroadcastSubchainOrder(MPI_COMM_WORLD);
        // The order includes one cooling step: 8 * 0.5 = 4.
        CheckEq(s.GetT(), 4.0f, "temperature after the order");
        CheckEq(frozen, 0, "not frozen after one chain");
        if (np > 1) {
            CheckEq(s.GetActCluster(), 2ul, "level after the order");
            CheckEq(s.GetDoClustering(), 1ul, "clustering flag after the order");
        }
    }

    // The failure total is shared, so a process without failures of its own also exits with 1 when
    // another one failed.
    const int status = mpi_check::Verdict("par_schedulers");
    MPI_Finalize();
    return status;
}
