// The plan of a budget-filling schedule, written once for the sequential
// SA_SeqBudgetScheduler and the parallel SA_BudgetScheduler: starting the
// plan, refitting beta, the final phase at the best state's temperature,
// the step after each proposal and the checkpoints of the budget (its end,
// the measurements of the proposal rate). Internal to the library.
//
// The rules are templates over the schedule class, whose members of the
// same names they read and set (the classes are friends of this struct).
// The class says how its working temperature follows the planned one
// (ApplyTemperature: the plain value, or scaled by a ladder factor).
//
// A schedule S offers
//   of the scheduler base: BestE, n_iter, n_accepts, TimeExceeded;
//   its own:    MaxIter, HoldFactor, FinalPhase, HasTimeLimit(),
//               ProcessorSecondsLeft(), ApplyTemperature(), FinalStep(bool)
//               (a step of the final phase: its restarts), and the
//               plan's state: Td (the planned temperature), EndT, BestT,
//               Beta, FittedBeta, Rate, ChainLength, plan_start, cool_end,
//               next_event, next_measure, last_time, last_prop, n_prop,
//               n_measure, run_props, run_seconds, seen_accepts,
//               seen_bestE, rejected_run, reheat_run, spent, final_phase.
#ifndef QUENCHEL_SCHEDULE_BUDGETPLAN_H
#define QUENCHEL_SCHEDULE_BUDGETPLAN_H

#include <algorithm>
#include <ctime>

#include "Budget.h"

struct BudgetPlan {
    // After SetStartT: the plan from the start to the end temperature,
    // at the assumed rate until the first measurement.
    template <class S>
    static void Start(S& s, float start_t, float end_t, double assumed_rate)
    {
        s.Td = start_t;
        s.EndT = end_t;
        s.BestT = start_t;
        s.seen_bestE = s.BestE;
        s.rejected_run = 0;
        s.seen_accepts = s.n_accepts;
        s.final_phase = 0;
        s.spent = 0;
        s.n_prop = 0;
        s.n_measure = 0;
        s.Rate = budget::PositiveFinite(assumed_rate) ? assumed_rate : budget::kAssumedRate;
        s.last_prop = 0;
        s.last_time = budget::ProcessorSeconds();
        s.FittedBeta = 0.0;
        s.plan_start = s.last_time;
        s.run_seconds = 0.0;
        s.run_props = 0;
        if (s.HasTimeLimit()) {
            // Planned from the assumed rate; the first measurement corrects it.
            Measure(s);
        } else {
            // A pure proposal budget: the plan is fixed now and needs no clock.
            s.cool_end = budget::CoolingEnd(s.MaxIter, s.FinalPhase);
            FitBeta(s, static_cast<double>(s.cool_end));
        }
        s.ApplyTemperature();
        ScheduleEvent(s);
    }

    template <class S>
    static void FitBeta(S& s, double proposals)
    {
        // No step left (or nothing left to cool): the end temperature now.
        if (budget::FitBeta(s.Td, s.EndT, proposals, s.Beta))
            s.FittedBeta = s.Beta;
        else
            s.Td = s.EndT;
        s.ApplyTemperature();
    }

    // The final phase holds the temperature at which the best state was
    // found, times the schedule's hold factor.
    template <class S>
    static void EnterFinalPhase(S& s)
    {
        s.final_phase = 1;
        s.Td = s.BestT * s.HoldFactor;
        s.ApplyTemperature();
    }

