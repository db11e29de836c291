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
#include "schedule/Budget.h"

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
      seen_accepts(0)
{
    sabudgetoutput.EnableLevelNumbers(0);
    sabudgetoutput.EnableIdentifier(1);
    sabudgetoutput.SetOutputLevel(10);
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
    sabudgetoutput.SetPreviousOutput(SA_Scheduler::GetSchedulerOutput());
}

SA_SeqBudgetScheduler::~SA_SeqBudgetScheduler() = default;

SA_Output* SA_SeqBudgetScheduler::GetSchedulerOutput()
{
    return &sabudgetoutput;
}

void SA_SeqBudgetScheduler::ShowConfig(std::ostream&)
{
    sabudgetoutput.OutputInit();
}

void SA_SeqBudgetScheduler::CreateLog(std::ostream& out)
{
    out << "Sched=Budget" << " LoopFct=" << subchainfactor;
    SA_Scheduler::CreateLog(out);
    out << " T(end)=" << EndT << " EndAcc=" << EndAcceptance << " beta=" << Beta
        << " MaxI=" << MaxIter << " TL=" << timelimit << " Final=" << FinalPhase
        << " T(best)=" << BestT << " Rate=" << Rate;
}

// ---------------------------------------------------------------------------
// Warming-up: the sample of moves and the plan

void SA_SeqBudgetScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b)
{
    const float localn = P.GetLocalN();
    ChainLength = std::max(1ul, CeilCount(localn * subchainfactor));
    reheat_run = ReheatAfter > 0.0f ? std::max(1ul, CeilCount(localn * ReheatAfter)) : 0;
    const unsigned long samples = Samples != 0 ? Samples : budget::DefaultSamples(localn);
    const double end_of_time =
        timelimit >= 0 ? EndOfTime() : std::numeric_limits<double>::infinity();

    // Every sampled move is undone: the state stays the start solution.
    budget::Sample sample;
    const double t0 = ProcessorSeconds();
    unsigned long worse = budget::SampleMoves(*this, P, s, samples, false, end_of_time, sample);
    const double dt = ProcessorSeconds() - t0;
    // A sampled move costs about what a rejected proposal costs.
    const double rate = dt > 0.0 && sample.made > 0 ? static_cast<double>(sample.made) / dt
                                                    : budget::kAssumedRate;

    const bool need_sample = ConfStartT < 0.0f || ConfEndT < 0.0f;
    if (need_sample && worse == 0) {
        // The start is a local maximum (the identity is one for some
        // instances): the differences are then taken along a random walk
        // from it, every move kept. The annealing starts where the walk
        // ended, which the start temperature would soon reach anyway.
        worse = budget::SampleMoves(*this, P, s, samples, true, end_of_time, sample);
        SetNewE(P.GetCost(s));
        if (BestFound()) P.Copy(s, b);
    }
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
    if (!budget::Temperatures(sample, ConfStartT, ConfEndT, EndAcceptance, start_t, end_t)) {
        std::cout << "In SA_SeqBudgetScheduler::WarmingUp: start temperature " << start_t
                  << " is below the end temperature " << end_t << "!" << std::endl;
        RefuseRun();
    }
    StartPlan(start_t, end_t, rate);
}

void SA_SeqBudgetScheduler::StartPlan(float start_t, float end_t, double assumed_rate)
{
    SetStartT(start_t);
    Td = start_t;
    EndT = end_t;
    BestT = start_t;
    seen_bestE = BestE;
    rejected_run = 0;
    seen_accepts = n_accepts;
    final_phase = 0;
    spent = 0;
    n_prop = 0;
    n_measure = 0;
    Rate = PositiveFinite(assumed_rate) ? assumed_rate : budget::kAssumedRate;
    last_prop = 0;
    last_time = ProcessorSeconds();

    if (timelimit >= 0) {
        // Planned from the assumed rate; the first measurement corrects it.
        Measure();
    } else {
        // A pure proposal budget: the plan is fixed now and needs no clock.
        cool_end = budget::CoolingEnd(MaxIter, FinalPhase);
        FitBeta(static_cast<double>(cool_end));
    }
    ScheduleEvent();
}

