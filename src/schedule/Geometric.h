// The rules of the geometric schedule, written once for the sequential
// SA_SeqEasyScheduler and the parallel SA_EasyScheduler: the frozen limit
// and the ring buffer of end-of-chain energies, the chain length, the
// equilibrium, the frozen bookkeeping with the cooling step, and the frozen
// test. Internal to the library.
//
// The rules are templates over the schedule class, whose members of the
// same names they read and set (the classes are friends of this struct).
// What the two classes do differently stays in them: which acceptance ratio
// the frozen test compares, and how the chain length is agreed.
#ifndef QUENCHEL_SCHEDULE_GEOMETRIC_H
#define QUENCHEL_SCHEDULE_GEOMETRIC_H

#include <algorithm>
#include <climits>
#include <cmath>

#include "StepKernel.h"

struct Geometric {
    // Ring-buffer slots allocated at once; larger limits grow the buffer
    // per chain while it has not wrapped, so a huge limit costs nothing up
    // front.
    static constexpr unsigned long kInitialSlots = 1024;

    // A new frozen limit renews the ring buffer: its position and sums start
    // over with it, so that no stale position can point past the new end.
    template <class S>
    static void SetFrozenLimit(S& s, unsigned long lim)
    {
        if (lim == s.frozen_limit) return;
        s.frozen_limit = lim;
        s.LastSolutions.assign(std::min(lim, kInitialSlots), 0.0f);
        s.FrozenSum = 0.0f;
        s.Mean = 0.0f;
        s.pos = 0;
        s.full = 0;
    }

    // The chain length bound, once determined (MaxChainLength), times the
    // sub-chain factor, rounded up; the factor applies to a configured
    // length too.
    template <class S>
    static void ApplyChainFactor(S& s)
    {
        s.MaxChainLength = s.MaxChainLength0 =
            S::CeilCount(static_cast<float>(s.MaxChainLength) * s.subchainfactor);
    }

    // The warming-up walk is as long as a chain.
    template <class S>
    static long WalkLength(const S& s)
    {
        return static_cast<long>(std::min<unsigned long>(s.MaxChainLength, LONG_MAX));
    }

    // More than MaxChainLength iterations in the chain, or the time limit.
    template <class S>
    static int Equilibrium(S& s)
    {
        return StepKernel::FixedChainEnds(s, s.MaxChainLength);
    }

    // The current energy into the ring buffer of the last frozen_limit
    // chain ends; Mean covers the entries in use.
    template <class S>
    static void Enqueue(S& s)
    {
        // Without slots there is no buffer to keep; Frozen holds from the
        // first chain on in that case.
        if (s.frozen_limit == 0) return;
        const float x = s.E;
        if (s.pos >= s.LastSolutions.size()) s.LastSolutions.push_back(0.0f);
        s.FrozenSum = s.FrozenSum + x - s.LastSolutions[s.pos];
        s.LastSolutions[s.pos] = x;
        s.pos = (s.pos + 1) % s.frozen_limit;
        if (s.pos == 0) s.full = 1;
        s.Mean = s.FrozenSum / static_cast<float>(s.full ? s.frozen_limit : s.pos);
    }

    // The end of a chain: counts it as unproductive or not, then cools by
    // CoolingRatio. accept_ratio is the chain's acceptance ratio as the
    // schedule sees it (its own, or the cluster masters' mean).
    template <class S>
    static void UpdateTemperature(S& s, double accept_ratio)
    {
        const float newT = s.T * s.CoolingRatio;
        // Cooling has come to its end when a ratio below 1 no longer lowers
        // the temperature: that happens once T has sunk to 0 or to the
        // smallest subnormal floats, where the product rounds back to T.
        // From then on the chains cannot change anything, yet moves of equal
        // cost (a swap of a position with itself, say) are still accepted
        // with probability 1 and may keep the acceptance ratio above the
        // minimum for ever. Such chains count as unproductive, so the run
        // freezes.
        const bool stalled = s.CoolingRatio < 1.0f && newT == s.T;
        bool unproductive;
        if (s.MinAccRatio < 0.0f) {  // stagnation mode
            Enqueue(s);
            // A mean of 0 never counts as stagnant (the quotient is
            // undefined).
            unproductive = s.Mean != 0.0f && std::fabs(s.E - s.Mean) / s.Mean < EPSILON;
        } else {
            // A chain whose accepted moves all left the energy as it was
            // (moves across a plateau, or none at all) was not productive
            // either, however many of them there were.
            unproductive = accept_ratio < s.MinAccRatio || s.n_moved == 0;
        }
        if (stalled || unproductive)
            ++s.frozen_count;
        else
            s.frozen_count = 0;
        s.SetNewT(newT);
    }

    // The time limit, or frozen_limit unproductive chains in a row.
    template <class S>
    static int Frozen(S& s)
    {
        return (s.TimeExceeded() || s.frozen_count >= s.frozen_limit) ? 1 : 0;
    }
};

#endif
