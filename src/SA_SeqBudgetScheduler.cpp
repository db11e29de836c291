// Budget-filling schedule of the sequential solver.
#include "SA_SeqBudgetScheduler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <mpi.h>
#include <string>
#include <vector>

#include "ConfigTokens.h"
#include "MpiJob.h"
#include "config/KeywordTable.h"
#include "schedule/BudgetPlan.h"

namespace {

using budget::PositiveFinite;
using budget::ProcessorSeconds;

// Ends a run that cannot be made, after its message: with status 1, and in
// a job of several processes for all of them at once.
[[noreturn]] void RefuseRun()
{
    MpiJob::Fatal(std::cout, "");
}

}  // namespace

// The defaults double as marks for "not configured". A negative ConfStartT or ConfEndT makes
// WarmingUp derive that temperature from sampled moves, Samples at 0 selects
// budget::DefaultSamples, and MaxIter at 0 means no iteration budget, which ReadConfig accepts
// only beside a time limit.
SA_SeqBudgetScheduler::SA_SeqBudgetScheduler()
    : SA_Scheduler(),
      sabudgetoutput("SA_SeqBudgetScheduler", "SA_Output.rsc"),
      MaxIter(0),
      Samples(0),
      ConfStartT(-1.0f),
      ConfEndT(-1.0f),
      FinalPhase(0.0f),
      subchainfactor(1.0f),
      EndAcceptance(0.02f),
      ReheatAfter(3.0f),
      ChainLength(1),
      EndT(-1.0f),
      Beta(0.0),
      Td(-1.0),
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
    // The output object gets the addresses of the members, so each type tag has to match the field
    // behind its pointer, and the numbers have to stay distinct.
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
    sabudgetoutput.AddVariable(16, SA_FLOAT, &ReheatAfter);
    // The qualified call fetches the base class's own output object. An unqualified call would
    // return sabudgetoutput and link it to itself.
    sabudgetoutput.SetPreviousOutput(SA_Scheduler::GetSchedulerOutput());
}

SA_SeqBudgetScheduler::~SA_SeqBudgetScheduler() = default;

SA_Output* SA_SeqBudgetScheduler::GetSchedulerOutput()
{
    return &sabudgetoutput;
}

// The stream argument is ignored; the configuration goes out through sabudgetoutput.
void SA_SeqBudgetScheduler::ShowConfig(std::ostream&)
{
    sabudgetoutput.OutputInit();
}

void SA_SeqBudgetScheduler::CreateLog(std::ostream& out)
{
    out << "Sched=Budget" << " LoopFct=" << subchainfactor;
    SA_Scheduler::CreateLog(out);
    // The logged beta is FittedBeta, while the level output registered in the constructor shows
    // Beta.
    out << " T(end)=" << EndT << " EndAcc=" << EndAcceptance << " beta=" << FittedBeta
        << " MaxI=" << MaxIter << " TL=" << timelimit << " Final=" << FinalPhase
        << " T(best)=" << BestT << " Rate=" << BudgetPlan::MeanRate(*this);
}

// ---------------------------------------------------------------------------
// Warming-up: the sample of moves and the plan

