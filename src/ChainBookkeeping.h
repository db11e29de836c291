// The scheduler's part of one chain of the sequential loop, for the
// schedules whose steps are known to the library: the acceptance of the
// scheduler base and an equilibrium that ends the chain after a fixed
// number of iterations or at the time limit. Internal to the library.
//
// The counters, the energies and the running sums live in this object for
// the length of a chain, so that they can stay in registers, and are
// written back to the scheduler by Store, which the loop calls at the end
// of the chain, and which is called before anything can look at them: a
// reading of the clock for the time limit and an interrupt. Every step
// makes exactly the arithmetic of SA_Scheduler::Accept (TryAcceptance, then
// SetNewE or LetOldE) in the same order, with the same random draws, so
// that the scheduler ends the chain in the state the base's calls would
// have left it in. Picture files are not written: with a picture directory
// the loop takes the scheduler's own calls.
#ifndef QUENCHEL_CHAINBOOKKEEPING_H
#define QUENCHEL_CHAINBOOKKEEPING_H

#include <cmath>

#include "Metropolis.h"
#include "SA_Initializer.h"
#include "SA_Scheduler.h"
#include "parrandom.h"

class ChainBookkeeping {
public:
    // For a chain that ends once more than `chain_length` iterations are in
    // it.
    ChainBookkeeping(SA_Scheduler& scheduler, unsigned long chain_length)
        : s(scheduler),
          length(chain_length),
          minimize(OptType == Opt::MIN),
          relative_t(scheduler.GetRelativeT()),
          T(scheduler.T),
          threshold(scheduler.ThresholdValue),
          n_iter0(scheduler.n_iter),
          n_accepts0(scheduler.n_accepts),
          n_updates0(scheduler.n_updates),
          total_iter0(scheduler.total_iter),
          overall_iter0(scheduler.overall_iter),
          n_moved0(scheduler.n_moved),
          steps(0),
          accepted(0),
          moved(0),
          last_accepted(false),
          BestFlag(scheduler.BestFlag),
          E(scheduler.E),
          BestE(scheduler.BestE),
          Sum(scheduler.Sum),
          SumRun(scheduler.SumRun),
          Sum2(scheduler.Sum2),
          Sum2Run(scheduler.Sum2Run)
    {
    }

    ChainBookkeeping(const ChainBookkeeping&) = delete;
    ChainBookkeeping& operator=(const ChainBookkeeping&) = delete;

    // The temperature does not change within a chain.
    float GetRelativeT() const { return relative_t; }

    // SA_Scheduler::Accept: TryAcceptance, then LetOldE(1) or SetNewE.
    int Accept(float new_cost)
    {
        ++steps;
        last_accepted = TryAcceptance(new_cost);
        if (!last_accepted) {
            Record(E);
            return 0;
        }
        ++accepted;
        if (new_cost != E) ++moved;
        E = new_cost;
        Record(E);
        if (Better(new_cost, BestE)) {
            BestE = new_cost;
            BestFlag = 1;
        } else {
            BestFlag = 0;
        }
        return 1;
    }

    int BestFound() const { return BestFlag; }

    // The equilibrium of the two sequential schedules, their time limit
    // included: SA_Scheduler::TimeExceeded, reading the clock at the same
    // iterations.
    int Equilibrium()
    {
        if (n_iter0 + steps > length) return 1;
        if (s.timelimit < 0) return 0;
        if (OverallIter() - s.clockiter >= s.clockstride) {
            Store();
            s.ReadClock();
        }
        return s.clockseconds >= s.timelimit ? 1 : 0;
    }

    // SA_CheckInterrupt: the interrupt handler writes the run's results.
    void CheckInterrupt()
    {
        if (sa_sigint_count != 0) {
            Store();
            SA_HandleInterrupts();
        }
    }

    // Writes the chain's bookkeeping back to the scheduler; after at least
    // one step.
    void Store()
    {
        s.BestFlag = BestFlag;
        s.n_iter = n_iter0 + steps;
        s.n_accepts = n_accepts0 + accepted;
        s.n_updates = n_updates0 + accepted;
        s.total_iter = total_iter0 + steps;
        s.overall_iter = OverallIter();
        s.n_moved = n_moved0 + moved;
        s.E = E;
        s.BestE = BestE;
        // As the last step computed it: SetNewE after advancing total_iter,
        // LetOldE before.
        s.AccRatio = s.AcceptRatioAt(last_accepted ? s.total_iter : s.total_iter - 1);
        StoreSums(s, Sum, Sum2, SumRun, Sum2Run);
    }

private:
    // Out of line, so that the compiler does not gather the sums into pairs
    // for the two places that write them back (the loads of such a pair
    // would wait on the separate stores of its halves in every step).
    [[gnu::noinline]] static void StoreSums(SA_Scheduler& s, double sum, double sum2,
                                            double sum_run, double sum2_run)
    {
        s.Sum = sum;
        s.Sum2 = sum2;
        s.SumRun = sum_run;
        s.Sum2Run = sum2_run;
    }

    int Better(float a, float b) const { return minimize ? (a < b) : (a > b); }

    // An accepted step advances overall_iter twice (Accept and SetNewE).
    unsigned long OverallIter() const { return overall_iter0 + steps + accepted; }

    // SA_Scheduler::TryAcceptance (which counts the acceptance; here that
    // is `accepted`).
    bool TryAcceptance(float new_cost)
    {
        if (threshold != 0.0f) {
            const float ELimit = minimize ? BestE + BestE * threshold : BestE - BestE * threshold;
            if (Better(new_cost, E)) return true;
            if (!Better(new_cost, ELimit)) return false;
        } else if (Better(new_cost, E)) {
            return true;
        }
        const double diff = std::fabs(static_cast<double>(E - new_cost));
        return MetropolisAccepts(diff, static_cast<double>(T), static_cast<double>(rand_float()));
    }

    // One iteration's energy in the running sums (LetOldE adds 1 * E and
    // 1 * E * E, the same numbers).
    void Record(float e)
    {
        const double ed = e;
        Sum += ed;
        SumRun += ed;
        Sum2 += ed * ed;
        Sum2Run += ed * ed;
    }

    SA_Scheduler& s;
    const unsigned long length;
    const bool minimize;
    const float relative_t;
    const float T;
    const float threshold;
    // The scheduler's counters at the start of the chain; during the chain
    // they are these plus the chain's own counts below.
    const unsigned long n_iter0;
    const unsigned long n_accepts0;
    const unsigned long n_updates0;
    const unsigned long total_iter0;
    const unsigned long overall_iter0;
    const unsigned long n_moved0;
    unsigned long steps;     // iterations recorded
    unsigned long accepted;  // of them accepted (each also an energy update)
    unsigned long moved;     // of these, the ones that changed the energy
    bool last_accepted;
    int BestFlag;
    float E;
    float BestE;
    double Sum;
    double SumRun;
    double Sum2;
    double Sum2Run;
};

#endif
