// Budget schedule of the clustering solver.
#include "SA_BudgetScheduler.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "MpiJob.h"
#include "SA_StateFields.h"
#include "schedule/BudgetPlan.h"
#include "schedule/BudgetSchedule.h"

SA_BudgetScheduler::SA_BudgetScheduler()
    : SA_ClusteringScheduler(), sabudgetoutput("SA_BudgetScheduler", "SA_Output.rsc")
{
    BudgetSchedule::RegisterTrace(*this, sabudgetoutput);
    // The trace takes these members by address, so each type constant has to fit the width of the
    // member it stands for.
    sabudgetoutput.AddVariable(16, SA_LONG, &ChainLength0);
    sabudgetoutput.AddVariable(17, SA_DOUBLE, &Factor);
    sabudgetoutput.AddVariable(18, SA_FLOAT, &Ladder);
    sabudgetoutput.AddVariable(19, SA_LONG, &Meetings);
    sabudgetoutput.AddVariable(20, SA_FLOAT, &ReheatAfter);
    sabudgetoutput.SetPreviousOutput(SA_ClusteringScheduler::GetSchedulerOutput());
}

// The base's part sits between the two halves of the line that rank 0 alone writes, and every rank
// calls it with comm. The return for the other ranks therefore has to stay behind that call.
void SA_BudgetScheduler::CreateLog(std::ostream& out, MPI_Comm comm)
{
    const int rank = MpiJob::Rank(comm);
    if (rank == 0) out << "Sched=Budget" << " LoopFct=" << subchainfactor;
    SA_ParScheduler::CreateLog(out, comm);
    if (rank != 0) return;
    out << " T(end)=" << EndT << " EndAcc=" << EndAcceptance << " beta=" << FittedBeta
        << " MaxI=" << MaxIter << " TL=" << timelimit << " Final=" << FinalPhase << " Reheat=" << ReheatAfter
        << " T(best)=" << BestT << " Rate=" << BudgetPlan::MeanRate(*this) << " Fct=" << Factor;
}

// A factor that is not positive and finite is ignored and the previous one stays. An accepted one
// is applied at once if Td is above 0; otherwise it is only stored.
void SA_BudgetScheduler::SetTemperatureFactor(double f)
{
    if (!budget::PositiveFinite(f)) return;
    Factor = f;
    if (Td > 0.0) ApplyTemperature();
}

// The larger of two shares counts, that of the time limit and that of MaxIter. With 30 of 120
// seconds and 50000 of 100000 proposals used, the shares are 0.25 and 0.5 and the result is 0.5.
double SA_BudgetScheduler::GetProgress() const
{
    double p = 0.0;
    if (HasTimeLimit()) {
        // The share of the processor seconds the first limit allows.
        const double begin = static_cast<double>(starttime) / static_cast<double>(CLOCKS_PER_SEC);
        const double total = LimitEndSeconds() - begin;
        if (total > 0.0) p = (budget::ProcessorSeconds() - begin) / total;
    }
    // A MaxIter of 0 stands for no limit on the proposals and must not become the divisor.
    if (MaxIter != 0)
        p = std::max(p, static_cast<double>(n_prop) / static_cast<double>(MaxIter));
    // A spent budget counts as full progress even where neither share has come to 1.
    if (spent) p = 1.0;
    return std::min(1.0, std::max(0.0, p));
}

// ---------------------------------------------------------------------------
// Warming-up: the sample of moves, the agreement and the plan

