// The budget rule's parts that are not on the hot path.
#include "Budget.h"

#include <algorithm>
#include <climits>
#include <ctime>

#include "SA_Problem.h"
#include "SA_Scheduler.h"

namespace budget {

namespace {

// Samples between two readings of the clock while sampling.
const unsigned long kSamplesPerClockReading = 256;

}  // namespace

double ProcessorSeconds()
{
    return static_cast<double>(SA_Scheduler::ProcessorTime()) /
           static_cast<double>(CLOCKS_PER_SEC);
}

unsigned long SampleMoves(SA_Scheduler& sched, SA_Problem& P, SA_Solution& s,
                          unsigned long samples, bool walk, double end_of_time, Sample& sample)
{
    float current = P.GetCost(s);
    unsigned long worse = 0;
    sample.made = 0;
    const bool limited = end_of_time < std::numeric_limits<double>::infinity();
    for (unsigned long i = 0; i < samples; ++i) {
        // The samples are not recorded iterations, which the time limit
        // paces its clock readings by, so the clock is read here.
        if (limited && i % kSamplesPerClockReading == 0 && ProcessorSeconds() >= end_of_time)
            break;
        ++sample.made;
        P.GetNeighbor(s, sched.GetRelativeT());
        const float c = P.GetCost(s);
        if (walk) {
            P.UpdateSolution(s);
        } else {
            P.ResetSolution(s);
        }
        const float from = current;
        if (walk) current = c;
        if (!sched.Better(from, c)) continue;
        if (sample.Add(std::fabs(c - from))) ++worse;
    }
    return worse;
}

unsigned long DefaultSamples(float localn)
{
    // The neighbourhood size, within bounds; a count like CeilCount's.
    double n = std::ceil(static_cast<double>(localn));
    if (!(n >= static_cast<double>(kMinSamples))) n = static_cast<double>(kMinSamples);
    if (n > static_cast<double>(kMaxSamples)) n = static_cast<double>(kMaxSamples);
    return static_cast<unsigned long>(n);
}

float TemperatureOfAcceptance(const std::vector<float>& diffs, float p, float lo, float hi)
{
    // The mean acceptance grows with the temperature: bisection, on a
    // logarithmic scale since the range may span many decades.
    auto mean = [&diffs](double t) {
        double sum = 0.0;
        for (float d : diffs) sum += std::exp(-static_cast<double>(d) / t);
        return sum / static_cast<double>(diffs.size());
    };
    if (diffs.empty() || !(lo > 0.0f) || !(hi >= lo)) return lo;
    double a = lo;
    double b = hi;
    if (mean(a) >= p) return lo;
    if (mean(b) <= p) return hi;
    for (int i = 0; i < 60; ++i) {
        const double m = std::sqrt(a * b);
        if (mean(m) < p)
            a = m;
        else
            b = m;
    }
    // Inside [lo, hi]: a positive finite float.
    return std::min(hi, std::max(lo, static_cast<float>(std::sqrt(a * b))));
}

float EndTemperature(const Sample& s, float end_acceptance)
{
    if (end_acceptance > 0.0f)
        return TemperatureOfAcceptance(s.diffs, end_acceptance, s.dmin * kEndBelowSmallest, s.dmax);
    return s.dmin;
}

bool Temperatures(const Sample& s, float conf_start, float conf_end, float end_acceptance,
                  float& start_t, float& end_t)
{
    start_t = conf_start > 0.0f ? conf_start : StartTemperature(s);
    end_t = conf_end > 0.0f ? conf_end : EndTemperature(s, end_acceptance);
    // Both taken from the sample, they must not ask for heating.
    if (conf_start < 0.0f && conf_end < 0.0f) end_t = std::min(end_t, start_t);
    return start_t >= end_t;
}

unsigned long CoolingEnd(unsigned long max_iter, double final_share)
{
    const double final = std::floor(final_share * static_cast<double>(max_iter));
    return max_iter - static_cast<unsigned long>(final);
}

unsigned long ProposalsToNextMeasure(double rate, double remaining)
{
    const double interval = remaining < 1.5 * kMeasureSeconds ? kFinalMeasureSeconds
                                                               : kMeasureSeconds;
    const double step = std::max(1.0, std::floor(rate * std::min(interval, remaining)));
    return step < static_cast<double>(ULONG_MAX / 2) ? static_cast<unsigned long>(step)
                                                     : ULONG_MAX / 2;
}

}  // namespace budget
