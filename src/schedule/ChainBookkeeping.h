// The scheduler's part of one chain of the sequential loop, for the
// schedules whose steps are known to the library: the acceptance of the
// scheduler base and an equilibrium that ends the chain after a fixed
// number of iterations or at the time limit. Internal to the library.
//
// The counters, the energies and the running sums are loaded into this
// object for the length of a chain, so that they can stay in registers,
// and are written back to the scheduler by Store, which the loop calls at
// the end of the chain, and which is called before anything can look at
// them: a reading of the clock for the time limit and an interrupt. The
// steps are the scheduler's own (StepKernel) run on these locals, so the
// scheduler ends the chain in the state its own calls would have left it
// in. Picture files are not written: with a picture directory the loop
// takes the scheduler's own calls.
#ifndef QUENCHEL_CHAINBOOKKEEPING_H
#define QUENCHEL_CHAINBOOKKEEPING_H

#include "SA_Scheduler.h"
#include "schedule/StepKernel.h"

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
          ThresholdValue(scheduler.ThresholdValue),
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

    int Accept(float new_cost) { return StepKernel::Accept(*this, new_cost); }

    int BestFound() const { return BestFlag; }

    // The equilibrium of the two sequential schedules, their time limit
    // included: SA_Scheduler::TimeExceeded, reading the clock at the same
    // iterations.
    int Equilibrium()
    {
        if (n_iter0 + steps > length) return 1;
        return StepKernel::TimeLimitReached(*this);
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
    friend struct StepKernel;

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

    // The hooks of the step kernel: the chain's own counts stand for the
    // scheduler's counters (an acceptance is also an energy update and an
    // extra advance of overall_iter), AccRatio is computed by Store.
    bool Minimizing() const { return minimize; }
    int TryAcceptance(float new_cost) { return StepKernel::TryAccept(*this, new_cost); }
    void CountAcceptance() { ++accepted; }
    void CountAcceptStep() {}
    void CountUpdate()
    {
        ++steps;
        last_accepted = true;
    }
    void CountMove() { ++moved; }
    void CountKept(int numb)
    {
        steps += static_cast<unsigned long>(numb);
        last_accepted = false;
    }
    void Points(bool) {}
    SA_Scheduler& Scheduler() { return s; }
    unsigned long OverallIter() const { return overall_iter0 + steps + accepted; }
    void BeforeClock() { Store(); }

    SA_Scheduler& s;
    const unsigned long length;
    const bool minimize;
    const float relative_t;
    const float T;
    const float ThresholdValue;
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