void SA_SeqBudgetScheduler::FitBeta(double proposals)
{
    if (!budget::FitBeta(Td, EndT, proposals, Beta)) {
        // No step left (or nothing left to cool): the end temperature now.
        Td = EndT;
        T = EndT;
    }
}

void SA_SeqBudgetScheduler::EnterFinalPhase()
{
    final_phase = 1;
    Td = BestT;
    T = BestT;
}

// ---------------------------------------------------------------------------
// Per proposal

int SA_SeqBudgetScheduler::Equilibrium()
{
    ++n_prop;
    // The temperature at which the proposal just recorded was judged.
    if (BestE != seen_bestE) {
        seen_bestE = BestE;
        BestT = T;
    }
    if (!final_phase) {
        if (budget::RejectedInARow(n_accepts, seen_accepts, rejected_run, reheat_run)) {
            // The chain has frozen before the end of the plan: the rest of
            // the budget goes to the temperature of the best state.
            EnterFinalPhase();
        } else {
            Td = budget::Cool(Td, Beta, EndT);
            T = static_cast<float>(Td);
        }
    }
    if (n_prop >= next_event) Checkpoint();
    return (spent || n_iter >= ChainLength) ? 1 : 0;
}

void SA_SeqBudgetScheduler::Checkpoint()
{
    if (MaxIter != 0 && n_prop >= MaxIter) {
        spent = 1;
        return;
    }
    if (timelimit >= 0) {
        if (TimeExceeded()) {
            spent = 1;
            return;
        }
        Measure();
    } else if (!final_phase && n_prop >= cool_end) {
        EnterFinalPhase();
    }
    ScheduleEvent();
}

double SA_SeqBudgetScheduler::EndOfTime() const
{
    return static_cast<double>(starttime) / static_cast<double>(CLOCKS_PER_SEC) +
           static_cast<double>(timelimit);
}

bool SA_SeqBudgetScheduler::TimeIsUp() const
{
    return ProcessorSeconds() >= EndOfTime();
}

void SA_SeqBudgetScheduler::Measure()
{
    const double now = ProcessorSeconds();
    if (n_prop > last_prop && now > last_time)
        Rate = static_cast<double>(n_prop - last_prop) / (now - last_time);
    last_time = now;
    last_prop = n_prop;
    ++n_measure;

    const double remaining = std::max(0.0, EndOfTime() - now);
    double left = Rate * remaining;
    if (MaxIter != 0) left = std::min(left, static_cast<double>(MaxIter - n_prop));

    if (!final_phase) {
        // The final phase takes its share of all proposals of the run as
        // now foreseen; the cooling gets the rest.
        const double cool_left =
            budget::CoolingProposals(static_cast<double>(n_prop), left, FinalPhase);
        if (FinalPhase > 0.0f && cool_left < 1.0)
            EnterFinalPhase();
        else
            FitBeta(cool_left);
    }

    // Near the end of the time the measurements come often, so that the run
    // ends close to the limit and at the end temperature.
    // A limit already reached is seen at the next proposal.
    next_measure = n_prop + budget::ProposalsToNextMeasure(Rate, remaining);
}

void SA_SeqBudgetScheduler::ScheduleEvent()
{
    unsigned long next;
    if (timelimit >= 0)
        next = next_measure;
    else
        next = final_phase ? MaxIter : cool_end;
    if (MaxIter != 0) next = std::min(next, MaxIter);
    next_event = std::max(next, n_prop + 1);
}

// ---------------------------------------------------------------------------
// Per chain

