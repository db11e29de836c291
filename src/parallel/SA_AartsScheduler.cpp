// Adaptive cooling schedule after Aarts for the clustering solver.
#include "SA_AartsScheduler.h"

#include <string>

#include "MpiJob.h"
#include "SA_StateFields.h"
#include "schedule/Aarts.h"

SA_AartsScheduler::SA_AartsScheduler()
    : SA_ClusteringScheduler(), saaartsoutput("SA_AartsScheduler", "SA_Output.rsc")
{
    Aarts::RegisterTrace(*this, saaartsoutput);
    saaartsoutput.SetPreviousOutput(SA_ClusteringScheduler::GetSchedulerOutput());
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

int SA_AartsScheduler::Equilibrium() { return Aarts::Equilibrium(*this); }

void SA_AartsScheduler::UpdateTemperature()
{
    // In a clustered run the chief's statistics cover the chains of all
    // masters of the level (collected just before).
    Aarts::UpdateTemperature(*this);
}

int SA_AartsScheduler::Frozen() { return Aarts::Frozen(*this); }

struct SA_AartsScheduler::ConfigReading : ScheduleContext<SA_AartsScheduler> {
    static inline const SectionTexts texts = ReaderTexts("SA_AartsScheduler::ReadConfig");
    static const auto& Keywords()
    {
        static const auto table =
            JoinRows(Aarts::Keywords<ConfigReading>(),
                     {{"initialtemperature", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
                       [](ConfigReading& r, const ConfigEntry& e) {
                           r.self.SetStartT(e.real);
                           return SectionStep::Next;
                       }}});
        return table;
    }
};

std::vector<std::string> SA_AartsScheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::Keywords());
}

// Without a nested base section the mode follows what was read.
int SA_AartsScheduler::ReadConfig(std::istream& config)
{
    return ScheduleReading::Read<ConfigReading>(config, *this) == SectionEnd::Closed ? 1 : 0;
}

void SA_AartsScheduler::StateFields(SA_StateFields& fields)
{
    SA_ClusteringScheduler::StateFields(fields);
    Aarts::StateFields(*this, fields);
}