void SA_SeqBudgetScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b)
{
    // Works in three steps: sample moves for the proposal rate, derive whichever temperatures the
    // configuration left open, then start the plan with both.
    const float localn = P.GetLocalN();
    // Chain length and reheat run scale with the problem's GetLocalN. With a value of 100 and the
    // default factors 1 and 3 they become 100 and 300. The floor of 1 keeps a tiny product from
    // giving an empty chain.
    ChainLength = std::max(1ul, CeilCount(localn * subchainfactor));
    // A factor of 0 yields 0 here and bypasses the floor of 1, so the value 0 stays distinct from
    // the shortest possible run.
    reheat_run = ReheatAfter > 0.0f ? std::max(1ul, CeilCount(localn * ReheatAfter)) : 0;
    const unsigned long samples = Samples != 0 ? Samples : budget::DefaultSamples(localn);
    // A negative timelimit means no limit. Infinity then lets the sampling calls take a deadline
    // in both cases, without a special case for unlimited runs.
    const double end_of_time =
        timelimit >= 0 ? EndOfTime() : std::numeric_limits<double>::infinity();

    // Every sampled move is undone: the state stays the start solution.
    budget::Sample sample;
    const double t0 = ProcessorSeconds();
    unsigned long worse = budget::SampleMoves(*this, P, s, samples, false, end_of_time, sample);
    // The time is taken before any kept-move walk, so the rate describes undone moves only. 5000
    // moves in 0.01 s give 500000 per second. If the clock did not advance or no move was made,
    // the quotient would be useless or undefined, and kAssumedRate stands in.
    const double dt = ProcessorSeconds() - t0;
    // A sampled move costs about what a rejected proposal costs.
    const double rate = dt > 0.0 && sample.made > 0 ? static_cast<double>(sample.made) / dt
                                                    : budget::kAssumedRate;

    // One missing temperature is enough to need the sample. With both configured, the sampling
    // above still serves to measure the rate, and a sample without worsening moves is then no
    // obstacle.
    const bool need_sample = ConfStartT < 0.0f || ConfEndT < 0.0f;
    if (need_sample && worse == 0) {
        // The start is a local maximum (the identity is one for some
        // instances): the differences are then taken along a random walk
        // from it, every move kept. The annealing starts where the walk
        // ended, which the start temperature would soon reach anyway.
        worse = budget::SampleMoves(*this, P, s, samples, true, end_of_time, sample);
        // The walk has changed s, so the scheduler's current cost must be set again from it before
        // BestFound is asked; otherwise the annealing would start with the cost of the old state.
        // b takes over the state if it counts as a new best.
        SetNewE(P.GetCost(s));
        if (BestFound()) P.Copy(s, b);
    }
    // Here worse holds the result of the walk if one was made, so this is reached only after both
    // ways of sampling failed.
    if (need_sample && worse == 0) {
        std::cout << "In SA_SeqBudgetScheduler::WarmingUp: none of the " << sample.made
                  << " moves sampled from the start solution, nor any of a walk of as many "
                     "moves, worsens the cost, so no temperature can be taken from them; set "
                     "starttemperature and endtemperature!"
                  << std::endl;
        RefuseRun();
    }
    float start_t = 0.0f;
    float end_t = 0.0f;
    // ReadConfig can compare the two temperatures only when both are configured. This catches the
    // mixed case, such as a configured end of 50 against a start of 20 taken from the sample.
    if (!budget::Temperatures(sample, ConfStartT, ConfEndT, EndAcceptance, start_t, end_t)) {
        std::cout << "In SA_SeqBudgetScheduler::WarmingUp: start temperature " << start_t
                  << " is below the end temperature " << end_t << "!" << std::endl;
        // RefuseRun does not return, so StartPlan never receives a start below the end.
        RefuseRun();
    }
    StartPlan(start_t, end_t, rate);
}

void SA_SeqBudgetScheduler::StartPlan(float start_t, float end_t, double assumed_rate)
{
    SetStartT(start_t);
    BudgetPlan::Start(*this, start_t, end_t, assumed_rate);
}

void SA_SeqBudgetScheduler::FitBeta(double proposals)
{
    BudgetPlan::FitBeta(*this, proposals);
}

void SA_SeqBudgetScheduler::EnterFinalPhase()
{
    BudgetPlan::EnterFinalPhase(*this);
}

// ---------------------------------------------------------------------------
// Per proposal

int SA_SeqBudgetScheduler::Equilibrium()
{
    return BudgetPlan::Step(*this);
}

void SA_SeqBudgetScheduler::Checkpoint()
{
    BudgetPlan::Checkpoint(*this);
}

// WarmingUp asks for this only when timelimit is at least 0 and uses infinity otherwise.
double SA_SeqBudgetScheduler::EndOfTime() const
{
    return BudgetPlan::EndOfTime(*this);
}

void SA_SeqBudgetScheduler::Measure()
{
    BudgetPlan::Measure(*this);
}

void SA_SeqBudgetScheduler::ScheduleEvent()
{
    BudgetPlan::ScheduleEvent(*this);
}

// ---------------------------------------------------------------------------
// Per chain

