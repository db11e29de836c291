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

int SA_EasyScheduler::ReadConfig(std::istream& config)
{
    bool base_read = false;
    const int closed = ReadConfigSection(
        config, kReader,
        "In SA_EasyScheduler::ReadConfig: config file section does not begin with {!\n",
        [&](const std::string& tok) {
            if (tok == "SA_Scheduler") {
                if (!SA_Scheduler::ReadConfig(config)) {
                    std::cout << "ReadConfing for Scheduler failed!\n";
                    return SectionStep::Fail;
                }
                base_read = true;
                return SectionStep::Next;
            }
            const bool takes_value = tok == "coolingratio" || tok == "frozenlimit" ||
                                     tok == "minaccratio" || tok == "subchainlength" ||
                                     tok == "subchainfactor" || tok == "verboselevel" ||
                                     tok == "subchainreduction";
            if (!takes_value) {
                std::cout << "In SA_EasyScheduler::ReadConfig: unrecognized keyword \"" << tok
                          << "\"" << std::endl;
                return SectionStep::Next;
            }
            std::string value;
            if (!ReadConfigToken(config, value, kReader)) return SectionStep::Fail;

            // Real values that are not finite numbers make chains of no end
            // or temperatures of no meaning: the section is refused.
            if (tok == "coolingratio" || tok == "minaccratio" || tok == "subchainfactor") {
                const float v = ConfigTokenToFloat(value);
                if (!std::isfinite(v)) {
                    ReportBadValue(kReader, tok.c_str(), v);
                    return SectionStep::Fail;
                }
            }

            if (tok == "coolingratio") {
                const float r = ConfigTokenToFloat(value);
                // Above 1 the temperature grows without end; 0 or less (a
                // word that is not a number included) is meaningless.
                if (!(r > 0.0f && r <= 1.0f)) {
                    ReportBadValue(kReader, "coolingratio", r);
                    return SectionStep::Fail;
                }
                SetCoolingRatio(r);
            } else if (tok == "frozenlimit") {
                const long lim = ConfigTokenToLong(value);
                if (lim < 1) {
                    // A limit of 0 would freeze every run after its first chain.
                    std::cout << "In SA_EasyScheduler::ReadConfig: bad value " << lim
                              << " for frozenlimit specified!\n";
                } else {
                    SetFrozenLimit(static_cast<unsigned long>(lim));
                }
            } else if (tok == "minaccratio") {
                const float v = ConfigTokenToFloat(value);
                MinAccRatio = v;
                if (v < 0.0f || !(v < 1.0f)) {
                    std::cout << "In SA_EasyScheduler::ReadConfig: bad value " << v
                              << " for minaccratio specified!\n";
                    MinAccRatio = -1.0f;
                }
            } else if (tok == "subchainlength") {
                const long length = ConfigTokenToLong(value);
                // A negative length would wrap round to a chain of no end.
                if (length < 0) {
                    std::cout << "In SA_EasyScheduler::ReadConfig: bad value " << length
                              << " for subchainlength specified!\n";
                    return SectionStep::Fail;
                }
                MaxChainLength0 = MaxChainLength = static_cast<unsigned long>(length);
            } else if (tok == "subchainfactor") {
                subchainfactor = ConfigTokenToFloat(value);
            } else if (tok == "verboselevel") {
                saeasyoutput.SetOutputLevel(TruncatedLevel(ConfigTokenToDouble(value)));
            } else {  // "subchainreduction"
                std::cerr << "DBG: ==================> " << value << std::endl;
                if (value == "linear" || value == "sqrt" || value == "none") {
                    std::strcpy(SubChainReductStr, value.c_str());
                    SubChainReduct = value == "linear" ? 1 : value == "sqrt" ? 2 : 3;
                } else {
                    std::strcpy(SubChainReductStr, "linear");
                    SubChainReduct = 1;
                    std::cout << "In SA_EasyScheduler::ReadConfig: bad value " << value
                              << " for subchainlength specified! Leaving default \"linear\"\n";
                }
            }
            return SectionStep::Next;
        });
    // Without a nested base section the mode follows the defaults.
    if (!base_read) ChooseWarmingUpMode();
    return closed;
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