    // Once after every proposal: notes the temperature of a new best,
    // cools (or, once the chain has frozen, holds the best's temperature)
    // and says whether the chain, or the whole run, is complete.
    template <class S>
    static int Step(S& s)
    {
        ++s.n_prop;
        // The temperature at which the proposal just recorded was judged.
        const bool new_best = s.BestE != s.seen_bestE;
        if (new_best) {
            s.seen_bestE = s.BestE;
            s.BestT = static_cast<float>(s.Td);
        }
        if (!s.final_phase) {
            if (budget::RejectedInARow(s.n_accepts, s.seen_accepts, s.rejected_run,
                                       s.reheat_run)) {
                // The chain has frozen before the end of the plan: the rest
                // of the budget goes to the temperature of the best state.
                EnterFinalPhase(s);
            } else {
                s.Td = budget::Cool(s.Td, s.Beta, s.EndT);
                s.ApplyTemperature();
            }
        } else {
            s.FinalStep(new_best);
        }
        if (s.n_prop >= s.next_event) Checkpoint(s);
        return (s.spent || s.n_iter >= s.ChainLength) ? 1 : 0;
    }

    // The slow part of a step, run only when n_prop reaches next_event:
    // budget end, switch to the final phase, measuring the rate (under a
    // time budget the time limit is consulted at each measurement).
    template <class S>
    static void Checkpoint(S& s)
    {
        s.run_seconds = budget::ProcessorSeconds() - s.plan_start;
        s.run_props = s.n_prop;
        if (s.MaxIter != 0 && s.n_prop >= s.MaxIter) {
            s.spent = 1;
            return;
        }
        if (s.HasTimeLimit()) {
            if (s.TimeExceeded()) {
                s.spent = 1;
                return;
            }
            Measure(s);
        } else if (!s.final_phase && s.n_prop >= s.cool_end) {
            EnterFinalPhase(s);
        }
        ScheduleEvent(s);
    }

    // Measures the proposal rate since the last measurement and refits beta
    // to the proposals the remaining time (and count) still allows.
    template <class S>
    static void Measure(S& s)
    {
        const double now = budget::ProcessorSeconds();
        if (s.n_prop > s.last_prop && now > s.last_time)
            s.Rate = static_cast<double>(s.n_prop - s.last_prop) / (now - s.last_time);
        s.last_time = now;
        s.last_prop = s.n_prop;
        ++s.n_measure;

        const double remaining = std::max(0.0, EndOfTime(s) - now);
        double left = s.Rate * remaining;
        if (s.MaxIter != 0) left = std::min(left, static_cast<double>(s.MaxIter - s.n_prop));
        if (!s.final_phase) {
            // The final phase takes its share of all proposals of the run as
            // now foreseen; the cooling gets the rest.
            const double cool_left =
                budget::CoolingProposals(static_cast<double>(s.n_prop), left, s.FinalPhase);
            if (s.FinalPhase > 0.0f && cool_left < 1.0)
                EnterFinalPhase(s);
            else
                FitBeta(s, cool_left);
        }
        // Near the end of the time the measurements come often, so that the
        // run ends close to the limit and at the end temperature. A limit
        // already reached is seen at the next proposal.
        s.next_measure = s.n_prop + budget::ProposalsToNextMeasure(s.Rate, remaining);
    }

    // Proposals per processor second of the whole plan, as far as its last
    // checkpoint (the log's rate); the current rate before the first one.
    template <class S>
    static double MeanRate(const S& s)
    {
        if (s.run_props > 0 && s.run_seconds > 0.0)
            return static_cast<double>(s.run_props) / s.run_seconds;
        return s.Rate;
    }

    // Sets next_event to the next proposal that needs Checkpoint.
    template <class S>
    static void ScheduleEvent(S& s)
    {
        unsigned long next;
        if (s.HasTimeLimit())
            next = s.next_measure;
        else
            next = s.final_phase ? s.MaxIter : s.cool_end;
        if (s.MaxIter != 0) next = std::min(next, s.MaxIter);
        s.next_event = std::max(next, s.n_prop + 1);
    }

    // Processor seconds (of the clock of the time limit) at which the first
    // of the two limits, processor and wall time, is reached as far as can
    // be told now.
    template <class S>
    static double EndOfTime(const S& s)
    {
        return budget::ProcessorSeconds() + s.ProcessorSecondsLeft();
    }
};

#endif
