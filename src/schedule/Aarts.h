// The rules of the schedule after Aarts, written once for the sequential
// SA_SeqAartsScheduler and the parallel SA_AartsScheduler: the chain
// length, the equilibrium, the start temperature with the reference mean,
// the adaptive temperature step with the smoothing of the mean energy, and
// the stop test; the trace variables and the keywords the two have in
// common. Internal to the library.
//
// The rules are templates over the schedule class, whose members of the
// same names they read and set (the classes are friends of this struct);
// the formulas themselves are plain functions (Aarts.cpp). What the two
// classes do differently stays in them: how the chain length is agreed and
// which warming-up walk they make.
//
// A schedule S offers
//   of the scheduler base: T, GetE, GetMean, GetSigma, SetNewT, SetStartT,
//               TimeExceeded, AartsRecommended, CeilCount;
//   its own:    delta, epsilon, omega, subchainfactor, the chain length L
//               and L0 (as read), the smoothing n_smooth, SmoothedMean,
//               LastSmoothedMean, LastT, MeanbyT0 and GlobalBestE.
#ifndef QUENCHEL_SCHEDULE_AARTS_H
#define QUENCHEL_SCHEDULE_AARTS_H

#include <algorithm>
#include <array>
#include <climits>

#include "../config/KeywordTable.h"
#include "SA_Output.h"
#include "SA_Problem.h"
#include "ScheduleReading.h"
#include "StepKernel.h"

struct Aarts {
    // T' = T / (1 + T ln(1 + delta) / (3 sigma)) when sigma > 0 and delta
    // is not -1, else T. A step that would give no usable temperature (not
    // finite, not positive, or too small for a float) keeps T.
    static float NextTemperature(float T, float sigma, float delta);

    // Aarts' stop criterion |slope * T / MeanbyT0| <= epsilon, the slope of
    // the smoothed mean energy taken over the last temperature step. A step
    // that kept the temperature stops the run; a reference mean of 0 makes
    // the criterion undefined, and it never stops the run then.
    static bool StopCriterion(float T, float LastT, float SmoothedMean, float LastSmoothedMean,
                              float MeanbyT0, float epsilon);

    // The chain length of one temperature: the local neighbourhood size
    // times the loop factor, rounded up.
    template <class S>
    static unsigned long LocalChainLength(S& s, SA_Problem& P)
    {
        return S::CeilCount(P.GetLocalN() * s.subchainfactor);
    }

    // The start temperature and the reference mean, once L is fixed. With
    // the warming-up after Aarts, walk(length) makes the walk and returns
    // its estimate; the reference mean is the walk's mean energy and the
    // smoothing starts where the walk ended. Otherwise (a configured start
    // temperature) both are the cost of the start state s.
    template <class S, class Walk>
    static void StartTemperature(S& sched, SA_Problem& P, SA_Solution& s, Walk walk)
    {
        if (sched.AartsRecommended()) {
            const double T0 = walk(static_cast<long>(std::min<unsigned long>(sched.L, LONG_MAX)));
            sched.MeanbyT0 = sched.GetMean();
            sched.SmoothedMean = sched.GetE();
            sched.SetStartT(static_cast<float>(T0));
        } else {
            sched.SmoothedMean = sched.MeanbyT0 = P.GetCost(s);
        }
    }

    // More than L iterations in the chain, or the time limit.
    template <class S>
    static int Equilibrium(S& s)
    {
        return StepKernel::FixedChainEnds(s, s.L);
    }

    // The temperature step on the spread of the chain just ended, and the
    // smoothing of its mean energy (weight omega on the old value).
    template <class S>
    static void UpdateTemperature(S& s)
    {
        const float newT = NextTemperature(s.T, s.GetSigma(), s.delta);
        s.LastT = s.T;
        s.LastSmoothedMean = s.SmoothedMean;
        s.SmoothedMean = (1.0f - s.omega) * s.GetMean() + s.omega * s.SmoothedMean;
        s.SetNewT(newT);
    }

    // Right after UpdateTemperature: the time limit, or the stop criterion.
    template <class S>
    static int Frozen(S& s)
    {
        if (s.TimeExceeded()) return 1;
        return StopCriterion(s.T, s.LastT, s.SmoothedMean, s.LastSmoothedMean, s.MeanbyT0,
                             s.epsilon)
                   ? 1
                   : 0;
    }

    // The members of both schedules that a run state keeps.
    template <class S, class F>
    static void StateFields(S& s, F& f)
    {
        f.Field("subchainfactor", s.subchainfactor);
        f.Field("delta", s.delta);
        f.Field("epsilon", s.epsilon);
        f.Field("omega", s.omega);
        f.Field("L", s.L);
        f.Field("L0", s.L0);
        f.Field("SmoothedMean", s.SmoothedMean);
        f.Field("LastSmoothedMean", s.LastSmoothedMean);
        f.Field("LastT", s.LastT);
        f.Field("MeanbyT0", s.MeanbyT0);
        f.Field("GlobalBestE", s.GlobalBestE);
    }

    // The trace object's settings and the variables of both schedules.
    template <class S>
    static void RegisterTrace(S& s, SA_Output& out)
    {
        out.EnableLevelNumbers(0);
        out.EnableIdentifier(1);
        out.SetOutputLevel(10);
        out.AddVariable(1, SA_FLOAT, &s.subchainfactor);
        out.AddVariable(2, SA_FLOAT, &s.delta);
        out.AddVariable(3, SA_FLOAT, &s.epsilon);
        out.AddVariable(4, SA_FLOAT, &s.omega);
        out.AddVariable(5, SA_LONG, &s.L);
        out.AddVariable(6, SA_LONG, &s.L0);
        out.AddVariable(7, SA_LONG, &s.n_smooth);
        out.AddVariable(8, SA_FLOAT, &s.SmoothedMean);
        out.AddVariable(9, SA_FLOAT, &s.LastSmoothedMean);
        out.AddVariable(10, SA_FLOAT, &s.LastT);
        out.AddVariable(11, SA_FLOAT, &s.MeanbyT0);
        out.AddVariable(12, SA_FLOAT, &s.GlobalBestE);
    }

    // The keywords of both schedules' sections. Values that would keep the
    // run from ever stopping are refused: numbers that are not finite (by
    // their type); a delta below 0 (other than -1, which keeps the
    // temperature), which makes the temperature rise or become undefined;
    // an epsilon below 0, which the stop test can never meet.
    template <class R>
    static std::array<Keyword<R>, 5> Keywords()
    {
        using S = Configured<R>;
        return {{
            ScheduleReading::BaseSection<R>(),
            StoreRow<R, &S::delta>("delta", ValueType::Real, [](const R&, const ConfigEntry& e) {
                return e.real >= 0.0f || e.real == -1.0f;
            }),
            StoreRow<R, &S::subchainfactor>("subchainfactor", ValueType::Real),
            StoreRow<R, &S::epsilon>("epsilon", ValueType::Real,
                                     [](const R&, const ConfigEntry& e) { return e.real >= 0.0f; }),
            StoreRow<R, &S::omega>("omega", ValueType::Real),
        }};
    }
};

#endif
