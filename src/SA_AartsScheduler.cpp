// Adaptive cooling schedule after Aarts for the clustering solver.
#include "SA_AartsScheduler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <string>

#include "ConfigTokens.h"
#include "MpiJob.h"
#include "config/KeywordTable.h"
#include "schedule/Aarts.h"

namespace {

const char* const kReader = "SA_AartsScheduler::ReadConfig";

}  // namespace

SA_AartsScheduler::SA_AartsScheduler()
    : SA_ClusteringScheduler(),
      saaartsoutput("SA_AartsScheduler", "SA_Output.rsc"),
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
    saaartsoutput.SetPreviousOutput(SA_ClusteringScheduler::GetSchedulerOutput());
}

SA_AartsScheduler::~SA_AartsScheduler() = default;

SA_Output* SA_AartsScheduler::GetSchedulerOutput()
{
    return &saaartsoutput;
}

void SA_AartsScheduler::ShowConfig(std::ostream&)
{
    saaartsoutput.OutputInit();
}

void SA_AartsScheduler::CreateLog(std::ostream& out, MPI_Comm comm)
{
    // Without MPI (a scheduler used outside a parallel job) this process
    // is the only one and writes the whole fragment.
    const int rank = MpiJob::Rank(comm);
    if (rank == 0) out << "Sched=Aarts" << " LoopFct=" << subchainfactor;
    SA_ParScheduler::CreateLog(out, comm);
    if (rank != 0) return;
    out << " d=" << delta << " eps=" << epsilon;
}

void SA_AartsScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm)
{
    L = L0 = Aarts::LocalChainLength(*this, P);
    // The mean of the processes' chain lengths, so that all clusters divide
    // the same length.
    L = L0 = MpiJob::Mean(L, comm);
    // In a clustered run the chief's walk alone gives the means that count.
    Aarts::StartTemperature(*this, P, s,
                            [&](long length) { return AartsWarmingUp(P, s, b, length, comm); });
}

void SA_AartsScheduler::SetClusterNumber(unsigned long n_clu, unsigned long clu_size)
{
    SA_ClusteringScheduler::SetClusterNumber(n_clu, clu_size);
    // The solver never passes 0 clusters; no division by 0 either way.
    L = L0 / (n_clu == 0 ? 1 : n_clu);
}

int SA_AartsScheduler::Equilibrium()
{
    return Aarts::Equilibrium(*this);
}

void SA_AartsScheduler::UpdateTemperature()
{
    // In a clustered run the chief's statistics cover the chains of all
    // masters of the level (collected just before).
    Aarts::UpdateTemperature(*this);
}

int SA_AartsScheduler::Frozen()
{
    return Aarts::Frozen(*this);
}

// The section's keywords. Values that would keep the run from ever stopping
// are refused: numbers that are not finite (by their type); a delta below 0
// (other than -1, which keeps the temperature), which makes the temperature
// rise or become undefined; an epsilon below 0, which the stop test can
// never meet.
struct SA_AartsScheduler::ConfigReading {
    SA_AartsScheduler& self;
    bool base_read = false;
    static const SectionTexts texts;
    static const Keyword<ConfigReading> keywords[];
};

const SectionTexts SA_AartsScheduler::ConfigReading::texts = {
    kReader, "In SA_AartsScheduler::ReadConfig: config file section does not begin with {!\n",
    "In SA_AartsScheduler::ReadConfig: unrecognized keyword "};

const Keyword<SA_AartsScheduler::ConfigReading> SA_AartsScheduler::ConfigReading::keywords[] = {
    {"SA_Scheduler", ValueType::None, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         if (!r.self.SA_Scheduler::ReadConfig(e.in)) {
             std::cout << "ReadConfing for Scheduler failed!\n";
             return SectionStep::Fail;
         }
         r.base_read = true;
         return SectionStep::Next;
     }},
    {"delta", ValueType::Real,
     [](const ConfigReading&, const ConfigEntry& e) { return e.real >= 0.0f || e.real == -1.0f; },
     OnBadValue::Fail, nullptr, StoreReal<&SA_AartsScheduler::delta>},
    {"subchainfactor", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     StoreReal<&SA_AartsScheduler::subchainfactor>},
    {"epsilon", ValueType::Real,
     [](const ConfigReading&, const ConfigEntry& e) { return e.real >= 0.0f; }, OnBadValue::Fail,
     nullptr, StoreReal<&SA_AartsScheduler::epsilon>},
    {"omega", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     StoreReal<&SA_AartsScheduler::omega>},
    {"initialtemperature", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.SetStartT(e.real);
         return SectionStep::Next;
     }},
};

std::vector<std::string> SA_AartsScheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::keywords);
}

int SA_AartsScheduler::ReadConfig(std::istream& config)
{
    ConfigReading reading{*this};
    const SectionEnd end =
        ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::keywords);
    // Without a nested base section the mode follows what was read.
    if (!reading.base_read) ChooseWarmingUpMode();
    return end == SectionEnd::Closed ? 1 : 0;
}