void SA_SeqBudgetScheduler::UpdateTemperature()
{
    // The temperature has already been lowered proposal by proposal; this
    // only closes the chain (statistics, picture file).
    SetNewT(T);
    // Copied after SetNewT has closed the chain, so it holds the acceptance count as it stands
    // when the next chain begins.
    seen_accepts = n_accepts;
}

// Freezing depends on the used-up budget alone, not on acceptance or stagnation. Once spent is
// set, the clock is no longer consulted and later calls keep returning it; without a time limit
// the clock is not consulted at all.
int SA_SeqBudgetScheduler::Frozen()
{
    // The limit is also consulted at every chain end, in case the rate fell
    // so far that a measurement came after the end of the time.
    if (!spent && timelimit >= 0 && TimeExceeded()) spent = 1;
    return spent;
}

// ---------------------------------------------------------------------------
// Configuration

// The section's keywords. A refused value is reported and the section read
// on, so that every fault of the section is reported at once; the section
// then fails.
struct SA_SeqBudgetScheduler::ConfigReading {
    // The handlers in the keyword table write straight into the scheduler through this reference,
    // so values are stored while the section is still being read.
    SA_SeqBudgetScheduler& self;
    // Set once the nested SA_Scheduler section has been read successfully; if it stays false,
    // ReadConfig has to choose the warming-up mode itself.
    bool base_read = false;
    static const SectionTexts texts;
    static const Keyword<ConfigReading> keywords[];
    // Prints the token rather than a converted number, and returns normally so that reading can go
    // on.
    static void Refuse(const ConfigEntry& e, const char* rule)
    {
        std::cout << "In SA_SeqBudgetScheduler::ReadConfig: bad value " << e.token << " for "
                  << e.keyword << " specified: " << rule << "!\n";
    }
    // Refusing 0 keeps it free as the "not given" mark of MaxIter and Samples.
    static bool Count(const ConfigReading&, const ConfigEntry& e) { return e.integer >= 1; }
    static void RefuseCount(const ConfigReading&, const ConfigEntry& e)
    {
        Refuse(e, "a positive count is needed");
    }
    // Since no zero or negative temperature passes, a negative ConfStartT or ConfEndT can only
    // mean that none was given.
    static bool PositiveReal(const ConfigReading&, const ConfigEntry& e)
    {
        return PositiveFinite(e.real);
    }
    static void RefuseTemperature(const ConfigReading&, const ConfigEntry& e)
    {
        Refuse(e, "a positive finite temperature is needed");
    }
    // Serves both endacceptance and finalphase: 0 passes, 1 does not. NaN fails the comparisons
    // and is refused as well.
    static bool Share(const ConfigReading&, const ConfigEntry& e)
    {
        return e.real >= 0.0f && e.real < 1.0f;
    }
};

const SectionTexts SA_SeqBudgetScheduler::ConfigReading::texts = {
    "SA_SeqBudgetScheduler::ReadConfig",
    "In SA_SeqBudgetScheduler::ReadConfig: config file section does not begin with {!\n",
    "In SA_SeqBudgetScheduler::ReadConfig: unrecognized keyword "};

