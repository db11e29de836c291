// Geometric cooling schedule of the parallel solvers.
#include "SA_EasyScheduler.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

#include "MpiJob.h"
#include "SA_StateFields.h"
#include "schedule/Geometric.h"

// Cools the chains of a clustered run by a geometric rule and shortens them according to the
// number of clusters. The cooling rules are the Geometric functions, which are handed this object;
// the class adds the warm-up over a communicator, the division of the chain length and the
// configuration word that selects it. MaxChainLength0 keeps the undivided length and
// MaxChainLength the divided one, so a length left at 0 has to be filled in by WarmingUp before
// SetClusterNumber divides it.
SA_EasyScheduler::SA_EasyScheduler()
    : SA_ClusteringScheduler(), saeasyoutput("SA_EasyScheduler", "SA_Output.rsc")
{
    Geometric::RegisterTrace(*this, saeasyoutput);
    // The rule number is an int and is traced as one.
    saeasyoutput.AddVariable(4, SA_INT, &SubChainReduct);
    saeasyoutput.AddVariable(9, SA_STRING, SubChainReductStr);
    saeasyoutput.SetPreviousOutput(SA_ClusteringScheduler::GetSchedulerOutput());
}

void SA_EasyScheduler::SetFrozenLimit(unsigned long lim) { Geometric::SetFrozenLimit(*this, lim); }

void SA_EasyScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm)
{
    // 0 stands for no length given; any other value is kept and not averaged over the processes.
    if (MaxChainLength == 0) {
        MaxChainLength = MaxChainLength0 = CeilCount(P.GetLocalN());
        // The mean of the processes' neighbourhood sizes, so that all
        // clusters divide the same chain length.
        MaxChainLength = MaxChainLength0 = MpiJob::Mean(MaxChainLength, comm);
    }
    // Comes after the default length is filled in and before the warm-up walk, whose length is
    // taken from this same object.
    Geometric::ApplyChainFactor(*this);
    // Unlike the sequential schedule, "initaccratio" replaces a configured
    // start temperature.
    if (AartsRecommended())
        SetStartT(static_cast<float>(AartsWarmingUp(P, s, b, Geometric::WalkLength(*this), comm)));
}

// Divides the undivided MaxChainLength0, not the current length, so repeated calls with changing
// cluster numbers do not compound. With a length of 1000 and 8 clusters, rule 1 gives 125, rule 2
// gives 500 and any other rule leaves 1000.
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
        // Rounded down, so the chain is shortened less than by the exact root: 8 clusters divide
        // by 2, 9 by 3.
        unsigned long root = static_cast<unsigned long>(std::floor(std::sqrt(static_cast<double>(n))));
        MaxChainLength = MaxChainLength0 / (root == 0 ? 1 : root);
        break;
    }
    default:
        MaxChainLength = MaxChainLength0;
        break;
    }
}

int SA_EasyScheduler::Equilibrium() { return Geometric::Equilibrium(*this); }
void SA_EasyScheduler::Enqueue() { Geometric::Enqueue(*this); }

void SA_EasyScheduler::UpdateTemperature()
{
    // In a clustered run the masters' mean ratio (collected at the chief,
    // which alone evaluates this rule); elsewhere the own one.
    Geometric::UpdateTemperature(*this, GetMeanAcceptRatio());
}

int SA_EasyScheduler::Frozen() { return Geometric::Frozen(*this); }

struct SA_EasyScheduler::ConfigReading : ScheduleContext<SA_EasyScheduler> {
    static inline const SectionTexts texts = ReaderTexts("SA_EasyScheduler::ReadConfig");
    static const auto& Keywords()
    {
        // Built once, at the first call; ReadConfig and ConfigKeywords both draw on this table, so
        // a row added here is parsed and listed alike.
        static const auto table = JoinRows(
            Geometric::Keywords<ConfigReading>(),
            {{"subchainreduction", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
              SetSubChainReduction}});
        return table;
    }
    static SectionStep SetSubChainReduction(ConfigReading& r, const ConfigEntry& e);
};

SectionStep SA_EasyScheduler::ConfigReading::SetSubChainReduction(ConfigReading& r,
                                                                  const ConfigEntry& e)
{
    SA_EasyScheduler& s = r.self;
    std::cerr << "DBG: ==================> " << e.token << std::endl;
    if (!OneOf(e.token, {"linear", "sqrt", "none"})) {
        // Word and number are set together even on failure, so that they still agree.
        std::strcpy(s.SubChainReductStr, "linear");
        s.SubChainReduct = 1;
        std::cout << "In SA_EasyScheduler::ReadConfig: bad value " << e.token
                  << " for subchainlength specified! Leaving default \"linear\"\n";
        return SectionStep::Fail;
    }
    // Only the three accepted words get here, so at most seven bytes are written, the terminator
    // included.
    std::strcpy(s.SubChainReductStr, e.token.c_str());
    // 3 means "none" and takes the default branch in SetClusterNumber.
    s.SubChainReduct = e.token == "linear" ? 1 : e.token == "sqrt" ? 2 : 3;
    return SectionStep::Next;
}

std::vector<std::string> SA_EasyScheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::Keywords());
}

// Returns 1 only if the section was read through to its close; a bad value or any other ending
// gives 0.
int SA_EasyScheduler::ReadConfig(std::istream& config)
{
    return ScheduleReading::Read<ConfigReading>(config, *this) == SectionEnd::Closed ? 1 : 0;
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
    // The base call stands between the two rank checks: every process makes it, while rank 0 alone
    // writes this class's entries.
    const int rank = MpiJob::Rank(comm);
    if (rank == 0) out << "Sched=Easy";
    SA_ParScheduler::CreateLog(out, comm);
    if (rank != 0) return;
    // LN is the undivided length, and Short the first letter of the rule's word, which differs for
    // all three.
    out << " MinAc=" << MinAccRatio << " FL=" << frozen_limit << " C=" << CoolingRatio
        << " LN=" << MaxChainLength0 << " Short=" << SubChainReductStr[0];
}

void SA_EasyScheduler::StateFields(SA_StateFields& fields)
{
    SA_ClusteringScheduler::StateFields(fields);
    Geometric::StateFields(*this, fields);
    fields.Field("SubChainReduct", SubChainReduct);
}
