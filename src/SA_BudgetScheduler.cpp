// Budget schedule of the clustering solver.
#include "SA_BudgetScheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

#include "ConfigTokens.h"
#include "MpiJob.h"
#include "config/KeywordTable.h"
#include "schedule/BudgetPlan.h"

namespace {

const char* const kReader = "SA_BudgetScheduler::ReadConfig";

}  // namespace

// Several start values mean "not set": -1 for the configured temperatures, 0 for MaxIter and
// Samples. The keyword checks refuse these values in the section, so WarmingUp and ReadConfig can
// tell an absent setting from a given one.
SA_BudgetScheduler::SA_BudgetScheduler()
    : SA_ClusteringScheduler(),
      sabudgetoutput("SA_BudgetScheduler", "SA_Output.rsc"),
      MaxIter(0),
      Samples(0),
      ConfStartT(-1.0f),
      ConfEndT(-1.0f),
      FinalPhase(0.0f),
      subchainfactor(1.0f),
      EndAcceptance(0.02f),
      ReheatAfter(3.0f),
      HoldFactor(1.0f),
      Ladder(1.5f),
      Meetings(1000),
      Adoptions(0),
      ChainLength0(1),
      ChainLength(1),
      EndT(-1.0f),
      Beta(0.0),
      Td(-1.0),
      Factor(1.0),
      BestT(-1.0f),
      final_phase(0),
      spent(0),
      n_prop(0),
      next_event(0),
      cool_end(0),
      Rate(0.0),
      last_time(0.0),
      last_prop(0),
      n_measure(0),
      next_measure(0),
      seen_bestE(static_cast<float>(SA_INFINITY)),
      reheat_run(0),
      rejected_run(0),
      seen_accepts(0),
      FittedBeta(0.0),
      plan_start(0.0),
      run_seconds(0.0),
      run_props(0)
{
    sabudgetoutput.EnableLevelNumbers(0);
    sabudgetoutput.EnableIdentifier(1);
    sabudgetoutput.SetOutputLevel(10);
    // Variables are registered by address together with a type tag, so a member whose type changes
    // needs its tag changed here too.
    sabudgetoutput.AddVariable(1, SA_LONG, &MaxIter);
    sabudgetoutput.AddVariable(2, SA_LONG, &Samples);
    sabudgetoutput.AddVariable(3, SA_FLOAT, &ConfStartT);
    sabudgetoutput.AddVariable(4, SA_FLOAT, &ConfEndT);
    sabudgetoutput.AddVariable(5, SA_FLOAT, &FinalPhase);
    sabudgetoutput.AddVariable(6, SA_FLOAT, &subchainfactor);
    sabudgetoutput.AddVariable(7, SA_LONG, &ChainLength);
    sabudgetoutput.AddVariable(8, SA_FLOAT, &EndT);
    sabudgetoutput.AddVariable(9, SA_DOUBLE, &Beta);
    sabudgetoutput.AddVariable(10, SA_FLOAT, &BestT);
    sabudgetoutput.AddVariable(11, SA_LONG, &n_prop);
    sabudgetoutput.AddVariable(12, SA_DOUBLE, &Rate);
    sabudgetoutput.AddVariable(13, SA_LONG, &n_measure);
    sabudgetoutput.AddVariable(14, SA_INT, &final_phase);
    sabudgetoutput.AddVariable(15, SA_FLOAT, &EndAcceptance);
    sabudgetoutput.AddVariable(16, SA_LONG, &ChainLength0);
    sabudgetoutput.AddVariable(17, SA_DOUBLE, &Factor);
    sabudgetoutput.AddVariable(18, SA_FLOAT, &Ladder);
    sabudgetoutput.AddVariable(19, SA_LONG, &Meetings);
    sabudgetoutput.AddVariable(20, SA_FLOAT, &ReheatAfter);
    // The qualified call is needed: this class's own GetSchedulerOutput returns sabudgetoutput,
    // which would then be linked to itself.
    sabudgetoutput.SetPreviousOutput(SA_ClusteringScheduler::GetSchedulerOutput());
}

SA_BudgetScheduler::~SA_BudgetScheduler() = default;

SA_Output* SA_BudgetScheduler::GetSchedulerOutput()
{
    return &sabudgetoutput;
}

void SA_BudgetScheduler::ShowConfig(std::ostream&)
{
    sabudgetoutput.OutputInit();
}

// Rank 0 writes the fragment, but the other ranks still pass through the base class's CreateLog
// with the same communicator before they return. Returning earlier would leave rank 0 alone in any
// collective call made there.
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

