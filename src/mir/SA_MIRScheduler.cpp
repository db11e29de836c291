// The schedule of the multiple-independent-runs solver: a geometric
// temperature law fitted into a prescribed number of moves per run.
#include "SA_MIRScheduler.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>

#include "ConfigTokens.h"
#include "MpiJob.h"
#include "config/KeywordTable.h"
#include "constants.h"

namespace {

// The lowest temperature of a run. Written so that NaN fails the test and
// is replaced too; infinities become the largest float, so that a
// temperature is always a finite positive number.
float TemperatureFloor(double t)
{
    if (!(t >= 0.01)) return 0.01f;
    if (t > static_cast<double>(FLT_MAX)) return FLT_MAX;
    return static_cast<float>(t);
}

// Messages meant once per job: the process of rank 0, or a process
// without a rank.
bool PrintsForJob() { return myrank <= 0; }

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

SA_MIRScheduler::SA_MIRScheduler()
    : SA_ParScheduler(),
      samiroutput("SA_MIRScheduler", "SA_Output.rsc"),
      initialT(0.0f),
      endT(0.0f),
      Alpha_user(0.9f),
      Betta(1.0f),
      Ts(0.0f),
      Tf(0.01f),
      Tsteps(0.0f),
      rlakt(0.0f),
      Alpha(0.9f),
      Run_Betta(1.0f),
      DesiredRunLength(0),
      IterationNumber(0),
      dEmax(0.0f),
      dEmin(static_cast<float>(SA_INFINITY)),
      Treset(0.0f),
      Tbest(0.0f),
      Temperature_Reset(0.0f),
      time_reset(0.0),
      time_accept(0.0)
{
    samiroutput.EnableLevelNumbers(0);
    samiroutput.EnableIdentifier(1);
    samiroutput.SetOutputLevel(10);
    samiroutput.AddVariable(1, SA_FLOAT, &initialT);
    samiroutput.AddVariable(2, SA_FLOAT, &endT);
    samiroutput.AddVariable(3, SA_FLOAT, &Alpha_user);
    samiroutput.AddVariable(4, SA_FLOAT, &Betta);
    samiroutput.AddVariable(5, SA_FLOAT, &Ts);
    samiroutput.AddVariable(6, SA_FLOAT, &Tf);
    samiroutput.AddVariable(7, SA_FLOAT, &Tsteps);
    samiroutput.AddVariable(8, SA_FLOAT, &Alpha);
    samiroutput.AddVariable(9, SA_FLOAT, &Run_Betta);
    samiroutput.AddVariable(10, SA_FLOAT, &rlakt);
    samiroutput.AddVariable(11, SA_LONG, &DesiredRunLength);
    samiroutput.AddVariable(12, SA_LONG, &IterationNumber);
    samiroutput.AddVariable(13, SA_FLOAT, &dEmax);
    samiroutput.AddVariable(14, SA_FLOAT, &dEmin);
    samiroutput.AddVariable(15, SA_FLOAT, &Treset);
    samiroutput.AddVariable(16, SA_FLOAT, &Tbest);
    samiroutput.AddVariable(17, SA_FLOAT, &Temperature_Reset);
    samiroutput.AddVariable(18, SA_DOUBLE, &time_reset);
    samiroutput.AddVariable(19, SA_DOUBLE, &time_accept);
    samiroutput.SetPreviousOutput(SA_ParScheduler::GetSchedulerOutput());
}

SA_MIRScheduler::~SA_MIRScheduler() = default;

SA_Output* SA_MIRScheduler::GetSchedulerOutput()
{
    return &samiroutput;
}

// ---------------------------------------------------------------------------
// The course of a run

int SA_MIRScheduler::Accept(float new_cost)
{
    ++IterationNumber;
    return SA_ParScheduler::Accept(new_cost);
}

int SA_MIRScheduler::Equilibrium()
{
    // A fractional level length acts as its next integer.
    if (static_cast<double>(n_iter) >= static_cast<double>(rlakt)) return 1;
    return SA_MIRScheduler::Frozen();
}

void SA_MIRScheduler::UpdateTemperature()
{
    SetNewT(T * Alpha);
    rlakt *= Run_Betta;
}

int SA_MIRScheduler::Frozen()
{
    if (total_iter >= DesiredRunLength) return 1;
    return TimeExceeded();
}

void SA_MIRScheduler::SetDesiredRunLength(unsigned long rl)
{
    if (rl == 0) rl = 1;
    DesiredRunLength = rl;
    UpdateTsTf();
    SetStartT(Ts);

    const double ts = Ts;
    const double tf = Tf;
    const double au = Alpha_user;
    const double len = static_cast<double>(rl);
    double steps;
    if (au > 0.0 && au < 1.0)
        steps = std::log(tf / ts) / std::log(au) + 1.0;
    else
        steps = std::fabs(ts - tf) + 1.0;
    Tsteps = static_cast<float>(steps);

    const double betta = Betta;
    if (steps > len) {
        // More levels than moves: one move per level, cooling faster so
        // that the last move is still made at Tf.
        Alpha = static_cast<float>(std::pow(au, (steps - 1.0) / len));
        rlakt = 1.0f;
        Run_Betta = 1.0f;
    } else {
        // Enough moves for every level at the configured factor. An earlier
        // shorter run may have left a faster factor behind: the levels
        // computed here are those of Alpha_user, so it is used again.
        Alpha = Alpha_user;
        const double geometric = (1.0 - std::pow(betta, steps)) / (1.0 - betta);
        if (betta == 1.0 || geometric > len) {
            rlakt = static_cast<float>(len / steps);
            Run_Betta = 1.0f;
        } else {
            // Levels rlakt, rlakt*Betta, rlakt*Betta^2, ... adding up to rl.
            rlakt = static_cast<float>(len * (1.0 - betta) / (1.0 - std::pow(betta, steps)));
            Run_Betta = Betta;
        }
    }

    Reset();
    // Reset clears the run's counters; the first level starts with them.
    i_subchain = total_iter;
}

// ---------------------------------------------------------------------------
// Temperature bounds

void SA_MIRScheduler::UpdateEminEmax(float CostDiff)
{
    if (CostDiff > dEmax) dEmax = CostDiff;
    if (CostDiff < dEmin && CostDiff > 0.0f) dEmin = CostDiff;
}

void SA_MIRScheduler::CheckDerivationRatio()
{
    if (InitAccRatio > 0.0f && InitAccRatio < 1.0f) return;
    if (PrintsForJob())
        std::cout << "SA_MIRScheduler: initaccratio " << InitAccRatio
                  << " is not between 0 and 1; the temperatures are derived with 0.9" << std::endl;
    InitAccRatio = 0.9f;
}

void SA_MIRScheduler::UpdateTsTf()
{
    if (DerivesTemperatures()) CheckDerivationRatio();
    const double ln_ratio = std::log(static_cast<double>(InitAccRatio));
    // The temperatures at which an increase of dEmax (dEmin) is accepted
    // with the probability InitAccRatio. Without any positive difference
    // (a walk over equal costs) the smallest one is 0, not the marker 1e38.
    const double emax = dEmax;
    const double emin = dEmin >= static_cast<float>(SA_INFINITY) ? 0.0 : dEmin;
    const double derived_ts = -emax / ln_ratio;
    const double derived_tf = -emin / ln_ratio;

    double ts;
    double tf;
    if (initialT == 0.0f && endT != 0.0f) {
        ts = derived_ts;
        tf = endT;
    } else if (initialT != 0.0f && endT == 0.0f) {
        ts = initialT;
        tf = derived_tf;
    } else if (initialT == 0.0f && endT == 0.0f) {
        ts = derived_ts;
        tf = derived_tf;
    } else {
        ts = initialT;
        tf = endT;
    }
    Ts = TemperatureFloor(ts);
    Tf = TemperatureFloor(tf);
}

// ---------------------------------------------------------------------------
// Warming-up

void SA_MIRScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm)
{
    time_reset = 0.0;
    time_accept = 0.0;
    if (PrintsForJob()) std::cout << "SA_MIRScheduler: WarmingUp ..." << std::endl;

    if (DerivesTemperatures()) {
        P.Copy(s, b);
        SetNewE(P.GetCost(s));
        StartE = E;

        const float Step_Number = P.GetLocalN();
        if (PrintsForJob()) std::cout << "P.GetLocalN() " << Step_Number << std::endl;

        // The walk accepts every move. The means are taken over the moves
        // actually made, so that a neighbourhood smaller than 10 does not
        // divide by a fraction of a move.
        unsigned long walked = 0;
        for (unsigned long i = 0; static_cast<double>(i) < static_cast<double>(Step_Number); ++i) {
            const auto start = std::chrono::steady_clock::now();
            P.GetNeighbor(s, GetRelativeT());
            const float NewCost = P.GetCost(s);
            const float CostDiff = FABS(NewCost - E);
            SetNewE(NewCost);
            P.UpdateSolution(s);
            time_accept += Seconds(std::chrono::steady_clock::now() - start);
            ++walked;
            UpdateEminEmax(CostDiff);
            if (BestFound()) P.Copy(s, b);
        }
        unsigned long undone = 0;
        for (unsigned long i = 0;
             static_cast<double>(i) < static_cast<double>(Step_Number) / 10.0; ++i) {
            const auto start = std::chrono::steady_clock::now();
            P.GetNeighbor(s, GetRelativeT());
            P.ResetSolution(s);
            time_reset += Seconds(std::chrono::steady_clock::now() - start);
            ++undone;
        }
        if (walked > 0) time_accept /= static_cast<double>(walked);
        if (undone > 0) time_reset /= static_cast<double>(undone);
        TellStepTimes(comm);
    }

    UpdateTsTf();
    SetStartT(Ts);
    if (PrintsForJob()) {
        std::cout << "SA_MIRScheduler: WarmingUp completed" << std::endl;
        ShowConfig(std::cout);
    }
}

