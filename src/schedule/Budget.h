// The budget rule, shared by the schedules that fill a budget of proposals
// or of processor time (the sequential one and the parallel one): the
// sample of moves and the temperatures taken from it, the fit of beta in
// T <- T / (1 + beta T) so that the end temperature comes when the budget
// is spent, the share of a final phase, the spacing of the measurements of
// the proposal rate, and the cooling step itself.
//
// Each schedule keeps its own state (its members are traced by their own
// numbers) and calls these functions; what differs between a sequential and
// a parallel schedule is only where the counts and the rate come from. The
// functions of the hot path are inline.
#ifndef QUENCHEL_SCHEDULE_BUDGET_H
#define QUENCHEL_SCHEDULE_BUDGET_H

#include <cmath>
#include <limits>
#include <vector>

class SA_Problem;
class SA_Solution;
class SA_Scheduler;

namespace budget {

// Processor time between two measurements of the proposal rate, and
// between two looks at the time limit once the end of the time is near.
constexpr double kMeasureSeconds = 0.1;
constexpr double kFinalMeasureSeconds = 0.001;
// Rate assumed when the sample was too quick to be timed.
constexpr double kAssumedRate = 1e6;
// The end temperature may lie below the smallest sampled increase, when
// even that one would be accepted too often there (costs of a few small
// steps): the search for it goes down to this fraction of the smallest.
constexpr float kEndBelowSmallest = 1e-3f;
// Bounds of the default sample size (the neighbourhood size).
constexpr unsigned long kMinSamples = 100;
constexpr unsigned long kMaxSamples = 100000;

inline bool PositiveFinite(double v)
{
    return std::isfinite(v) && v > 0.0;
}

// The positive cost differences of the sampled moves that worsen the cost.
struct Sample {
    float dmin = std::numeric_limits<float>::infinity();
    float dmax = 0.0f;
    std::vector<float> diffs;
    // The moves made (the time limit may cut the sample short).
    unsigned long made = 0;

    // Notes one worsening difference; returns false for one that cannot be
    // used (zero, not finite).
    bool Add(float d)
    {
        if (!PositiveFinite(d)) return false;
        if (d < dmin) dmin = d;
        if (d > dmax) dmax = d;
        diffs.push_back(d);
        return true;
    }
    unsigned long Worse() const { return static_cast<unsigned long>(diffs.size()); }
};

// Processor time of the process in seconds, read from the clock of the
// time limit (SA_Scheduler::ProcessorTime), so that rates and the limit
// agree, also with a clock put in place for tests.
double ProcessorSeconds();

// Makes `samples` random moves from s, each undone (walk false) or each
// kept (walk true, a random walk), and adds the worsening differences to
// the sample (worse in the scheduler's direction). The clock is read every
// so many moves and the sample ends at end_of_time (processor seconds;
// infinity: no limit). Returns the number of worsening differences added;
// sample.made counts the moves.
unsigned long SampleMoves(SA_Scheduler& sched, SA_Problem& P, SA_Solution& s,
                          unsigned long samples, bool walk, double end_of_time, Sample& sample);

// The default sample size for a neighbourhood of localn moves.
unsigned long DefaultSamples(float localn);

// The start temperature of the sample: the smallest difference plus a
// tenth of the range.
inline float StartTemperature(const Sample& s)
{
    return s.dmin + (s.dmax - s.dmin) / 10.0f;
}

// The temperature in [lo, hi] at which the moves of the positive cost
// differences diffs are accepted with the mean probability p.
float TemperatureOfAcceptance(const std::vector<float>& diffs, float p, float lo, float hi);

// The end temperature of the sample: where its moves would be accepted
// with the mean probability end_acceptance, or (with 0) the smallest
// difference.
float EndTemperature(const Sample& s, float end_acceptance);

// The start and the end temperature of a plan: each the configured one
// when positive, else taken from the sample (StartTemperature,
// EndTemperature); both taken from the sample, the end is kept from rising
// above the start. false when the start is below the end.
bool Temperatures(const Sample& s, float conf_start, float conf_end, float end_acceptance,
                  float& start_t, float& end_t);

// Beta so that the temperature sinks from td to end_t in `proposals`
// further steps of Cool. false when there is no such step (fewer than one
// proposal left, or nothing left to cool): the end temperature then holds
// at once.
inline bool FitBeta(double td, double end_t, double proposals, double& beta)
{
    if (!(proposals >= 1.0) || !(td > end_t)) {
        beta = 0.0;
        return false;
    }
    // 1/T grows by beta per step.
    beta = (1.0 / end_t - 1.0 / td) / proposals;
    return true;
}

// One cooling step, never below the end temperature.
inline double Cool(double td, double beta, double end_t)
{
    td = td / (1.0 + beta * td);
    return td < end_t ? end_t : td;
}

// Counts the proposals rejected in a row, after each proposal, from the
// count of acceptances `accepts` (which may restart at a chain end: `seen`
// then follows it). True when `limit` (0: none) rejections in a row have
// been made.
inline bool RejectedInARow(unsigned long accepts, unsigned long& seen, unsigned long& run,
                           unsigned long limit)
{
    if (accepts != seen) {
        seen = accepts;
        run = 0;
        return false;
    }
    return ++run >= limit && limit != 0;
}

// The proposals the cooling still has when `done` have been made and
// `left` more are foreseen, the final phase taking `final_share` of all of
// them. Below 1 (with a final phase): the final phase is due.
inline double CoolingProposals(double done, double left, double final_share)
{
    return (1.0 - final_share) * (done + left) - done;
}

// The proposal at which the cooling of a pure proposal budget of max_iter
// ends, the final phase taking its share.
unsigned long CoolingEnd(unsigned long max_iter, double final_share);

// Proposals until the next measurement at `rate` proposals per second when
// `remaining` seconds are left: about kMeasureSeconds of them, often near
// the end so that the run ends close to the limit; never past the foreseen
// end of the time, at least 1.
unsigned long ProposalsToNextMeasure(double rate, double remaining);

}  // namespace budget

#endif
