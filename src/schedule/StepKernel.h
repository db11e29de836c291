// One annealing step of the scheduler base, written once: the acceptance
// test (threshold band, then one Metropolis draw), the recording of an
// accepted and of a rejected iteration, and the time limit's reading of the
// clock. Internal to the library.
//
// The steps are templates over where the bookkeeping lives. The scheduler
// runs them on its own members (StepKernel::Members); the sequential loop
// runs them on the locals of a ChainBookkeeping, which the compiler can keep
// in registers for a whole chain. Both make the same arithmetic in the same
// order with the same random draws, so that a chain ends in the same state
// either way.
//
// A bookkeeping B offers
//   the fields  E, BestE, T, ThresholdValue, BestFlag, Sum, Sum2, SumRun,
//               Sum2Run (the scheduler's members of these names),
//   bool Minimizing()           the direction of OptType,
//   int TryAcceptance(float)    the acceptance test the step uses,
//   void CountAcceptance()      an acceptance (n_accepts),
//   void CountAcceptStep()      Accept's own advance of overall_iter,
//   void CountUpdate()          an iteration with a new energy (SetNewE),
//   void CountMove()            of these, one that changed the energy,
//   void CountKept(int numb)    numb iterations that kept it (LetOldE),
//   void Points(bool new_best)  the picture-file points of an iteration,
//   SA_Scheduler& Scheduler(), unsigned long OverallIter() and
//   void BeforeClock()          for the time limit: the clock's owner, the
//                               iterations so far, and what must be written
//                               back before the clock is read.
#ifndef QUENCHEL_SCHEDULE_STEPKERNEL_H
#define QUENCHEL_SCHEDULE_STEPKERNEL_H

#include <cmath>

#include "constants.h"
#include "parrandom.h"

class SA_Scheduler;

struct StepKernel {
    // exp(-diff / T) > r, the exponential computed in double precision.
    // Most proposals at low temperatures are decided by a bound alone: for
    // y = diff / T >= 0,
    //   1 - y + y^2/2 - y^3/6  <=  exp(-y)  <=  1 / (1 + y + y^2/2 + y^3/6).
    // The bounds are used only with a margin (1e-9) far beyond the rounding
    // of their few operations and of the exponential itself, so that a
    // decision they take is the one the exponential gives; when they leave
    // it open (and for a negative, infinite or undefined exponent) the
    // exponential is computed.
    static bool MetropolisAccepts(double diff, double T, double r)
    {
        const double x = -diff / T;  // the exponent
        const double y = -x;
        if (y >= 0.0) {
            const double above = 1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0)));
            if (r * above >= 1.0 + 1e-9) return false;
            if (y <= 1.0) {
                const double below = 1.0 - y * (1.0 - y * (0.5 - y * (1.0 / 6.0)));
                if (below - 1e-9 > r) return true;
            }
        }
        return std::exp(x) > r;
    }

    static bool Better(bool minimize, float a, float b) { return minimize ? (a < b) : (a > b); }

    // TryAcceptance: accepts a better candidate at once; within the
    // threshold band (or without one) draws one random number for the
    // Metropolis test; outside the band rejects without a draw. An
    // acceptance is counted.
    template <class B>
    static int TryAccept(B& b, float new_cost)
    {
        const bool minimize = b.Minimizing();
        bool accepted;
        if (Better(minimize, new_cost, b.E)) {
            accepted = true;
        } else if (b.ThresholdValue != 0.0f &&
                   !Better(minimize, new_cost,
                           minimize ? b.BestE + b.BestE * b.ThresholdValue
                                    : b.BestE - b.BestE * b.ThresholdValue)) {
            accepted = false;
        } else {
            const double diff = std::fabs(static_cast<double>(b.E - new_cost));
            accepted = MetropolisAccepts(diff, static_cast<double>(b.T),
                                         static_cast<double>(rand_float()));
        }
        if (accepted) b.CountAcceptance();
        return accepted ? 1 : 0;
    }

    // Accept: the test, then the recording of the iteration. An accepted
    // step advances overall_iter twice (here and in RecordNew).
    template <class B>
    static int Accept(B& b, float new_cost)
    {
        if (!b.TryAcceptance(new_cost)) {
            RecordKept(b, 1);
            return 0;
        }
        b.CountAcceptStep();
        RecordNew(b, new_cost);
        return 1;
    }

    // SetNewE: an iteration whose energy is e; BestFlag says whether it is
    // a new best.
    template <class B>
    static void RecordNew(B& b, float e)
    {
        b.CountUpdate();
        if (e != b.E) b.CountMove();
        b.E = e;
        const double ed = e;
        b.Sum += ed;
        b.Sum2 += ed * ed;
        b.SumRun += ed;
        b.Sum2Run += ed * ed;
        if (Better(b.Minimizing(), e, b.BestE)) {
            b.BestE = e;
            b.BestFlag = 1;
        } else {
            b.BestFlag = 0;
        }
        b.Points(b.BestFlag != 0);
    }

    // LetOldE: numb iterations that left the energy as it was.
    template <class B>
    static void RecordKept(B& b, int numb)
    {
        b.CountKept(numb);
        const double ed = b.E;
        const double nd = numb;
        b.Sum += nd * ed;
        b.Sum2 += nd * ed * ed;
        b.SumRun += nd * ed;
        b.Sum2Run += nd * ed * ed;
        b.Points(false);
    }

    // TimeExceeded: either limit reached; the clocks are read only when the
    // stride of iterations since the last reading has passed.
    template <class B>
    static int TimeLimitReached(B& b)
    {
        auto& s = b.Scheduler();
        if (s.timelimit < 0 && s.walllimit < 0.0) return 0;
        if (b.OverallIter() - s.clockiter >= s.clockstride) {
            b.BeforeClock();
            s.ReadClock();
        }
        return (s.timelimit >= 0 && s.clockseconds >= s.timelimit) || s.wallreached ? 1 : 0;
    }

    // The bookkeeping of the scheduler's own members (defined with the
    // scheduler).
    struct Members;

    // The equilibrium of a chain of fixed length: more than `length`
    // iterations in it, or the time limit. Without a time limit the clock
    // is not consulted at all.
    static int FixedChainEnds(SA_Scheduler& s, unsigned long length);
};

#endif