const Keyword<SA_SeqBudgetScheduler::ConfigReading> SA_SeqBudgetScheduler::ConfigReading::keywords[] = {
    {"SA_Scheduler", ValueType::None, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         // The nested section is read from the same stream by the base class. A failure there ends
         // the reading at once, unlike the bad values of the other keywords, which are reported
         // and read past.
         if (!r.self.SA_Scheduler::ReadConfig(e.in)) {
             std::cout << "ReadConfing for Scheduler failed!\n";
             return SectionStep::Fail;
         }
         r.base_read = true;
         return SectionStep::Next;
     }},
    {"iterations", ValueType::Long, Count, OnBadValue::FailLater, RefuseCount,
     StoreInteger<&SA_SeqBudgetScheduler::MaxIter>},
    {"samples", ValueType::Long, Count, OnBadValue::FailLater, RefuseCount,
     StoreInteger<&SA_SeqBudgetScheduler::Samples>},
    {"endacceptance", ValueType::Real, Share, OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) {
         Refuse(e, "a probability of at least 0 and below 1 is needed");
     }, StoreReal<&SA_SeqBudgetScheduler::EndAcceptance>},
    {"starttemperature", ValueType::Real, PositiveReal, OnBadValue::FailLater, RefuseTemperature,
     StoreReal<&SA_SeqBudgetScheduler::ConfStartT>},
    {"endtemperature", ValueType::Real, PositiveReal, OnBadValue::FailLater, RefuseTemperature,
     StoreReal<&SA_SeqBudgetScheduler::ConfEndT>},
    {"finalphase", ValueType::Real, Share, OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) {
         Refuse(e, "a share of at least 0 and below 1 is needed");
     }, StoreReal<&SA_SeqBudgetScheduler::FinalPhase>},
    {"subchainfactor", ValueType::Real, PositiveReal, OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) {
         Refuse(e, "a positive finite factor is needed");
     }, StoreReal<&SA_SeqBudgetScheduler::subchainfactor>},
    {"reheatafter", ValueType::Real,
     [](const ConfigReading&, const ConfigEntry& e) {
         // 0 is allowed and makes reheat_run 0 in WarmingUp. Infinity must be refused because the
         // factor is multiplied into a count there.
         return std::isfinite(e.real) && e.real >= 0.0f;
     },
     OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) {
         Refuse(e, "a factor of at least 0 is needed");
     },
     StoreReal<&SA_SeqBudgetScheduler::ReheatAfter>},
    {"verboselevel", ValueType::Int, nullptr, OnBadValue::FailLater, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.sabudgetoutput.SetOutputLevel(static_cast<int>(e.integer));
         return SectionStep::Next;
     }},
};

std::vector<std::string> SA_SeqBudgetScheduler::ConfigKeywords()
{
    // The names come from the table that drives the parsing, so a keyword added there appears here
    // too.
    return KeywordNames(ConfigReading::keywords);
}

int SA_SeqBudgetScheduler::ReadConfig(std::istream& config)
{
    ConfigReading reading{*this};
    const SectionEnd end =
        ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::keywords);
    // Without a nested base section the mode follows the defaults.
    if (!reading.base_read) ChooseWarmingUpMode();
    // Refused still lets the checks below run, so their messages join those already printed. Any
    // other end but Closed gives up here, as the values may be incomplete.
    if (end != SectionEnd::Closed && end != SectionEnd::Refused) return 0;
    bool refused = end == SectionEnd::Refused;

    // The base section's start temperature serves when the section names
    // none of its own.
    if (ConfStartT < 0.0f && StartT != -1.0f) {
        // StartT at -1 means unset and never gets here; any other value that is not positive and
        // finite, such as 0 or -5, is refused.
        if (!PositiveFinite(StartT)) {
            std::cout << "In SA_SeqBudgetScheduler::ReadConfig: bad value " << StartT
                      << " for initialtemperature specified: a positive finite temperature is "
                         "needed!\n";
            refused = true;
        } else {
            // From here on WarmingUp treats the value like a configured starttemperature and does
            // not sample for it.
            ConfStartT = StartT;
        }
    }
    // Comes after the takeover above, so a start temperature from the base section is compared
    // too. Unset temperatures are skipped, and equal ones are accepted.
    if (ConfStartT > 0.0f && ConfEndT > 0.0f && ConfStartT < ConfEndT) {
        std::cout << "In SA_SeqBudgetScheduler::ReadConfig: starttemperature " << ConfStartT
                  << " is below endtemperature " << ConfEndT << "!\n";
        refused = true;
    }
    // Either budget suffices. A timelimit of exactly 0 is refused below even when iterations are
    // given.
    if (timelimit < 0 && MaxIter == 0) {
        std::cout << "In SA_SeqBudgetScheduler::ReadConfig: no budget specified: give "
                     "timelimit in the SA_Scheduler section or iterations!\n";
        refused = true;
    } else if (timelimit == 0) {
        std::cout << "In SA_SeqBudgetScheduler::ReadConfig: timelimit 0 leaves no time to "
                     "anneal!\n";
        refused = true;
    }
    return refused ? 0 : 1;
}
