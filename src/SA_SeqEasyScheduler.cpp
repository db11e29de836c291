// Geometric cooling schedule of the sequential solver.
#include "SA_SeqEasyScheduler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <string>

#include "ConfigTokens.h"
#include "config/KeywordTable.h"
#include "schedule/Geometric.h"

namespace {
int TruncatedLevel(double v)
{
    if (!(v == v)) return 0;  // NaN
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}
}  // namespace

SA_SeqEasyScheduler::SA_SeqEasyScheduler()
    : SA_Scheduler(),
      saseqeasyoutput("SA_SeqEasyScheduler", "SA_Output.rsc"),
      CoolingRatio(0.9f),
      MinAccRatio(static_cast<float>(LOWER_ACCEPTANCE_RATIO)),
      subchainfactor(1.0f),
      MaxChainLength(0),
      MaxChainLength0(0),
      frozen_count(0),
      frozen_limit(CFROZEN),
      LastSolutions(CFROZEN, 0.0f),
      FrozenSum(0.0f),
      Mean(0.0f),
      pos(0),
      full(0)
{
    saseqeasyoutput.EnableLevelNumbers(0);
    saseqeasyoutput.EnableIdentifier(1);
    saseqeasyoutput.SetOutputLevel(10);
    saseqeasyoutput.AddVariable(1, SA_FLOAT, &CoolingRatio);
    saseqeasyoutput.AddVariable(2, SA_FLOAT, &MinAccRatio);
    saseqeasyoutput.AddVariable(3, SA_FLOAT, &subchainfactor);
    saseqeasyoutput.AddVariable(5, SA_LONG, &MaxChainLength);
    saseqeasyoutput.AddVariable(6, SA_LONG, &MaxChainLength0);
    saseqeasyoutput.AddVariable(7, SA_LONG, &frozen_count);
    saseqeasyoutput.AddVariable(8, SA_LONG, &frozen_limit);
    saseqeasyoutput.SetPreviousOutput(SA_Scheduler::GetSchedulerOutput());
}

SA_SeqEasyScheduler::~SA_SeqEasyScheduler() = default;

SA_Output* SA_SeqEasyScheduler::GetSchedulerOutput()
{
    return &saseqeasyoutput;
}

void SA_SeqEasyScheduler::ShowConfig(std::ostream&) {}

void SA_SeqEasyScheduler::SetCoolingRatio(float r)
{
    CoolingRatio = r;
}

void SA_SeqEasyScheduler::SetFrozenLimit(unsigned long lim)
{
    Geometric::SetFrozenLimit(*this, lim);
}

void SA_SeqEasyScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b)
{
    if (MaxChainLength == 0) MaxChainLength = MaxChainLength0 = CeilCount(P.GetLocalN());
    Geometric::ApplyChainFactor(*this);
    // A configured start temperature stays, "initaccratio" or not.
    if (StartT < 0.0f)
        SetStartT(static_cast<float>(AartsWarmingUp(P, s, b, Geometric::WalkLength(*this))));
}

int SA_SeqEasyScheduler::Equilibrium()
{
    return Geometric::Equilibrium(*this);
}

void SA_SeqEasyScheduler::Enqueue()
{
    Geometric::Enqueue(*this);
}

void SA_SeqEasyScheduler::UpdateTemperature()
{
    Geometric::UpdateTemperature(*this, GetAcceptRatio());
}

int SA_SeqEasyScheduler::Frozen()
{
    return Geometric::Frozen(*this);
}

// The section's keywords. Real values that are not finite numbers make
// chains of no end or temperatures of no meaning: the type refuses them.
struct SA_SeqEasyScheduler::ConfigReading {
    SA_SeqEasyScheduler& self;
    bool base_read = false;
    static const SectionTexts texts;
    static const Keyword<ConfigReading> keywords[];
};

const SectionTexts SA_SeqEasyScheduler::ConfigReading::texts = {
    "SA_SeqEasyScheduler::ReadConfig",
    "In SA_SeqEasyScheduler::ReadConfig: config file section does not begin with {!\n",
    "In SA_SeqEasyScheduler::ReadConfig: unrecognized keyword "};

const Keyword<SA_SeqEasyScheduler::ConfigReading> SA_SeqEasyScheduler::ConfigReading::keywords[] = {
    {"SA_Scheduler", ValueType::None, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         if (!r.self.SA_Scheduler::ReadConfig(e.in)) {
             std::cout << "ReadConfing for Scheduler failed!\n";
             return SectionStep::Fail;
         }
         r.base_read = true;
         return SectionStep::Next;
     }},
    // Above 1 the temperature grows without bound and the run never ends; 0
    // or less has no meaning. 1 keeps it constant.
    {"coolingratio", ValueType::Real,
     [](const ConfigReading&, const ConfigEntry& e) { return e.real > 0.0f && e.real <= 1.0f; },
     OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.SetCoolingRatio(e.real);
         return SectionStep::Next;
     }},
    // A limit of 0 would freeze every run after its first chain: the limit
    // is kept, with a message.
    {"frozenlimit", ValueType::Long,
     [](const ConfigReading&, const ConfigEntry& e) { return e.integer >= 1; }, OnBadValue::Warn,
     nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.SetFrozenLimit(static_cast<unsigned long>(e.integer));
         return SectionStep::Next;
     }},
    // A ratio outside [0, 1) selects the stagnation mode, with a message.
    {"minaccratio", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.MinAccRatio = e.real;
         if (e.real < 0.0f || !(e.real < 1.0f)) {
             std::cout << "In SA_SeqEasyScheduler::ReadConfig: bad value " << e.real
                       << " for minaccratio specified!\n";
             r.self.MinAccRatio = -1.0f;
         }
         return SectionStep::Next;
     }},
    // A negative length would wrap round to a chain of no end.
    {"subchainlength", ValueType::Int,
     [](const ConfigReading&, const ConfigEntry& e) { return e.integer >= 0; }, OnBadValue::Fail,
     nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.MaxChainLength0 = r.self.MaxChainLength = static_cast<unsigned long>(e.integer);
         return SectionStep::Next;
     }},
    {"subchainfactor", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     StoreReal<&SA_SeqEasyScheduler::subchainfactor>},
    // Read as a real number, the fraction cut off.
    {"verboselevel", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.saseqeasyoutput.SetOutputLevel(TruncatedLevel(e.real));
         return SectionStep::Next;
     }},
};

std::vector<std::string> SA_SeqEasyScheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::keywords);
}

int SA_SeqEasyScheduler::ReadConfig(std::istream& config)
{
    ConfigReading reading{*this};
    const SectionEnd end =
        ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::keywords);
    // Without a nested base section the mode follows the defaults.
    if (!reading.base_read) ChooseWarmingUpMode();
    return end == SectionEnd::Closed ? 1 : 0;
}