// A factor that is not positive and finite is ignored and the previous one stays in force.
void SA_BudgetScheduler::SetTemperatureFactor(double f)
{
    if (!budget::PositiveFinite(f)) return;
    Factor = f;
    // Td starts at -1. Until it is positive there is no temperature to rescale, so the factor is
    // just stored.
    if (Td > 0.0) ApplyTemperature();
}

// The share of the budget used, from 0 to 1: the larger of the time share and the proposal share.
// With timelimit 100, an end at 130 and the clock at 55, the time share is (55 - 30) / 100 = 0.25;
// 400 of 1000 proposals give 0.4, so the result is 0.4.
double SA_BudgetScheduler::GetProgress() const
{
    double p = 0.0;
    if (timelimit > 0) {
        const double begin = EndOfTime() - static_cast<double>(timelimit);
        p = (budget::ProcessorSeconds() - begin) / static_cast<double>(timelimit);
    }
    if (MaxIter != 0)
        p = std::max(p, static_cast<double>(n_prop) / static_cast<double>(MaxIter));
    // A run that has stopped counts as complete, even if neither share has reached 1.
    if (spent) p = 1.0;
    return std::min(1.0, std::max(0.0, p));
}

// ---------------------------------------------------------------------------
// Warming-up: the sample of moves, the agreement and the plan

void SA_BudgetScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm)
{
    const float localn = P.GetLocalN();
    const unsigned long length = std::max(1ul, CeilCount(localn * subchainfactor));
    // For 500 local neighbours and ReheatAfter 3 this is a run of 1500 proposals. A ReheatAfter of
    // 0 has to be kept apart, because the lower bound of 1 would turn it into a run of one
    // proposal.
    reheat_run = ReheatAfter > 0.0f ? std::max(1ul, CeilCount(localn * ReheatAfter)) : 0;
    const unsigned long samples = Samples != 0 ? Samples : budget::DefaultSamples(localn);
    // A negative timelimit means that there is none; infinity then sets no end to the sampling.
    const double end_of_time =
        timelimit >= 0 ? EndOfTime() : std::numeric_limits<double>::infinity();

    // Every sampled move is undone: the state stays the start solution.
    budget::Sample sample;
    const double t0 = budget::ProcessorSeconds();
    unsigned long worse = budget::SampleMoves(*this, P, s, samples, false, end_of_time, sample);
    const double dt = budget::ProcessorSeconds() - t0;
    // 2000 moves in 0.5 seconds give a rate of 4000 per second. If the clock has not advanced or
    // no move was made, the quotient says nothing and the assumed rate takes its place. The time
    // is taken before the possible random walk below, which therefore does not enter the rate.
    const double rate = dt > 0.0 && sample.made > 0 ? static_cast<double>(sample.made) / dt
                                                    : budget::kAssumedRate;
    // With both temperatures configured nothing has to be derived from the sample, so a sample
    // without worsening moves is no obstacle then.
    const bool need_sample = ConfStartT < 0.0f || ConfEndT < 0.0f;
    if (need_sample && worse == 0) {
        // A start that is a local maximum: the differences of a random
        // walk from it, which the annealing then continues.
        worse = budget::SampleMoves(*this, P, s, samples, true, end_of_time, sample);
        // The walk has changed s, so the stored cost has to follow it. If the walk reached a new
        // best, b has to be brought up to date as well, or the recorded best cost and the best
        // solution would differ.
        SetNewE(P.GetCost(s));
        if (BestFound()) P.Copy(s, b);
    }
    float start_t = 0.0f;
    float end_t = 0.0f;
    // A process contributes temperatures only if its sample has worsening moves or both values are
    // configured. Otherwise it sends 0 below and is left out of the count.
    const bool mine = worse > 0 || !need_sample;
    bool ordered = true;
    if (mine) ordered = budget::Temperatures(sample, ConfStartT, ConfEndT, EndAcceptance, start_t, end_t);

    // The processes agree: the means of the temperatures of those whose
    // sample gave some, the mean chain length. Every process of comm comes
    // to the same verdict.
    const int size = MpiJob::Size(comm);
    // The mean of the 1 and 0 flags times the size is the number of contributing processes. With
    // temperatures 10, 12 and 14 and one process without any, found is 0.75 * 4 = 3 and start_sum
    // is 9 * 4 = 36, so the agreed start is 12 and not 9.
    const double found = MpiJob::Mean(mine ? 1.0 : 0.0, comm) * size;
    const double start_sum = MpiJob::Mean(mine ? static_cast<double>(start_t) : 0.0, comm) * size;
    const double end_sum = MpiJob::Mean(mine ? static_cast<double>(end_t) : 0.0, comm) * size;
    // One process with a wrong order pulls the mean down to 1 - 1/size, well below the bound; the
    // small margin just absorbs rounding. A process that contributes no temperatures keeps ordered
    // at true and so has no veto.
    const int all_ordered = MpiJob::Mean(ordered ? 1.0 : 0.0, comm) > 1.0 - 1e-9;
    std::ostringstream why;
    // found is a whole number apart from rounding, so this asks whether it is 0. The test also
    // keeps the divisions below from dividing by 0.
    if (found < 0.5) {
        why << "In SA_BudgetScheduler::WarmingUp: none of the " << sample.made
            << " moves sampled from the start solution, nor any of a walk of as many moves, "
               "worsens the cost, so no temperature can be taken from them; set "
               "starttemperature and endtemperature!\n";
    } else {
        start_t = static_cast<float>(start_sum / found);
        end_t = static_cast<float>(end_sum / found);
        // The comparisons are written in negated form so that an undefined temperature (NaN) is
        // refused too.
        if (!all_ordered || !(start_t >= end_t) || !(end_t > 0.0f))
            why << "In SA_BudgetScheduler::WarmingUp: start temperature " << start_t
                << " is below the end temperature " << end_t << "!\n";
    }
    // The verdict rests on the agreed values, so all processes of comm come here together or not
    // at all. The root alone passes the text, which keeps the message from appearing once per
    // process.
    if (!why.str().empty()) MpiJob::Fatal(std::cout, MpiJob::IsRoot(comm) ? why.str() : "");
    // ChainLength0 keeps the undivided length, from which SetClusterNumber derives ChainLength.
    ChainLength = ChainLength0 = std::max(1ul, MpiJob::Mean(length, comm));
    StartPlan(start_t, end_t, rate);
}

