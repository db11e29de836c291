// The rules of the geometric schedule, written once for the sequential
// SA_SeqEasyScheduler and the parallel SA_EasyScheduler: the frozen limit
// and the ring buffer of end-of-chain energies, the chain length, the
// equilibrium, the frozen bookkeeping with the cooling step, and the frozen
// test; the trace variables and the keywords the two have in common.
// Internal to the library.
//
// The rules are templates over the schedule class, whose members of the
// same names they read and set (the classes are friends of this struct).
// What the two classes do differently stays in them: which acceptance ratio
// the frozen test compares, and how the chain length is agreed.
//
// A schedule S offers
//   of the scheduler base: E, T, n_moved, Mean (the chain's mean energy),
//               SetNewT, TimeExceeded, CeilCount, GetSchedulerOutput;
//   its own:    CoolingRatio, MinAccRatio, subchainfactor, MaxChainLength
//               and MaxChainLength0 (the chain length and as read),
//               frozen_limit and frozen_count, the ring buffer
//               LastSolutions (a std::vector<float>) with pos, full and
//               FrozenSum, and the setters SetCoolingRatio and
//               SetFrozenLimit.
#ifndef QUENCHEL_SCHEDULE_GEOMETRIC_H
#define QUENCHEL_SCHEDULE_GEOMETRIC_H

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "../config/KeywordTable.h"
#include "SA_Output.h"
#include "ScheduleReading.h"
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
            s.Enqueue();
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

    // The members of both schedules that a run state keeps.
    template <class S, class F>
    static void StateFields(S& s, F& f)
    {
        f.Field("CoolingRatio", s.CoolingRatio);
        f.Field("MinAccRatio", s.MinAccRatio);
        f.Field("subchainfactor", s.subchainfactor);
        f.Field("MaxChainLength", s.MaxChainLength);
        f.Field("MaxChainLength0", s.MaxChainLength0);
        f.Field("frozen_count", s.frozen_count);
        f.Field("frozen_limit", s.frozen_limit);
        f.Field("LastSolutions", s.LastSolutions);
        f.Field("FrozenSum", s.FrozenSum);
        f.Field("Mean", s.Mean);
        f.Field("pos", s.pos);
        f.Field("full", s.full);
    }

    // The trace object's settings and the variables both schedules trace.
    template <class S>
    static void RegisterTrace(S& s, SA_Output& out)
    {
        out.EnableLevelNumbers(0);
        out.EnableIdentifier(1);
        out.SetOutputLevel(10);
        out.AddVariable(1, SA_FLOAT, &s.CoolingRatio);
        out.AddVariable(2, SA_FLOAT, &s.MinAccRatio);
        out.AddVariable(3, SA_FLOAT, &s.subchainfactor);
        out.AddVariable(5, SA_LONG, &s.MaxChainLength);
        out.AddVariable(6, SA_LONG, &s.MaxChainLength0);
        out.AddVariable(7, SA_LONG, &s.frozen_count);
        out.AddVariable(8, SA_LONG, &s.frozen_limit);
    }

    // The keywords of both schedules' sections, with the texts of the reader
    // R. Real values that are not finite numbers make chains of no end or
    // temperatures of no meaning: the type refuses them.
    template <class R>
    static std::array<Keyword<R>, 7> Keywords()
    {
        using S = Configured<R>;
        return {{
            ScheduleReading::BaseSection<R>(),
            // Above 1 the temperature grows without bound and the run never
            // ends; 0 or less has no meaning. 1 keeps it constant.
            {"coolingratio", ValueType::Real,
             [](const R&, const ConfigEntry& e) { return e.real > 0.0f && e.real <= 1.0f; },
             OnBadValue::Fail, nullptr,
             [](R& r, const ConfigEntry& e) {
                 r.self.SetCoolingRatio(e.real);
                 return SectionStep::Next;
             }},
            // A limit of 0 would freeze every run after its first chain: the
            // limit is kept, with a message. Beyond the range of int (a limit
            // that no run reaches) the section fails.
            {"frozenlimit", ValueType::Int,
             [](const R&, const ConfigEntry& e) { return e.integer >= 1; }, OnBadValue::Warn,
             nullptr,
             [](R& r, const ConfigEntry& e) {
                 r.self.SetFrozenLimit(static_cast<unsigned long>(e.integer));
                 return SectionStep::Next;
             }},
            // A ratio outside [0, 1) selects the stagnation mode, with a
            // message.
            {"minaccratio", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
             [](R& r, const ConfigEntry& e) {
                 r.self.MinAccRatio = e.real;
                 if (e.real < 0.0f || !(e.real < 1.0f)) {
                     keyword_table::ReportBadValue(R::texts, ValueType::Real, e);
                     r.self.MinAccRatio = -1.0f;
                 }
                 return SectionStep::Next;
             }},
            // A negative length would wrap round to a chain of no end.
            {"subchainlength", ValueType::Int,
             [](const R&, const ConfigEntry& e) { return e.integer >= 0; }, OnBadValue::Fail,
             nullptr,
             [](R& r, const ConfigEntry& e) {
                 r.self.MaxChainLength0 = r.self.MaxChainLength =
                     static_cast<unsigned long>(e.integer);
                 return SectionStep::Next;
             }},
            StoreRow<R, &S::subchainfactor>("subchainfactor", ValueType::Real),
            // Read as a real number, the fraction cut off.
            {"verboselevel", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
             [](R& r, const ConfigEntry& e) {
                 r.self.S::GetSchedulerOutput()->SetOutputLevel(TruncatedLevel(e.real));
                 return SectionStep::Next;
             }},
        }};
    }

private:
    // A real number cut to an int: 0 for NaN, the bounds beyond them.
    static int TruncatedLevel(double v)
    {
        if (!(v == v)) return 0;
        if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
        if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
        return static_cast<int>(v);
    }
};

#endif
