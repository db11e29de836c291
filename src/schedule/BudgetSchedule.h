// What the two budget schedules (the sequential SA_SeqBudgetScheduler and
// the parallel SA_BudgetScheduler) share beside the plan: the trace
// variables, the keywords and the checks of the section as a whole.
// Internal to the library.
//
// The functions are templates over the schedule class, whose members of the
// same names they read and set (the classes are friends of this struct), or
// over its reader context R (R::texts names the reader in the messages).
//
// A schedule S offers
//   of the scheduler base: T, StartT, timelimit, walllimit, n_accepts,
//               BestFound,
//               SetNewE, SetNewT, SetStartT, TimeExceeded, CeilCount,
//               GetSchedulerOutput;
//   its own:    the keywords' members ConfStartT, ConfEndT, EndAcceptance,
//               FinalPhase, ReheatAfter, Samples, MaxIter, subchainfactor,
//               HasTimeLimit(), and the plan's members
//               (those BudgetPlan names: ChainLength, EndT, BestT, Beta,
//               Rate, n_prop, n_measure, seen_accepts, reheat_run, spent,
//               final_phase).
#ifndef QUENCHEL_SCHEDULE_BUDGETSCHEDULE_H
#define QUENCHEL_SCHEDULE_BUDGETSCHEDULE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <istream>
#include <limits>
#include <string>

#include "../config/KeywordTable.h"
#include "Budget.h"
#include "BudgetPlan.h"
#include "SA_Output.h"
#include "SA_Problem.h"
#include "ScheduleReading.h"

struct BudgetSchedule {
    // The members of both schedules that a run state keeps: the
    // configuration and the plan. The processor seconds of the plan are
    // kept as distances from the clock, so that a resumed process spends
    // only what is left of a time budget.
    template <class S, class F>
    static void StateFields(S& s, F& f)
    {
        f.Field("MaxIter", s.MaxIter);
        f.Field("Samples", s.Samples);
        f.Field("ConfStartT", s.ConfStartT);
        f.Field("ConfEndT", s.ConfEndT);
        f.Field("FinalPhase", s.FinalPhase);
        f.Field("subchainfactor", s.subchainfactor);
        f.Field("EndAcceptance", s.EndAcceptance);
        f.Field("ReheatAfter", s.ReheatAfter);
        f.Field("ChainLength", s.ChainLength);
        f.Field("EndT", s.EndT);
        f.Field("Beta", s.Beta);
        f.Field("Td", s.Td);
        f.Field("BestT", s.BestT);
        f.Field("final_phase", s.final_phase);
        f.Field("spent", s.spent);
        f.Field("n_prop", s.n_prop);
        f.Field("next_event", s.next_event);
        f.Field("cool_end", s.cool_end);
        f.Field("Rate", s.Rate);
        f.ClockSeconds("last_time", s.last_time);
        f.Field("last_prop", s.last_prop);
        f.Field("n_measure", s.n_measure);
        f.Field("next_measure", s.next_measure);
        f.Field("seen_bestE", s.seen_bestE);
        f.Field("reheat_run", s.reheat_run);
        f.Field("rejected_run", s.rejected_run);
        f.Field("seen_accepts", s.seen_accepts);
        f.Field("FittedBeta", s.FittedBeta);
        f.ClockSeconds("plan_start", s.plan_start);
        f.Field("run_seconds", s.run_seconds);
        f.Field("run_props", s.run_props);
    }

    // The trace object's settings and the variables of both schedules.
    template <class S>
    static void RegisterTrace(S& s, SA_Output& out)
    {
        out.EnableLevelNumbers(0);
        out.EnableIdentifier(1);
        out.SetOutputLevel(10);
        out.AddVariable(1, SA_LONG, &s.MaxIter);
        out.AddVariable(2, SA_LONG, &s.Samples);
        out.AddVariable(3, SA_FLOAT, &s.ConfStartT);
        out.AddVariable(4, SA_FLOAT, &s.ConfEndT);
        out.AddVariable(5, SA_FLOAT, &s.FinalPhase);
        out.AddVariable(6, SA_FLOAT, &s.subchainfactor);
        out.AddVariable(7, SA_LONG, &s.ChainLength);
        out.AddVariable(8, SA_FLOAT, &s.EndT);
        out.AddVariable(9, SA_DOUBLE, &s.Beta);
        out.AddVariable(10, SA_FLOAT, &s.BestT);
        out.AddVariable(11, SA_LONG, &s.n_prop);
        out.AddVariable(12, SA_DOUBLE, &s.Rate);
        out.AddVariable(13, SA_LONG, &s.n_measure);
        out.AddVariable(14, SA_INT, &s.final_phase);
        out.AddVariable(15, SA_FLOAT, &s.EndAcceptance);
    }