void SA_MIRScheduler::TellStepTimes(MPI_Comm comm)
{
    // Told without MPI, or as the means by the root of several.
    bool tells = !MpiJob::Running();
    if (MpiJob::Running() && MpiJob::Size(comm) > 1) {
        const double mean_accept = MpiJob::Mean(time_accept, comm);
        const double mean_reset = MpiJob::Mean(time_reset, comm);
        tells = MpiJob::IsRoot(comm);
        if (tells) {
            time_accept = mean_accept;
            time_reset = mean_reset;
        }
    }
    if (tells)
        std::cout << "time_accept " << time_accept << " time_reset " << time_reset << std::endl;
}

// ---------------------------------------------------------------------------
// Configuration, display, log

// The section's keywords. Real values that are not finite numbers give
// temperatures of no meaning: the type refuses them.
struct SA_MIRScheduler::ConfigReading {
    SA_MIRScheduler& self;
    static const SectionTexts texts;
    static const Keyword<ConfigReading> keywords[];
};

const SectionTexts SA_MIRScheduler::ConfigReading::texts = ReaderTexts("SA_MIRScheduler::ReadConfig");

const Keyword<SA_MIRScheduler::ConfigReading> SA_MIRScheduler::ConfigReading::keywords[] = {
    {"SA_Scheduler", ValueType::None, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         SA_MIRScheduler& s = r.self;
         if (!s.SA_Scheduler::ReadConfig(e.in)) {
             std::cout << "ReadConfing for Scheduler failed!\n";
             return SectionStep::Fail;
         }
         // A start temperature of the base section is this schedule's.
         if (s.StartT != -1.0f) s.initialT = TemperatureFloor(s.StartT);
         return SectionStep::Next;
     }},
    {"endtemperature", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.endT = TemperatureFloor(e.real);
         return SectionStep::Next;
     }},
    {"Alpha", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.Alpha_user = r.self.Alpha = e.real;
         return SectionStep::Next;
     }},
    StoreRow<ConfigReading, &SA_MIRScheduler::Betta>("Betta", ValueType::Real),
    // Every process refuses alike; one of them tells.
    {"Temperature_Reset", ValueType::Word,
     [](const ConfigReading&, const ConfigEntry& e) { return OneOf(e.token, {"true", "false"}); },
     OnBadValue::Fail,
     [](const ConfigReading&, const ConfigEntry& e) {
         if (PrintsForJob())
             std::cout << "Unknown keyword " << e.token
                       << " for Temperature_Reset! Set to default \"false\"" << std::endl;
     },
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.Temperature_Reset = e.token == "true" ? 1.0f : 0.0f;
         return SectionStep::Next;
     }},
};

std::vector<std::string> SA_MIRScheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::keywords);
}

int SA_MIRScheduler::ReadConfig(std::istream& config)
{
    ConfigReading reading{*this};
    return ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::keywords) ==
                   SectionEnd::Closed
               ? 1
               : 0;
}

void SA_MIRScheduler::ShowConfig(std::ostream&)
{
    samiroutput.OutputInit();
}

void SA_MIRScheduler::OutputSubchainStatistics(std::ostream&) {}

void SA_MIRScheduler::CreateLog(std::ostream& out, MPI_Comm comm)
{
    // Without a parallel solver's rank this process writes the whole
    // fragment.
    const int rank = myrank >= 0 ? MpiJob::Rank(comm) : 0;
    if (rank <= 0) out << " Sched=MIR";
    SA_ParScheduler::CreateLog(out, comm);
    if (rank > 0) return;
    out << " TotalIter=" << IterationNumber << " InitAccRatio=" << InitAccRatio
        << " Alpha=" << Alpha << " Betta=" << Betta
        << " T_Reset=" << (Temperature_Reset == 1.0f ? "true" : "false");
}