// The division starts from ChainLength0 and not from the current ChainLength, so repeated calls do
// not add up: a length of 1200 gives 300 for 4 clusters and 600 for a later 2. The result is at
// least 1, and 0 clusters count as one.
void SA_BudgetScheduler::SetClusterNumber(unsigned long n_clu, unsigned long clu_size)
{
    SA_ClusteringScheduler::SetClusterNumber(n_clu, clu_size);
    // The clusters share the chain of one temperature, as in the other
    // clustering schedules.
    ChainLength = std::max(1ul, ChainLength0 / (n_clu == 0 ? 1 : n_clu));
}

void SA_BudgetScheduler::StartPlan(float start_t, float end_t, double assumed_rate)
{
    SetStartT(start_t);
    BudgetPlan::Start(*this, start_t, end_t, assumed_rate);
}

void SA_BudgetScheduler::FitBeta(double proposals)
{
    BudgetPlan::FitBeta(*this, proposals);
}

void SA_BudgetScheduler::EnterFinalPhase()
{
    BudgetPlan::EnterFinalPhase(*this);
}

// Meaningful with a time limit only. WarmingUp and UpdateTemperature ask for it when timelimit is
// at least 0, GetProgress when it is above 0, since it also divides by the limit.
double SA_BudgetScheduler::EndOfTime() const
{
    return BudgetPlan::EndOfTime(*this);
}

// ---------------------------------------------------------------------------
// Per proposal

int SA_BudgetScheduler::Equilibrium()
{
    return BudgetPlan::Step(*this);
}

void SA_BudgetScheduler::Checkpoint()
{
    BudgetPlan::Checkpoint(*this);
}

void SA_BudgetScheduler::Measure()
{
    BudgetPlan::Measure(*this);
}

void SA_BudgetScheduler::ScheduleEvent()
{
    BudgetPlan::ScheduleEvent(*this);
}

// ---------------------------------------------------------------------------
// Per chain

