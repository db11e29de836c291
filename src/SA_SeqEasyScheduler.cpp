// Geometric cooling schedule of the sequential solver.
#include "SA_SeqEasyScheduler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <string>

#include "ConfigTokens.h"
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

int SA_SeqEasyScheduler::ReadConfig(std::istream& config)
{
    static const char* const reader = "SA_SeqEasyScheduler::ReadConfig";
    bool base_read = false;
    const int closed = ReadConfigSection(
        config, reader,
        "In SA_SeqEasyScheduler::ReadConfig: config file section does not begin with {!\n",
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
                                     tok == "subchainfactor" || tok == "verboselevel";
            if (!takes_value) {
                std::cout << "In SA_SeqEasyScheduler::ReadConfig: unrecognized keyword \"" << tok
                          << "\"" << std::endl;
                return SectionStep::Next;
            }
            std::string value;
            if (!ReadConfigToken(config, value, reader)) return SectionStep::Fail;

            // Real values that are not finite numbers make chains of no end
            // or temperatures of no meaning: the section is refused.
            if (tok == "coolingratio" || tok == "minaccratio" || tok == "subchainfactor") {
                const float v = ConfigTokenToFloat(value);
                if (!std::isfinite(v)) {
                    ReportBadValue(reader, tok.c_str(), v);
                    return SectionStep::Fail;
                }
            }

            if (tok == "coolingratio") {
                const float v = ConfigTokenToFloat(value);
                // Above 1 the temperature grows without bound and the run
                // never ends; 0 or less has no meaning. 1 keeps it constant.
                if (!(v > 0.0f && v <= 1.0f)) {
                    ReportBadValue(reader, "coolingratio", v);
                    return SectionStep::Fail;
                }
                SetCoolingRatio(v);
            } else if (tok == "frozenlimit") {
                const long lim = ConfigTokenToLong(value);
                if (lim < 1) {
                    // A limit of 0 would freeze every run after its first chain.
                    std::cout << "In SA_SeqEasyScheduler::ReadConfig: bad value " << lim
                              << " for frozenlimit specified!\n";
                } else {
                    SetFrozenLimit(static_cast<unsigned long>(lim));
                }
            } else if (tok == "minaccratio") {
                const float v = ConfigTokenToFloat(value);
                MinAccRatio = v;
                if (v < 0.0f || !(v < 1.0f)) {
                    std::cout << "In SA_SeqEasyScheduler::ReadConfig: bad value " << v
                              << " for minaccratio specified!\n";
                    MinAccRatio = -1.0f;
                }
            } else if (tok == "subchainlength") {
                const long length = ConfigTokenToLong(value);
                // A negative length would wrap round to a chain of no end.
                if (length < 0) {
                    std::cout << "In SA_SeqEasyScheduler::ReadConfig: bad value " << length
                              << " for subchainlength specified!\n";
                    return SectionStep::Fail;
                }
                MaxChainLength0 = MaxChainLength = static_cast<unsigned long>(length);
            } else if (tok == "subchainfactor") {
                subchainfactor = ConfigTokenToFloat(value);
            } else {  // "verboselevel"
                saseqeasyoutput.SetOutputLevel(TruncatedLevel(ConfigTokenToDouble(value)));
            }
            return SectionStep::Next;
        });

    // Without a nested base section the mode follows the defaults.
    if (!base_read) ChooseWarmingUpMode();
    return closed;
}