void SA_BudgetScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm)
{
    const unsigned long length = std::max(1ul, CeilCount(P.GetLocalN() * subchainfactor));
    budget::Sample sample;
    double rate = 0.0;
    const unsigned long worse = BudgetSchedule::SampleStart(*this, P, s, b, sample, rate);
    // A negative configured temperature stands for one that is not set. Only when both are set can
    // a process without a worsening move still supply temperatures.
    const bool need_sample = ConfStartT < 0.0f || ConfEndT < 0.0f;
    float start_t = 0.0f;
    float end_t = 0.0f;
    const bool mine = worse > 0 || !need_sample;
    // Stays true for a process without temperatures, so that it does not veto the agreement below.
    bool ordered = true;
    if (mine) ordered = budget::Temperatures(sample, ConfStartT, ConfEndT, EndAcceptance, start_t, end_t);

    // The processes agree: the means of the temperatures of those whose
    // sample gave some, the mean chain length. Every process of comm comes
    // to the same verdict.
    const int size = MpiJob::Size(comm);
    // A mean times the size is a sum, so found counts the processes with temperatures, and the
    // others add zeros. If three of four have start temperatures 10, 12 and 14, the mean is 9, the
    // sum 36 and the agreed value 36 / 3 = 12. Every process has to make these calls, even one
    // with nothing to give.
    const double found = MpiJob::Mean(mine ? 1.0 : 0.0, comm) * size;
    const double start_sum = MpiJob::Mean(mine ? static_cast<double>(start_t) : 0.0, comm) * size;
    const double end_sum = MpiJob::Mean(mine ? static_cast<double>(end_t) : 0.0, comm) * size;
    // A single process out of order lowers the mean by 1 / size, for four processes to 0.75; the
    // 1e-9 only absorbs rounding.
    const int all_ordered = MpiJob::Mean(ordered ? 1.0 : 0.0, comm) > 1.0 - 1e-9;
    std::ostringstream why;
    // Up to rounding found is a whole number, so a value below 0.5 means no process at all, and
    // the divisions by it are not reached.
    if (found < 0.5) {
        why << "In SA_BudgetScheduler::WarmingUp: none of the " << sample.made
            << " moves sampled from the start solution, nor any of a walk of as many moves, "
               "worsens the cost, so no temperature can be taken from them; set "
               "starttemperature and endtemperature!\n";
    } else {
        start_t = static_cast<float>(start_sum / found);
        end_t = static_cast<float>(end_sum / found);
        // The negated comparisons also hold for a NaN, which a plain less-than would let through.
        if (!all_ordered || !(start_t >= end_t) || !(end_t > 0.0f))
            why << "In SA_BudgetScheduler::WarmingUp: start temperature " << start_t
                << " is below the end temperature " << end_t << "!\n";
    }
    // Every process of comm comes to the same verdict: each ends itself with
    // status 1, after the message of comm's first process.
    if (!why.str().empty())
        MpiJob::FatalEverywhere(std::cout, MpiJob::IsRoot(comm) ? why.str() : "");
    // ChainLength0 keeps the undivided length, from which SetClusterNumber works out the share of
    // a cluster.
    ChainLength = ChainLength0 = std::max(1ul, MpiJob::Mean(length, comm));
    BudgetSchedule::StartPlan(*this, start_t, end_t, rate);
}

// The share comes from ChainLength0 and not from the current ChainLength, so repeated calls do not
// compound: a length of 1000 gives 125 for 8 clusters and 500 for 2 afterwards. With more clusters
// than trials a chain of 1 remains.
void SA_BudgetScheduler::SetClusterNumber(unsigned long n_clu, unsigned long clu_size)
{
    SA_ClusteringScheduler::SetClusterNumber(n_clu, clu_size);
    // The clusters share the chain of one temperature, as in the other
    // clustering schedules.
    ChainLength = std::max(1ul, ChainLength0 / (n_clu == 0 ? 1 : n_clu));
}

int SA_BudgetScheduler::Equilibrium() { return BudgetPlan::Step(*this); }