    // The sample of the warming-up, once reheat_run is set from the
    // neighbourhood size: moves from the start solution s, each undone, and
    // when a temperature must be taken from them and none worsens the cost,
    // moves along a random walk from s, every move kept (the start is a
    // local maximum, as the identity is for some instances; the annealing
    // starts where the walk ended, which the start temperature would soon
    // reach anyway). Returns the worsening moves; rate is the proposals per
    // second of processor time to assume until the rate is measured.
    template <class S>
    static unsigned long SampleStart(S& sched, SA_Problem& P, SA_Solution& s, SA_Solution& b,
                                     budget::Sample& sample, double& rate)
    {
        const float localn = P.GetLocalN();
        sched.reheat_run =
            sched.ReheatAfter > 0.0f ? std::max(1ul, S::CeilCount(localn * sched.ReheatAfter)) : 0;
        const unsigned long samples =
            sched.Samples != 0 ? sched.Samples : budget::DefaultSamples(localn);
        const double end_of_time = sched.HasTimeLimit() ? BudgetPlan::EndOfTime(sched)
                                                        : std::numeric_limits<double>::infinity();
        const double t0 = budget::ProcessorSeconds();
        unsigned long worse = budget::SampleMoves(sched, P, s, samples, false, end_of_time, sample);
        const double dt = budget::ProcessorSeconds() - t0;
        // A sampled move costs about what a rejected proposal costs.
        rate = dt > 0.0 && sample.made > 0 ? static_cast<double>(sample.made) / dt
                                           : budget::kAssumedRate;
        if ((sched.ConfStartT < 0.0f || sched.ConfEndT < 0.0f) && worse == 0) {
            worse = budget::SampleMoves(sched, P, s, samples, true, end_of_time, sample);
            sched.SetNewE(P.GetCost(s));
            if (sched.BestFound()) P.Copy(s, b);
        }
        return worse;
    }

    // Starts the cooling plan: the start temperature (SetStartT), the end
    // temperature and the rate to assume until it is first measured.
    template <class S>
    static void StartPlan(S& s, float start_t, float end_t, double assumed_rate)
    {
        s.SetStartT(start_t);
        BudgetPlan::Start(s, start_t, end_t, assumed_rate);
    }

    // The end of a chain: the temperature has already been lowered proposal
    // by proposal; this closes the chain (statistics, picture file).
    template <class S>
    static void CloseChain(S& s)
    {
        s.SetNewT(s.T);
        s.seen_accepts = s.n_accepts;
    }

    // 1 once the budget is spent. The limit is also consulted at every chain
    // end, in case the rate fell so far that a measurement came after the
    // end of the time.
    template <class S>
    static int Frozen(S& s)
    {
        if (!s.spent && s.HasTimeLimit() && s.TimeExceeded()) s.spent = 1;
        return s.spent;
    }

    // "In READER: bad value V for KEYWORD specified: RULE!".
    template <class R>
    static void Refuse(const ConfigEntry& e, const char* rule)
    {
        std::cout << "In " << R::texts.reader << ": bad value " << e.token << " for " << e.keyword
                  << " specified: " << rule << "!\n";
    }
    template <class R>
    static bool Count(const R&, const ConfigEntry& e)
    {
        return e.integer >= 1;
    }
    template <class R>
    static void RefuseCount(const R&, const ConfigEntry& e)
    {
        Refuse<R>(e, "a positive count is needed");
    }