void SA_BudgetScheduler::UpdateTemperature()
{
    // The temperature has already been lowered proposal by proposal; this
    // closes the chain (statistics, picture file). The rate is measured
    // here as well once a measurement is due by the clock: in a clustered
    // run a proposal costs far more than a sampled move, so the count
    // planned from the sample would be reached late.
    if (timelimit >= 0 && !spent && !final_phase) {
        const double now = budget::ProcessorSeconds();
        const double remaining = EndOfTime() - now;
        // With less than one and a half regular intervals left, waiting for a whole one would
        // leave less than half an interval to react to the new rate. The shorter spacing applies
        // from there on.
        const double spacing = remaining < 1.5 * budget::kMeasureSeconds
                                   ? budget::kFinalMeasureSeconds
                                   : budget::kMeasureSeconds;
        if (now - last_time >= spacing) {
            // The measurement comes first, so that the next event is planned with its result.
            Measure();
            ScheduleEvent();
        }
    }
    SetNewT(T);
    // Copied after SetNewT, so that seen_accepts matches the counter as the end of the chain
    // leaves it.
    seen_accepts = n_accepts;
}

// Once spent is set it stays set here, and the clock is no longer asked. Without a time limit the
// clock is not consulted at all; the run then ends when spent is set by the proposal budget.
int SA_BudgetScheduler::Frozen()
{
    if (!spent && timelimit >= 0 && TimeExceeded()) spent = 1;
    return spent;
}

// ---------------------------------------------------------------------------
// Configuration

// The section's keywords. A refused value is reported and the section read
// on, so that every fault of the section is reported at once; the section
// then fails.
struct SA_BudgetScheduler::ConfigReading {
    SA_BudgetScheduler& self;
    // Set when a nested SA_Scheduler section was read; ReadConfig chooses the warming-up mode
    // itself when it stays false.
    bool base_read = false;
    static const SectionTexts texts;
    static const Keyword<ConfigReading> keywords[];
    // Prints the token as written and not the converted number, so that the user finds the same
    // text in the configuration file.
    static void Refuse(const ConfigEntry& e, const char* rule)
    {
        std::cout << "In SA_BudgetScheduler::ReadConfig: bad value " << e.token << " for "
                  << e.keyword << " specified: " << rule << "!\n";
    }
    // The bound of 1 keeps 0 free as the "not set" value of MaxIter and Samples.
    static bool Count(const ConfigReading&, const ConfigEntry& e) { return e.integer >= 1; }
    static void RefuseCount(const ConfigReading&, const ConfigEntry& e)
    {
        Refuse(e, "a positive count is needed");
    }
    static bool PositiveReal(const ConfigReading&, const ConfigEntry& e)
    {
        return budget::PositiveFinite(e.real);
    }
    static void RefuseTemperature(const ConfigReading&, const ConfigEntry& e)
    {
        Refuse(e, "a positive finite temperature is needed");
    }
    static void RefuseFactor(const ConfigReading&, const ConfigEntry& e)
    {
        Refuse(e, "a positive finite factor is needed");
    }
    // Accepts 0 but not 1. An undefined value (NaN) fails the first comparison and is refused as
    // well.
    static bool Share(const ConfigReading&, const ConfigEntry& e)
    {
        return e.real >= 0.0f && e.real < 1.0f;
    }
};

const SectionTexts SA_BudgetScheduler::ConfigReading::texts = {
    kReader,
    "In SA_BudgetScheduler::ReadConfig: config file section does not begin with {!\n",
    "In SA_BudgetScheduler::ReadConfig: unrecognized keyword "};

