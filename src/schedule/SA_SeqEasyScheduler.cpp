// Geometric cooling schedule of the sequential solver.
#include "SA_SeqEasyScheduler.h"

#include <string>

#include "SA_StateFields.h"
#include "schedule/Geometric.h"

// Cools geometrically by passing the scheduler itself to the functions of Geometric, which work on
// its members. WarmingUp settles the chain length before the start temperature, because the
// warming-up walk takes its length from the scheduler as it then stands. Equilibrium, Enqueue,
// UpdateTemperature and Frozen are thin forwards used after that.
SA_SeqEasyScheduler::SA_SeqEasyScheduler()
    : SA_Scheduler(), saseqeasyoutput("SA_SeqEasyScheduler", "SA_Output.rsc")
{
    Geometric::RegisterTrace(*this, saseqeasyoutput);
    saseqeasyoutput.SetPreviousOutput(SA_Scheduler::GetSchedulerOutput());
}

void SA_SeqEasyScheduler::SetFrozenLimit(unsigned long lim)
{
    Geometric::SetFrozenLimit(*this, lim);
}

void SA_SeqEasyScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b)
{
    // 0 stands for a length not set; the local problem size, rounded up, then replaces it in both
    // members. A length already set is kept.
    if (MaxChainLength == 0) MaxChainLength = MaxChainLength0 = CeilCount(P.GetLocalN());
    // Comes after the default is filled in, so that a default length and a configured one are
    // treated alike.
    Geometric::ApplyChainFactor(*this);
    // A configured start temperature stays, "initaccratio" or not.
    if (StartT < 0.0f)
        SetStartT(static_cast<float>(AartsWarmingUp(P, s, b, Geometric::WalkLength(*this))));
}

int SA_SeqEasyScheduler::Equilibrium() { return Geometric::Equilibrium(*this); }
void SA_SeqEasyScheduler::Enqueue() { Geometric::Enqueue(*this); }

void SA_SeqEasyScheduler::UpdateTemperature()
{
    // The acceptance ratio is read before the call, so the update works with the value from before
    // any change it makes.
    Geometric::UpdateTemperature(*this, GetAcceptRatio());
}

int SA_SeqEasyScheduler::Frozen() { return Geometric::Frozen(*this); }

struct SA_SeqEasyScheduler::ConfigReading : ScheduleContext<SA_SeqEasyScheduler> {
    static inline const SectionTexts texts = ReaderTexts("SA_SeqEasyScheduler::ReadConfig");
    static const auto& Keywords() { return BuiltOnce<Geometric::Keywords<ConfigReading>>(); }
};

std::vector<std::string> SA_SeqEasyScheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::Keywords());
}

int SA_SeqEasyScheduler::ReadConfig(std::istream& config)
{
    // Reports success as 1, and only for a section that was closed.
    return ScheduleReading::Read<ConfigReading>(config, *this) == SectionEnd::Closed ? 1 : 0;
}

void SA_SeqEasyScheduler::StateFields(SA_StateFields& fields)
{
    SA_Scheduler::StateFields(fields);
    Geometric::StateFields(*this, fields);
}
