// Geometric cooling schedule of the parallel solvers.
#include "SA_EasyScheduler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

#include "ConfigTokens.h"
#include "MpiJob.h"
#include "config/KeywordTable.h"
#include "schedule/Geometric.h"

namespace {
const char* const kReader = "SA_EasyScheduler::ReadConfig";

int TruncatedLevel(double v)
{
    if (!(v == v)) return 0;  // NaN
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

SA_EasyScheduler::SA_EasyScheduler()
    : SA_ClusteringScheduler(),
      saeasyoutput("SA_EasyScheduler", "SA_Output.rsc"),
      SubChainReductStr{},
      CoolingRatio(0.9f),
      MinAccRatio(static_cast<float>(LOWER_ACCEPTANCE_RATIO)),
      subchainfactor(1.0f),
      SubChainReduct(1),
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
    std::strcpy(SubChainReductStr, "linear");
    saeasyoutput.EnableLevelNumbers(0);
    saeasyoutput.EnableIdentifier(1);
    saeasyoutput.SetOutputLevel(10);
    saeasyoutput.AddVariable(1, SA_FLOAT, &CoolingRatio);
    saeasyoutput.AddVariable(2, SA_FLOAT, &MinAccRatio);
    saeasyoutput.AddVariable(3, SA_FLOAT, &subchainfactor);
    // The rule number is an int and is traced as one.
    saeasyoutput.AddVariable(4, SA_INT, &SubChainReduct);
    saeasyoutput.AddVariable(5, SA_LONG, &MaxChainLength);
    saeasyoutput.AddVariable(6, SA_LONG, &MaxChainLength0);
    saeasyoutput.AddVariable(7, SA_LONG, &frozen_count);
    saeasyoutput.AddVariable(8, SA_LONG, &frozen_limit);
    saeasyoutput.AddVariable(9, SA_STRING, SubChainReductStr);
    saeasyoutput.SetPreviousOutput(SA_ClusteringScheduler::GetSchedulerOutput());
}

SA_EasyScheduler::~SA_EasyScheduler() = default;

SA_Output* SA_EasyScheduler::GetSchedulerOutput()
{
    return &saeasyoutput;
}

void SA_EasyScheduler::SetCoolingRatio(float r)
{
    CoolingRatio = r;
}

void SA_EasyScheduler::SetFrozenLimit(unsigned long lim)
{
    Geometric::SetFrozenLimit(*this, lim);
}

void SA_EasyScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm)
{
    if (MaxChainLength == 0) {
        MaxChainLength = MaxChainLength0 = CeilCount(P.GetLocalN());
        // The mean of the processes' neighbourhood sizes, so that all
        // clusters divide the same chain length.
        MaxChainLength = MaxChainLength0 = MpiJob::Mean(MaxChainLength, comm);
    }
    Geometric::ApplyChainFactor(*this);
    // Unlike the sequential schedule, "initaccratio" replaces a configured
    // start temperature.
    if (AartsRecommended())
        SetStartT(static_cast<float>(AartsWarmingUp(P, s, b, Geometric::WalkLength(*this), comm)));
}

void SA_EasyScheduler::SetClusterNumber(unsigned long n_clu, unsigned long clu_size)
{
    SA_ClusteringScheduler::SetClusterNumber(n_clu, clu_size);
    // No division by zero clusters: the solver never passes 0, and a
    // square root below 1 would divide by 0 as well.
    const unsigned long n = n_clu == 0 ? 1 : n_clu;
    switch (SubChainReduct) {
    case 1:
        MaxChainLength = MaxChainLength0 / n;
        break;
    case 2: {
        unsigned long root = static_cast<unsigned long>(std::floor(std::sqrt(static_cast<double>(n))));
        MaxChainLength = MaxChainLength0 / (root == 0 ? 1 : root);
        break;
    }
    default:
        MaxChainLength = MaxChainLength0;
        break;
    }
}

int SA_EasyScheduler::Equilibrium()
{
    return Geometric::Equilibrium(*this);
}

void SA_EasyScheduler::Enqueue()
{
    Geometric::Enqueue(*this);
}