    // The keywords of both schedules' sections. A refused value is reported
    // and the section read on, so that every fault of the section is
    // reported at once; the section then fails.
    template <class R>
    static std::array<Keyword<R>, 10> Keywords()
    {
        using S = Configured<R>;
        constexpr OnBadValue later = OnBadValue::FailLater;
        constexpr ValueType real = ValueType::Real;
        return {{
            ScheduleReading::BaseSection<R>(),
            StoreRow<R, &S::MaxIter>("iterations", ValueType::Long, Count<R>, later, RefuseCount<R>),
            StoreRow<R, &S::Samples>("samples", ValueType::Long, Count<R>, later, RefuseCount<R>),
            StoreRow<R, &S::EndAcceptance>("endacceptance", real, Share<R>, later,
                                           [](const R&, const ConfigEntry& e) {
                                               Refuse<R>(e, "a probability of at least 0 and "
                                                            "below 1 is needed");
                                           }),
            StoreRow<R, &S::ConfStartT>("starttemperature", real, Positive<R>, later,
                                        RefuseTemperature<R>),
            StoreRow<R, &S::ConfEndT>("endtemperature", real, Positive<R>, later,
                                      RefuseTemperature<R>),
            StoreRow<R, &S::FinalPhase>("finalphase", real, Share<R>, later,
                                        [](const R&, const ConfigEntry& e) {
                                            Refuse<R>(e, "a share of at least 0 and below 1 is "
                                                         "needed");
                                        }),
            StoreRow<R, &S::subchainfactor>("subchainfactor", real, Positive<R>, later,
                                            [](const R&, const ConfigEntry& e) {
                                                Refuse<R>(e, "a positive finite factor is needed");
                                            }),
            StoreRow<R, &S::ReheatAfter>(
                "reheatafter", real,
                [](const R&, const ConfigEntry& e) {
                    return std::isfinite(e.real) && e.real >= 0.0f;
                },
                later,
                [](const R&, const ConfigEntry& e) {
                    Refuse<R>(e, "a factor of at least 0 is needed");
                }),
            {"verboselevel", ValueType::Int, nullptr, later, nullptr,
             [](R& r, const ConfigEntry& e) {
                 r.self.S::GetSchedulerOutput()->SetOutputLevel(static_cast<int>(e.integer));
                 return SectionStep::Next;
             }},
        }};
    }

    // Reads a schedule's section, then checks it as a whole: the base
    // section's start temperature serves when the section names none of its
    // own; the start may not lie below the end; a budget is needed.
    template <class R>
    static int Read(std::istream& config, Configured<R>& s)
    {
        const SectionEnd end = ScheduleReading::Read<R>(config, s);
        if (end != SectionEnd::Closed && end != SectionEnd::Refused) return 0;
        bool refused = end == SectionEnd::Refused;
        const std::string in = "In " + R::texts.reader + ": ";
        if (s.ConfStartT < 0.0f && s.StartT != -1.0f) {
            if (budget::PositiveFinite(s.StartT)) {
                s.ConfStartT = s.StartT;
            } else {
                std::cout << in << "bad value " << s.StartT << " for initialtemperature specified: "
                          << "a positive finite temperature is needed!\n";
                refused = true;
            }
        }
        if (s.ConfStartT > 0.0f && s.ConfEndT > 0.0f && s.ConfStartT < s.ConfEndT) {
            std::cout << in << "starttemperature " << s.ConfStartT << " is below endtemperature "
                      << s.ConfEndT << "!\n";
            refused = true;
        }
        if (!s.HasTimeLimit() && s.MaxIter == 0) {
            std::cout << in << "no budget specified: give timelimit in the SA_Scheduler section "
                      << "or iterations!\n";
            refused = true;
        } else if (s.timelimit == 0) {
            std::cout << in << "timelimit 0 leaves no time to anneal!\n";
            refused = true;
        } else if (s.walllimit == 0.0) {
            std::cout << in << "walltime 0 leaves no time to anneal!\n";
            refused = true;
        }
        return refused ? 0 : 1;
    }

private:
    template <class R>
    static bool Positive(const R&, const ConfigEntry& e)
    {
        return budget::PositiveFinite(e.real);
    }
    template <class R>
    static void RefuseTemperature(const R&, const ConfigEntry& e)
    {
        Refuse<R>(e, "a positive finite temperature is needed");
    }
    template <class R>
    static bool Share(const R&, const ConfigEntry& e)
    {
        return e.real >= 0.0f && e.real < 1.0f;
    }
};

#endif
