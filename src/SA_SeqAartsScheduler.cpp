// Adaptive cooling schedule after Aarts for the sequential solver.
#include "SA_SeqAartsScheduler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <string>

#include "ConfigTokens.h"
#include "schedule/Aarts.h"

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

void SA_SeqAartsScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b)
{
    L = L0 = Aarts::LocalChainLength(*this, P);
    Aarts::StartTemperature(*this, P, s,
                            [&](long length) { return AartsWarmingUp(P, s, b, length); });
}

int SA_SeqAartsScheduler::Equilibrium()
{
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

int SA_SeqAartsScheduler::ReadConfig(std::istream& config)
{
    static const char* const reader = "SA_SeqAartsScheduler::ReadConfig";
    bool base_read = false;
    const int closed = ReadConfigSection(
        config, reader,
        "In SA_SeqAartsScheduler::ReadConfig: config file section does not begin with {!\n",
        [&](const std::string& tok) {
            if (tok == "SA_Scheduler") {
                if (!SA_Scheduler::ReadConfig(config)) {
                    std::cout << "ReadConfing for Scheduler failed!\n";
                    return SectionStep::Fail;
                }
                base_read = true;
                return SectionStep::Next;
            }
            const bool takes_value =
                tok == "delta" || tok == "subchainfactor" || tok == "epsilon" || tok == "omega";
            if (!takes_value) {
                std::cout << "In SA_SeqAartsScheduler::ReadConfig: unrecognized keyword \"" << tok
                          << "\"" << std::endl;
                return SectionStep::Next;
            }
            std::string value;
            if (!ReadConfigToken(config, value, reader)) return SectionStep::Fail;
            const float v = ConfigTokenToFloat(value);
            // Values that would keep the run from ever stopping are refused:
            // numbers that are not finite; a delta below 0 (other than -1,
            // which keeps the temperature), which makes the temperature rise
            // or become undefined; an epsilon below 0, which the stop test
            // can never meet.
            const bool bad = !std::isfinite(v) || (tok == "delta" && v < 0.0f && v != -1.0f) ||
                             (tok == "epsilon" && v < 0.0f);
            if (bad) {
                ReportBadValue(reader, tok.c_str(), v);
                return SectionStep::Fail;
            }
            if (tok == "delta")
                delta = v;
            else if (tok == "subchainfactor")
                subchainfactor = v;
            else if (tok == "epsilon")
                epsilon = v;
            else
                omega = v;
            return SectionStep::Next;
        });

    // Without a nested base section the mode follows the defaults.
    if (!base_read) ChooseWarmingUpMode();
    return closed;
}