// BroadcastSubchainOrder calls this on the chief, or on a process alone in its communicator; the
// other masters receive the resulting temperature.
void SA_BudgetScheduler::UpdateTemperature()
{
    // Before the chain is closed, the rate is measured once a measurement
    // is due by the clock: in a clustered run a proposal costs far more
    // than a sampled move, so the count planned from the sample would be
    // reached late.
    if (HasTimeLimit() && !spent && !final_phase) {
        const double now = budget::ProcessorSeconds();
        const double remaining = BudgetPlan::EndOfTime(*this) - now;
        // With less than one and a half regular spacings left, the final spacing applies, as
        // another regular one would leave less than half a spacing after it.
        const double spacing = remaining < 1.5 * budget::kMeasureSeconds
                                   ? budget::kFinalMeasureSeconds
                                   : budget::kMeasureSeconds;
        if (now - last_time >= spacing) {
            // The measurement comes first, so that the next event is scheduled with it already
            // taken.
            BudgetPlan::Measure(*this);
            BudgetPlan::ScheduleEvent(*this);
        }
    }
    BudgetSchedule::CloseChain(*this);
}

int SA_BudgetScheduler::Frozen() { return BudgetSchedule::Frozen(*this); }

struct SA_BudgetScheduler::ConfigReading : ScheduleContext<SA_BudgetScheduler> {
    static inline const SectionTexts texts = ReaderTexts("SA_BudgetScheduler::ReadConfig");
    static const auto& Keywords()
    {
        using B = BudgetSchedule;
        constexpr OnBadValue later = OnBadValue::FailLater;
        static const auto table = JoinRows(
            B::Keywords<ConfigReading>(),
            {StoreRow<ConfigReading, &SA_BudgetScheduler::Ladder>(
                 "ladder", ValueType::Real,
                 [](const ConfigReading&, const ConfigEntry& e) {
                     // A NaN fails the comparison and an infinity the second test, so both are
                     // refused; exactly 1 is accepted.
                     return e.real >= 1.0f && std::isfinite(e.real);
                 },
                 later,
                 [](const ConfigReading&, const ConfigEntry& e) {
                     B::Refuse<ConfigReading>(e, "a finite factor of at least 1 is needed");
                 }),
             StoreRow<ConfigReading, &SA_BudgetScheduler::Meetings>(
                 "meetings", ValueType::Long, B::Count<ConfigReading>, later,
                 B::RefuseCount<ConfigReading>),
             StoreRow<ConfigReading, &SA_BudgetScheduler::Adoptions>(
                 "adoptions", ValueType::Long,
                 [](const ConfigReading&, const ConfigEntry& e) { return e.integer >= 0; }, later,
                 [](const ConfigReading&, const ConfigEntry& e) {
                     B::Refuse<ConfigReading>(e, "a count of at least 0 is needed");
                 }),
             StoreRow<ConfigReading, &SA_BudgetScheduler::HoldFactor>(
                 "holdfactor", ValueType::Real,
                 [](const ConfigReading&, const ConfigEntry& e) {
                     return budget::PositiveFinite(e.real);
                 },
                 later,
                 [](const ConfigReading&, const ConfigEntry& e) {
                     B::Refuse<ConfigReading>(e, "a positive finite factor is needed");
                 })});
        return table;
    }
};

std::vector<std::string> SA_BudgetScheduler::ConfigKeywords()
{
    // Taken from the table that ReadConfig works with, so a row added there shows up here too.
    return KeywordNames(ConfigReading::Keywords());
}

int SA_BudgetScheduler::ReadConfig(std::istream& config)
{
    return BudgetSchedule::Read<ConfigReading>(config, *this);
}

void SA_BudgetScheduler::StateFields(SA_StateFields& fields)
{
    SA_ClusteringScheduler::StateFields(fields);
    BudgetSchedule::StateFields(*this, fields);
    fields.Field("HoldFactor", HoldFactor);
    fields.Field("Ladder", Ladder);
    fields.Field("Meetings", Meetings);
    fields.Field("Adoptions", Adoptions);
    // Belongs to the state because SetClusterNumber derives ChainLength from it whenever the
    // clusters change.
    fields.Field("ChainLength0", ChainLength0);
    fields.Field("Factor", Factor);
}
