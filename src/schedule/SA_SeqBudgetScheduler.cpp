// Budget-filling schedule of the sequential solver.
#include "SA_SeqBudgetScheduler.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>

#include "MpiJob.h"
#include "schedule/BestRestarts.h"
#include "schedule/BudgetPlan.h"
#include "SA_StateFields.h"
#include "schedule/BudgetSchedule.h"

namespace {

// Ends a run that cannot be made, after its message, with status 1. The
// refusal comes from the instance and the configuration, which every
// process of a job shares: each process ends itself after its own message
// (one that meets it alone ends the job after a while, MpiJob.h).
[[noreturn]] void RefuseRun()
{
    MpiJob::FatalEverywhere(std::cout, "");
}

}  // namespace

// The restarts object is made here and lives as long as the scheduler, so WarmingUp, FinalStep,
// StateFields and Resumed use it without a null test.
SA_SeqBudgetScheduler::SA_SeqBudgetScheduler()
    : SA_Scheduler(),
      sabudgetoutput("SA_SeqBudgetScheduler", "SA_Output.rsc"),
      restarts(std::make_unique<BestRestarts>())
{
    BudgetSchedule::RegisterTrace(*this, sabudgetoutput);
    sabudgetoutput.AddVariable(16, SA_FLOAT, &ReheatAfter);
    sabudgetoutput.SetPreviousOutput(SA_Scheduler::GetSchedulerOutput());
}

// Defined here because deleting through the unique_ptr needs the complete type BestRestarts, which
// this source file includes.
SA_SeqBudgetScheduler::~SA_SeqBudgetScheduler() = default;

void SA_SeqBudgetScheduler::CreateLog(std::ostream& out)
{
    out << "Sched=Budget" << " LoopFct=" << subchainfactor;
    SA_Scheduler::CreateLog(out);
    out << " T(end)=" << EndT << " EndAcc=" << EndAcceptance << " beta=" << FittedBeta
        << " MaxI=" << MaxIter << " TL=" << timelimit << " Final=" << FinalPhase
        << " T(best)=" << BestT << " Rate=" << BudgetPlan::MeanRate(*this);
}

// ---------------------------------------------------------------------------
// Warming-up: the sample of moves and the plan

void SA_SeqBudgetScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b)
{
    // The lower bound of 1 keeps a chain from having length 0, as when the local size or
    // subchainfactor is 0.
    ChainLength = std::max(1ul, CeilCount(P.GetLocalN() * subchainfactor));
    budget::Sample sample;
    double rate = 0.0;
    // Fills sample and rate for the steps below; the count it returns decides whether temperatures
    // can be taken from the sample.
    const unsigned long worse = BudgetSchedule::SampleStart(*this, P, s, b, sample, rate);
    // A negative temperature counts as not configured, and one such value is enough to need the
    // sample. With ConfStartT = 10 and ConfEndT = -1 a sample without a worsening move ends the
    // run; with 10 and 1 the run goes on, since neither value has to be derived.
    const bool need_sample = ConfStartT < 0.0f || ConfEndT < 0.0f;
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
    // start_t and end_t are filled by this call even when it returns false, which is why the
    // message can print them.
    if (!budget::Temperatures(sample, ConfStartT, ConfEndT, EndAcceptance, start_t, end_t)) {
        std::cout << "In SA_SeqBudgetScheduler::WarmingUp: start temperature " << start_t
                  << " is below the end temperature " << end_t << "!" << std::endl;
        RefuseRun();
    }
    // Reached only with an accepted pair of temperatures, since RefuseRun does not return. The
    // rate measured while sampling goes into the plan as the assumed one.
    StartPlan(start_t, end_t, rate);
    restarts->Plan(RestartAfter, P.GetLocalN());
    restarts->Attach(P, s, b);
}

void SA_SeqBudgetScheduler::StartPlan(float start_t, float end_t, double assumed_rate)
{
    BudgetSchedule::StartPlan(*this, start_t, end_t, assumed_rate);
}

void SA_SeqBudgetScheduler::FinalStep(bool new_best)
{
    // The order of the tests matters: Step is called only while restarts are active, and when it
    // returns false the chain's energy and seen_bestE stay untouched.
    if (!restarts->Active() || !restarts->Step(new_best)) return;
    // The restarted state's cost becomes the chain's; a kick that happens
    // to improve on the best makes a new best.
    SetNewE(restarts->Cost());
    // Must follow SetNewE, which compares the restarted cost with BestE and so settles whether
    // this state is a new best.
    if (BestFound()) restarts->KeepAsBest();
    // Taken last, so that a best made by the restart itself already counts as seen.
    seen_bestE = BestE;
}

// The end of a chain is decided by BudgetPlan, while its closing and the end of the run are left
// to BudgetSchedule.
int SA_SeqBudgetScheduler::Equilibrium() { return BudgetPlan::Step(*this); }
void SA_SeqBudgetScheduler::UpdateTemperature() { BudgetSchedule::CloseChain(*this); }
int SA_SeqBudgetScheduler::Frozen() { return BudgetSchedule::Frozen(*this); }

struct SA_SeqBudgetScheduler::ConfigReading : ScheduleContext<SA_SeqBudgetScheduler> {
    static inline const SectionTexts texts = ReaderTexts("SA_SeqBudgetScheduler::ReadConfig");
    static const auto& Keywords()
    {
        using B = BudgetSchedule;
        // Built on the first call and then shared: the schedule's common rows joined with the one
        // row that only this scheduler has.
        static const auto table = JoinRows(
            B::Keywords<ConfigReading>(),
            {StoreRow<ConfigReading, &SA_SeqBudgetScheduler::RestartAfter>(
                "restartafter", ValueType::Real,
                [](const ConfigReading&, const ConfigEntry& e) {
                    // The finite test turns away infinity and NaN. 0 passes, -0.5 does not.
                    return std::isfinite(e.real) && e.real >= 0.0f;
                },
                OnBadValue::FailLater,
                [](const ConfigReading&, const ConfigEntry& e) {
                    B::Refuse<ConfigReading>(e, "a factor of at least 0 is needed");
                })});
        return table;
    }
};

std::vector<std::string> SA_SeqBudgetScheduler::ConfigKeywords()
{
    // Taken from the table that ReadConfig uses, so a row added there appears in this list too.
    return KeywordNames(ConfigReading::Keywords());
}

int SA_SeqBudgetScheduler::ReadConfig(std::istream& config)
{
    return BudgetSchedule::Read<ConfigReading>(config, *this);
}

void SA_SeqBudgetScheduler::StateFields(SA_StateFields& fields)
{
    SA_Scheduler::StateFields(fields);
    BudgetSchedule::StateFields(*this, fields);
    // The configured factor is a member of the scheduler, so it is registered here, apart from the
    // fields that restarts adds for itself.
    fields.Field("RestartAfter", RestartAfter);
    restarts->StateFields(fields);
}

void SA_SeqBudgetScheduler::Resumed(SA_Problem& P, SA_Solution& s, SA_Solution& b)
{
    // Makes the same attachment as the end of WarmingUp, but takes no sample and plans nothing
    // anew.
    restarts->Attach(P, s, b);
}