void SA_SeqBudgetScheduler::UpdateTemperature()
{
    // The temperature has already been lowered proposal by proposal; this
    // only closes the chain (statistics, picture file).
    SetNewT(T);
    seen_accepts = n_accepts;
}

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
    SA_SeqBudgetScheduler& self;
    bool base_read = false;
    static const SectionTexts texts;
    static const Keyword<ConfigReading> keywords[];
    static void Refuse(const ConfigEntry& e, const char* rule)
    {
        std::cout << "In SA_SeqBudgetScheduler::ReadConfig: bad value " << e.token << " for " << e.keyword
                  << " specified: " << rule << "!\n";
    }
    static bool Count(const ConfigReading&, const ConfigEntry& e) { return e.integer >= 1; }
    static void RefuseCount(const ConfigReading&, const ConfigEntry& e)
    {
        Refuse(e, "a positive count is needed");
    }
    static bool PositiveReal(const ConfigReading&, const ConfigEntry& e)
    {
        return PositiveFinite(e.real);
    }
    static void RefuseTemperature(const ConfigReading&, const ConfigEntry& e)
    {
        Refuse(e, "a positive finite temperature is needed");
    }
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
         if (!r.self.SA_Scheduler::ReadConfig(e.in)) {
             std::cout << "ReadConfing for Scheduler failed!\n";
             return SectionStep::Fail;
         }
         r.base_read = true;
         return SectionStep::Next;
     }},
    {"iterations", ValueType::Long, Count, OnBadValue::FailLater, RefuseCount,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.MaxIter = static_cast<unsigned long>(e.integer);
         return SectionStep::Next;
     }},
    {"samples", ValueType::Long, Count, OnBadValue::FailLater, RefuseCount,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.Samples = static_cast<unsigned long>(e.integer);
         return SectionStep::Next;
     }},
    {"endacceptance", ValueType::Real, Share, OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) {
         Refuse(e, "a probability of at least 0 and below 1 is needed");
     },
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.EndAcceptance = e.real;
         return SectionStep::Next;
     }},
    {"starttemperature", ValueType::Real, PositiveReal, OnBadValue::FailLater, RefuseTemperature,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.ConfStartT = e.real;
         return SectionStep::Next;
     }},
    {"endtemperature", ValueType::Real, PositiveReal, OnBadValue::FailLater, RefuseTemperature,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.ConfEndT = e.real;
         return SectionStep::Next;
     }},
    {"finalphase", ValueType::Real, Share, OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) {
         Refuse(e, "a share of at least 0 and below 1 is needed");
     },
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.FinalPhase = e.real;
         return SectionStep::Next;
     }},
    {"subchainfactor", ValueType::Real, PositiveReal, OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) {
         Refuse(e, "a positive finite factor is needed");
     },
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.subchainfactor = e.real;
         return SectionStep::Next;
     }},
    {"reheatafter", ValueType::Real,
     [](const ConfigReading&, const ConfigEntry& e) {
         return std::isfinite(e.real) && e.real >= 0.0f;
     },
     OnBadValue::FailLater,
     [](const ConfigReading&, const ConfigEntry& e) {
         Refuse(e, "a factor of at least 0 is needed");
     },
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.ReheatAfter = e.real;
         return SectionStep::Next;
     }},
    {"verboselevel", ValueType::Int, nullptr, OnBadValue::FailLater, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.sabudgetoutput.SetOutputLevel(static_cast<int>(e.integer));
         return SectionStep::Next;
     }},
};

std::vector<std::string> SA_SeqBudgetScheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::keywords);
}

int SA_SeqBudgetScheduler::ReadConfig(std::istream& config)
{
    ConfigReading reading{*this};
    const SectionEnd end =
        ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::keywords);
    // Without a nested base section the mode follows the defaults.
    if (!reading.base_read) ChooseWarmingUpMode();
    if (end != SectionEnd::Closed && end != SectionEnd::Refused) return 0;
    bool refused = end == SectionEnd::Refused;

    // The base section's start temperature serves when the section names
    // none of its own.
    if (ConfStartT < 0.0f && StartT != -1.0f) {
        if (!PositiveFinite(StartT)) {
            std::cout << "In SA_SeqBudgetScheduler::ReadConfig: bad value " << StartT
                      << " for initialtemperature specified: a positive finite temperature is "
                         "needed!\n";
            refused = true;
        } else {
            ConfStartT = StartT;
        }
    }
    if (ConfStartT > 0.0f && ConfEndT > 0.0f && ConfStartT < ConfEndT) {
        std::cout << "In SA_SeqBudgetScheduler::ReadConfig: starttemperature " << ConfStartT
                  << " is below endtemperature " << ConfEndT << "!\n";
        refused = true;
    }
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
