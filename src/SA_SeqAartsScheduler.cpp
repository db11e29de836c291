// Adaptive cooling schedule after Aarts for the sequential solver.
#include "SA_SeqAartsScheduler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <string>

#include "ConfigTokens.h"
#include "config/KeywordTable.h"
#include "schedule/Aarts.h"

// The values set here stay in force for keywords the configuration leaves out. L and L0 hold an
// upper bound until WarmingUp computes them. The output object is given the addresses of the
// members, not their values.
SA_SeqAartsScheduler::SA_SeqAartsScheduler()
    : SA_Scheduler(),
      saaartsoutput("SA_SeqAartsScheduler", "SA_Output.rsc"),
      subchainfactor(1.0f),
      delta(0.1f),
      epsilon(static_cast<float>(EPSILON)),
      omega(0.8f),
      L(UPPER_LOOP_BOUND),
      L0(UPPER_LOOP_BOUND),
      n_smooth(10),
      SmoothedMean(0.0f),
      LastSmoothedMean(0.0f),
      LastT(0.0f),
      MeanbyT0(0.0f),
      GlobalBestE(static_cast<float>(SA_INFINITY))
{
    saaartsoutput.EnableLevelNumbers(0);
    saaartsoutput.EnableIdentifier(1);
    saaartsoutput.SetOutputLevel(10);
    saaartsoutput.AddVariable(1, SA_FLOAT, &subchainfactor);
    saaartsoutput.AddVariable(2, SA_FLOAT, &delta);
    saaartsoutput.AddVariable(3, SA_FLOAT, &epsilon);
    saaartsoutput.AddVariable(4, SA_FLOAT, &omega);
    saaartsoutput.AddVariable(5, SA_LONG, &L);
    saaartsoutput.AddVariable(6, SA_LONG, &L0);
    saaartsoutput.AddVariable(7, SA_LONG, &n_smooth);
    saaartsoutput.AddVariable(8, SA_FLOAT, &SmoothedMean);
    saaartsoutput.AddVariable(9, SA_FLOAT, &LastSmoothedMean);
    saaartsoutput.AddVariable(10, SA_FLOAT, &LastT);
    saaartsoutput.AddVariable(11, SA_FLOAT, &MeanbyT0);
    saaartsoutput.AddVariable(12, SA_FLOAT, &GlobalBestE);
    // The base class is named explicitly: an unqualified call would return saaartsoutput and link
    // it to itself.
    saaartsoutput.SetPreviousOutput(SA_Scheduler::GetSchedulerOutput());
}

SA_SeqAartsScheduler::~SA_SeqAartsScheduler() = default;

SA_Output* SA_SeqAartsScheduler::GetSchedulerOutput()
{
    return &saaartsoutput;
}

void SA_SeqAartsScheduler::ShowConfig(std::ostream&)
{
    saaartsoutput.OutputInit();
}

void SA_SeqAartsScheduler::CreateLog(std::ostream& out)
{
    out << "Sched=Aarts" << " LoopFct=" << subchainfactor;
    SA_Scheduler::CreateLog(out);
    out << " d=" << delta << " eps=" << epsilon;
}

// Sets the chain length, then lets the Aarts helper settle the start temperature. The helper gets
// the warming-up walk as a callback and supplies its length; the walk is the base class's
// AartsWarmingUp, which changes s, copies new best solutions to b and may end early at the time
// limit.
void SA_SeqAartsScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b)
{
    L = L0 = Aarts::LocalChainLength(*this, P);
    Aarts::StartTemperature(*this, P, s,
                            [&](long length) { return AartsWarmingUp(P, s, b, length); });
}

int SA_SeqAartsScheduler::Equilibrium()
{
    // The test gets the whole scheduler, so it can work from the chain's counters and statistics;
    // UpdateTemperature and Frozen are handed over the same way.
    return Aarts::Equilibrium(*this);
}

void SA_SeqAartsScheduler::UpdateTemperature()
{
    Aarts::UpdateTemperature(*this);
}

int SA_SeqAartsScheduler::Frozen()
{
    return Aarts::Frozen(*this);
}

// The section's keywords. Values that would keep the run from ever stopping
// are refused: numbers that are not finite (by their type); a delta below 0
// (other than -1, which keeps the temperature), which makes the temperature
// rise or become undefined; an epsilon below 0, which the stop test can
// never meet.
struct SA_SeqAartsScheduler::ConfigReading {
    SA_SeqAartsScheduler& self;
    // Tells ReadConfig whether the nested section has already chosen the warming-up mode.
    bool base_read = false;
    static const SectionTexts texts;
    static const Keyword<ConfigReading> keywords[];
};

const SectionTexts SA_SeqAartsScheduler::ConfigReading::texts = {
    "SA_SeqAartsScheduler::ReadConfig",
    "In SA_SeqAartsScheduler::ReadConfig: config file section does not begin with {!\n",
    "In SA_SeqAartsScheduler::ReadConfig: unrecognized keyword "};

// The comparison of delta with -1 can be exact because -1 has an exact float value: 0.1 and -1
// pass, -0.5 does not.
const Keyword<SA_SeqAartsScheduler::ConfigReading> SA_SeqAartsScheduler::ConfigReading::keywords[] = {
    {"SA_Scheduler", ValueType::None, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         // The base class reads its nested section from the same stream, so this section's reading
         // resumes behind it. The base returns 0 for every end of its section but a closed one.
         if (!r.self.SA_Scheduler::ReadConfig(e.in)) {
             std::cout << "ReadConfing for Scheduler failed!\n";
             return SectionStep::Fail;
         }
         r.base_read = true;
         return SectionStep::Next;
     }},
    {"delta", ValueType::Real,
     [](const ConfigReading&, const ConfigEntry& e) { return e.real >= 0.0f || e.real == -1.0f; },
     OnBadValue::Fail, nullptr, StoreReal<&SA_SeqAartsScheduler::delta>},
    {"subchainfactor", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     StoreReal<&SA_SeqAartsScheduler::subchainfactor>},
    {"epsilon", ValueType::Real,
     [](const ConfigReading&, const ConfigEntry& e) { return e.real >= 0.0f; }, OnBadValue::Fail,
     nullptr, StoreReal<&SA_SeqAartsScheduler::epsilon>},
    {"omega", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     StoreReal<&SA_SeqAartsScheduler::omega>},
};

// Taken from the table that ReadConfig uses, so a keyword added there appears here too.
std::vector<std::string> SA_SeqAartsScheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::keywords);
}

int SA_SeqAartsScheduler::ReadConfig(std::istream& config)
{
    // The reading refers to this scheduler, so accepted values go straight into its members and
    // nothing has to be copied back.
    ConfigReading reading{*this};
    const SectionEnd end =
        ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::keywords);
    // Without a nested base section the mode follows the defaults.
    if (!reading.base_read) ChooseWarmingUpMode();
    return end == SectionEnd::Closed ? 1 : 0;
}