void SA_EasyScheduler::UpdateTemperature()
{
    // In a clustered run the masters' mean ratio (collected at the chief,
    // which alone evaluates this rule); elsewhere the own one.
    Geometric::UpdateTemperature(*this, GetMeanAcceptRatio());
}

int SA_EasyScheduler::Frozen()
{
    return Geometric::Frozen(*this);
}

// The section's keywords. Real values that are not finite numbers make
// chains of no end or temperatures of no meaning: the type refuses them.
struct SA_EasyScheduler::ConfigReading {
    SA_EasyScheduler& self;
    bool base_read = false;
    static const SectionTexts texts;
    static const Keyword<ConfigReading> keywords[];
    static SectionStep SetSubChainReduction(ConfigReading& r, const ConfigEntry& e);
};

const SectionTexts SA_EasyScheduler::ConfigReading::texts = {
    kReader, "In SA_EasyScheduler::ReadConfig: config file section does not begin with {!\n",
    "In SA_EasyScheduler::ReadConfig: unrecognized keyword "};

const Keyword<SA_EasyScheduler::ConfigReading> SA_EasyScheduler::ConfigReading::keywords[] = {
    {"SA_Scheduler", ValueType::None, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         if (!r.self.SA_Scheduler::ReadConfig(e.in)) {
             std::cout << "ReadConfing for Scheduler failed!\n";
             return SectionStep::Fail;
         }
         r.base_read = true;
         return SectionStep::Next;
     }},
    // Above 1 the temperature grows without end; 0 or less is meaningless.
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
             std::cout << "In SA_EasyScheduler::ReadConfig: bad value " << e.real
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
     StoreReal<&SA_EasyScheduler::subchainfactor>},
    // Read as a real number, the fraction cut off.
    {"verboselevel", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.saeasyoutput.SetOutputLevel(TruncatedLevel(e.real));
         return SectionStep::Next;
     }},
    {"subchainreduction", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
     SetSubChainReduction},
};

SectionStep SA_EasyScheduler::ConfigReading::SetSubChainReduction(ConfigReading& r,
                                                                  const ConfigEntry& e)
{
    SA_EasyScheduler& s = r.self;
    std::cerr << "DBG: ==================> " << e.token << std::endl;
    if (!OneOf(e.token, {"linear", "sqrt", "none"})) {
        std::strcpy(s.SubChainReductStr, "linear");
        s.SubChainReduct = 1;
        std::cout << "In SA_EasyScheduler::ReadConfig: bad value " << e.token
                  << " for subchainlength specified! Leaving default \"linear\"\n";
        return SectionStep::Fail;
    }
    std::strcpy(s.SubChainReductStr, e.token.c_str());
    s.SubChainReduct = e.token == "linear" ? 1 : e.token == "sqrt" ? 2 : 3;
    return SectionStep::Next;
}

std::vector<std::string> SA_EasyScheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::keywords);
}

int SA_EasyScheduler::ReadConfig(std::istream& config)
{
    ConfigReading reading{*this};
    const SectionEnd end =
        ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::keywords);
    // Without a nested base section the mode follows the defaults.
    if (!reading.base_read) ChooseWarmingUpMode();
    return end == SectionEnd::Closed ? 1 : 0;
}

void SA_EasyScheduler::ShowConfig(std::ostream& out)
{
    out << "SA_EasyScheduler Konfiguration:" << std::endl;
    SA_Scheduler::ShowConfig(out);
    out << "\tcooling factor:       " << CoolingRatio << std::endl
        << "\tstart temperature:    " << StartT << std::endl
        << "\tmax subchain length:  " << MaxChainLength << std::endl
        << "\tMinAcceptRatio:       " << MinAccRatio << std::endl
        << "\tFrozenlimit:          " << frozen_limit << std::endl
        << "\tsubchain shortening:  " << SubChainReductStr[0] << std::endl;
}

void SA_EasyScheduler::CreateLog(std::ostream& out, MPI_Comm comm)
{
    const int rank = MpiJob::Rank(comm);
    if (rank == 0) out << "Sched=Easy";
    SA_ParScheduler::CreateLog(out, comm);
    if (rank != 0) return;
    out << " MinAc=" << MinAccRatio << " FL=" << frozen_limit << " C=" << CoolingRatio
        << " LN=" << MaxChainLength0 << " Short=" << SubChainReductStr[0];
}
