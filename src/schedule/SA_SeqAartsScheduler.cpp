// Adaptive cooling schedule after Aarts for the sequential solver.
#include "SA_SeqAartsScheduler.h"

#include <string>

#include "SA_StateFields.h"
#include "schedule/Aarts.h"

// Runs Aarts' adaptive cooling by handing the scheduler itself to the functions of Aarts, so that
// the state lives in this object and the rules of the schedule live there. WarmingUp comes first,
// since it fixes the chain length and the start temperature; Equilibrium, UpdateTemperature and
// Frozen then work on the same members. One keyword table serves both the reading of the section
// and the listing of its keywords.
SA_SeqAartsScheduler::SA_SeqAartsScheduler()
    : SA_Scheduler(), saaartsoutput("SA_SeqAartsScheduler", "SA_Output.rsc")
{
    Aarts::RegisterTrace(*this, saaartsoutput);
    saaartsoutput.SetPreviousOutput(SA_Scheduler::GetSchedulerOutput());
}

void SA_SeqAartsScheduler::CreateLog(std::ostream& out)
{
    out << "Sched=Aarts" << " LoopFct=" << subchainfactor;
    SA_Scheduler::CreateLog(out);
    out << " d=" << delta << " eps=" << epsilon;
}

void SA_SeqAartsScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b)
{
    // The length goes into both L and L0, so the two are equal when the first chain starts.
    L = L0 = Aarts::LocalChainLength(*this, P);
    Aarts::StartTemperature(*this, P, s,
                            [&](long length) { return AartsWarmingUp(P, s, b, length); });
}

int SA_SeqAartsScheduler::Equilibrium() { return Aarts::Equilibrium(*this); }
void SA_SeqAartsScheduler::UpdateTemperature() { Aarts::UpdateTemperature(*this); }
int SA_SeqAartsScheduler::Frozen() { return Aarts::Frozen(*this); }

struct SA_SeqAartsScheduler::ConfigReading : ScheduleContext<SA_SeqAartsScheduler> {
    static inline const SectionTexts texts = ReaderTexts("SA_SeqAartsScheduler::ReadConfig");
    static const auto& Keywords() { return BuiltOnce<Aarts::Keywords<ConfigReading>>(); }
};

std::vector<std::string> SA_SeqAartsScheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::Keywords());
}

int SA_SeqAartsScheduler::ReadConfig(std::istream& config)
{
    // Only a section that ends as Closed gives 1; any other end gives 0.
    return ScheduleReading::Read<ConfigReading>(config, *this) == SectionEnd::Closed ? 1 : 0;
}

void SA_SeqAartsScheduler::StateFields(SA_StateFields& fields)
{
    SA_Scheduler::StateFields(fields);
    Aarts::StateFields(*this, fields);
}