// An entry gives the keyword, the type of its value, the check, the handling of a refused value,
// the report and the action that stores it. FailLater lets the reading go on after a refusal,
// whereas a failed nested section ends it at once through SectionStep::Fail.
const Keyword<SA_BudgetScheduler::ConfigReading> SA_BudgetScheduler::ConfigReading::keywords[] = {
    {"SA_Scheduler", ValueType::None, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         // The qualified call reads the base settings into the same object; an unqualified one
         // would come back to this class's ReadConfig.
         if (!r.self.SA_Scheduler::ReadConfig(e.in)) {
             std::cout << "ReadConfing for Scheduler failed!\n";
             return SectionStep::Fail;
         }
         r.base_read = true;
         return SectionStep::Next;
     }},
    {"iterations", ValueType::Long, Count, OnBadValue::FailLater, RefuseCount,
     StoreInteger<&SA_BudgetScheduler::MaxIter>},
    {"samples", ValueType::Long, Count, OnBadValue::FailLater, RefuseCount,
     StoreInteger<&SA_BudgetScheduler::Samples>},
    {"endacceptance", ValueType::Real, Share, OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) {
         Refuse(e, "a probability of at least 0 and below 1 is needed");
     }, StoreReal<&SA_BudgetScheduler::EndAcceptance>},
    {"starttemperature", ValueType::Real, PositiveReal, OnBadValue::FailLater, RefuseTemperature,
     StoreReal<&SA_BudgetScheduler::ConfStartT>},
    {"endtemperature", ValueType::Real, PositiveReal, OnBadValue::FailLater, RefuseTemperature,
     StoreReal<&SA_BudgetScheduler::ConfEndT>},
    {"finalphase", ValueType::Real, Share, OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) {
         Refuse(e, "a share of at least 0 and below 1 is needed");
     }, StoreReal<&SA_BudgetScheduler::FinalPhase>},
    {"reheatafter", ValueType::Real,
     [](const ConfigReading&, const ConfigEntry& e) { return e.real >= 0.0f && std::isfinite(e.real); },
     OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) { Refuse(e, "a factor of at least 0 is needed"); },
     StoreReal<&SA_BudgetScheduler::ReheatAfter>},
    {"holdfactor", ValueType::Real, PositiveReal, OnBadValue::FailLater, RefuseFactor,
     StoreReal<&SA_BudgetScheduler::HoldFactor>},
    {"subchainfactor", ValueType::Real, PositiveReal, OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) {
         Refuse(e, "a positive finite factor is needed");
     }, StoreReal<&SA_BudgetScheduler::subchainfactor>},
    {"ladder", ValueType::Real,
     [](const ConfigReading&, const ConfigEntry& e) { return e.real >= 1.0f && std::isfinite(e.real); },
     OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) {
         Refuse(e, "a finite factor of at least 1 is needed");
     }, StoreReal<&SA_BudgetScheduler::Ladder>},
    {"meetings", ValueType::Long, Count, OnBadValue::FailLater, RefuseCount,
     StoreInteger<&SA_BudgetScheduler::Meetings>},
    {"adoptions", ValueType::Long,
     [](const ConfigReading&, const ConfigEntry& e) { return e.integer >= 0; },
     OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) { Refuse(e, "a count of at least 0 is needed"); },
     StoreInteger<&SA_BudgetScheduler::Adoptions>},
    {"verboselevel", ValueType::Int, nullptr, OnBadValue::FailLater, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.sabudgetoutput.SetOutputLevel(static_cast<int>(e.integer));
         return SectionStep::Next;
     }},
};

std::vector<std::string> SA_BudgetScheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::keywords);
}

// Returns 1 for a usable section and 0 otherwise. The checks across several keywords come after
// the whole section was read, so the order of the keywords does not matter to them.
int SA_BudgetScheduler::ReadConfig(std::istream& config)
{
    ConfigReading reading{*this};
    const SectionEnd end =
        ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::keywords);
    // Without a nested base section the mode follows the defaults.
    if (!reading.base_read) ChooseWarmingUpMode();
    // A section that broke off may lack values, so the checks below would report misleading
    // faults. After mere refusals they still run and add their messages to those already printed.
    if (end != SectionEnd::Closed && end != SectionEnd::Refused) return 0;
    bool refused = end == SectionEnd::Refused;

    // The base section's start temperature serves when the section names
    // none of its own.
    if (ConfStartT < 0.0f && StartT != -1.0f) {
        // The value from the base section has to meet the same rule as starttemperature, because
        // WarmingUp will use it in the same way.
        if (budget::PositiveFinite(StartT)) {
            ConfStartT = StartT;
        } else {
            std::cout << "In SA_BudgetScheduler::ReadConfig: bad value " << StartT
                      << " for initialtemperature specified: a positive finite temperature is "
                         "needed!\n";
            refused = true;
        }
    }
    // Equal temperatures pass. If one of the two is not set it is still negative, and the order is
    // checked in WarmingUp once both are known.
    if (ConfStartT > 0.0f && ConfEndT > 0.0f && ConfStartT < ConfEndT) {
        std::cout << "In SA_BudgetScheduler::ReadConfig: starttemperature " << ConfStartT
                  << " is below endtemperature " << ConfEndT << "!\n";
        refused = true;
    }
    // A negative timelimit means no limit and needs iterations as the budget, whereas 0 is a limit
    // that has already run out and is refused even when iterations are given.
    if (timelimit < 0 && MaxIter == 0) {
        std::cout << "In SA_BudgetScheduler::ReadConfig: no budget specified: give timelimit in "
                     "the SA_Scheduler section or iterations!\n";
        refused = true;
    } else if (timelimit == 0) {
        std::cout << "In SA_BudgetScheduler::ReadConfig: timelimit 0 leaves no time to anneal!\n";
        refused = true;
    }
    return refused ? 0 : 1;
}
