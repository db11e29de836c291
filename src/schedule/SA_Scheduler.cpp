// The scheduler base class: Metropolis acceptance with optional threshold,
// energy and temperature bookkeeping, running statistics, the "SA_Scheduler"
// configuration section, the warming-up after Aarts, the processor-time
// limit, the run-log fragment and the picture files.
#include "SA_Scheduler.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>

#include "ConfigTokens.h"
#include "PictureFiles.h"
#include "SA_Interrupt.h"
#include "SA_StateFields.h"
#include "config/KeywordTable.h"
#include "parrandom.h"
#include "schedule/StepKernel.h"

// Out-of-class definitions, so that the constants may also be bound to
// references (comparisons in templates, addresses handed to MPI).
const int Opt::MIN;
const int Opt::MAX;

int OptType = Opt::MIN;


// The bookkeeping of the scheduler's own members, for the steps of
// StepKernel.
struct StepKernel::Members {
    explicit Members(SA_Scheduler& scheduler)
        : s(scheduler),
          E(scheduler.E),
          BestE(scheduler.BestE),
          T(scheduler.T),
          ThresholdValue(scheduler.ThresholdValue),
          BestFlag(scheduler.BestFlag),
          Sum(scheduler.Sum),
          Sum2(scheduler.Sum2),
          SumRun(scheduler.SumRun),
          Sum2Run(scheduler.Sum2Run)
    {
    }

    bool Minimizing() const { return OptType == Opt::MIN; }
    int TryAcceptance(float new_cost) { return s.TryAcceptance(new_cost); }
    void CountAcceptance() { ++s.n_accepts; }
    void CountAcceptStep() { ++s.overall_iter; }
    void CountUpdate()
    {
        ++s.n_updates;
        ++s.n_iter;
        ++s.total_iter;
        ++s.overall_iter;
        s.AccRatio = s.GetAcceptRatio();
    }
    // Counted here, where every accepted move of every loop arrives
    // (the clustered loop records its moves without Accept).
    void CountMove() { ++s.n_moved; }
    void CountKept(int numb)
    {
        s.n_iter += numb;
        s.AccRatio = s.GetAcceptRatio();  // before total_iter advances
        s.total_iter += numb;
        s.overall_iter += numb;
    }
    void Points(bool new_best)
    {
        if (s.WritesPictureFiles()) s.AddPoints(new_best);
    }
    SA_Scheduler& Scheduler() { return s; }
    unsigned long OverallIter() const { return s.overall_iter; }
    void BeforeClock() {}

    SA_Scheduler& s;
    float& E;
    float& BestE;
    const float& T;
    const float& ThresholdValue;
    int& BestFlag;
    double& Sum;
    double& Sum2;
    double& SumRun;
    double& Sum2Run;
};

int StepKernel::FixedChainEnds(SA_Scheduler& s, unsigned long length)
{
    if (s.n_iter > length) return 1;
    Members members(s);
    return TimeLimitReached(members);
}

SA_Scheduler::SA_Scheduler()
    : saoutput("SA_Scheduler", "SA_Output.rsc"),
      opttypename{},
      warminguptype{},
      wt(0),
      starttime(0),
      timelimit(-1),
      walllimit(-1.0),
      TargetCost(0.0f),
      targetset(false),
      BestFlag(0),
      StartT(-1.0f),
      T(-1.0f),
      InitAccRatio(-1.0f),
      AccRatio(-1.0f),
      n_iter(0),
      n_accepts(0),
      n_updates(0),
      n_dT(0),
      total_iter(0),
      i_subchain(0),
      total_accepts(0),
      total_updates(0),
      overall_iter(0),
      n_moved(0),
      E(static_cast<float>(SA_INFINITY)),
      StartE(static_cast<float>(SA_INFINITY)),
      BestE(static_cast<float>(SA_INFINITY)),
      ThresholdValue(0.0f),
      Sum(0.0),
      Sum2(0.0),
      SumRun(0.0),
      Sum2Run(0.0),
      PictureDirectory{},
      CostFunction(),
      Temperature(),
      BestCostFunktion(),
      CostFunctionLines(),
      TemperatureLines(),
      BestCostFunktionLines(),
      clockseconds(0),
      clocklast(0),
      clockiter(0),
      clockstride(1),
      wallstart(0.0),
      clockwall(0.0),
      wallreached(false)
{
    // The direction text follows the process-wide setting until a
    // configuration chooses one; the mode is that of an empty section.
    std::strcpy(opttypename, OptType == Opt::MIN ? "MIN" : "MAX");
    ChooseWarmingUpMode();

    saoutput.EnableLevelNumbers(0);
    saoutput.EnableIdentifier(1);
    saoutput.AddVariable(1, SA_INT, &BestFlag);
    saoutput.AddVariable(2, SA_FLOAT, &StartT);
    saoutput.AddVariable(3, SA_FLOAT, &T);
    saoutput.AddVariable(4, SA_FLOAT, &InitAccRatio);
    saoutput.AddVariable(5, SA_FLOAT, &AccRatio);
    saoutput.AddVariable(6, SA_LONG, &n_iter);
    saoutput.AddVariable(7, SA_LONG, &n_accepts);
    saoutput.AddVariable(8, SA_LONG, &n_updates);
    saoutput.AddVariable(9, SA_LONG, &n_dT);
    saoutput.AddVariable(10, SA_LONG, &total_iter);
    saoutput.AddVariable(11, SA_LONG, &i_subchain);
    saoutput.AddVariable(12, SA_LONG, &total_accepts);
    saoutput.AddVariable(13, SA_LONG, &total_updates);
    saoutput.AddVariable(14, SA_LONG, &overall_iter);
    saoutput.AddVariable(15, SA_FLOAT, &E);
    saoutput.AddVariable(16, SA_FLOAT, &StartE);
    saoutput.AddVariable(17, SA_FLOAT, &BestE);
    saoutput.AddVariable(18, SA_FLOAT, &ThresholdValue);
    saoutput.AddVariable(19, SA_DOUBLE, &Sum);
    saoutput.AddVariable(20, SA_DOUBLE, &Sum2);
    saoutput.AddVariable(21, SA_DOUBLE, &SumRun);
    saoutput.AddVariable(22, SA_DOUBLE, &Sum2Run);
    saoutput.AddVariable(24, SA_STRING, opttypename);
    saoutput.AddVariable(25, SA_LONG, &timelimit);
    saoutput.AddVariable(26, SA_STRING, warminguptype);
    wallstart = WallSeconds();
    StartClock();
}

SA_Scheduler::~SA_Scheduler()
{
    if (PictureDirectory[0] != '\0') {
        FlushPictureFiles();
        RemoveFromSchedulersWithPictures(this);
        CostFunction.close();
        Temperature.close();
        BestCostFunktion.close();
    }
}

// ---------------------------------------------------------------------------
// Acceptance and the recording of iterations: the step kernel on the
// scheduler's members.

int SA_Scheduler::TryAcceptance(float new_cost)
{
    StepKernel::Members members(*this);
    return StepKernel::TryAccept(members, new_cost);
}

int SA_Scheduler::Accept(float new_cost)
{
    StepKernel::Members members(*this);
    return StepKernel::Accept(members, new_cost);
}

int SA_Scheduler::Better(float a, float b)
{
    return StepKernel::Better(OptType == Opt::MIN, a, b);
}

// ---------------------------------------------------------------------------
// Energy bookkeeping

void SA_Scheduler::SetStartE(float e)
{
    StartE = e;
    SetNewE(e);
    SetStartT(StartT);
}

float SA_Scheduler::GetStartE() { return StartE; }
float SA_Scheduler::GetE() { return E; }
float SA_Scheduler::GetBestE() { return BestE; }

void SA_Scheduler::SetNewE(float e)
{
    StepKernel::Members members(*this);
    StepKernel::RecordNew(members, e);
}

void SA_Scheduler::LetOldE(int numb)
{
    StepKernel::Members members(*this);
    StepKernel::RecordKept(members, numb);
}

void SA_Scheduler::AddPoints(bool new_best)
{
    AppendPoint(CostFunction, CostFunctionLines.text, CostFunctionLines.used, overall_iter, E);
    if (new_best)
        AppendPoint(BestCostFunktion, BestCostFunktionLines.text, BestCostFunktionLines.used,
                    overall_iter, BestE);
}

bool SA_Scheduler::ProposalBudget(unsigned long&, unsigned long&) const
{
    return false;
}

int SA_Scheduler::SeedBestE(float e)
{
    if (!Better(e, BestE)) return 0;
    BestE = e;
    return 1;
}

void SA_Scheduler::ResetBestE()
{
    BestE = (OptType == Opt::MIN) ? static_cast<float>(SA_INFINITY) : 0.0f;
}

// ---------------------------------------------------------------------------
// Temperature

void SA_Scheduler::SetStartT(float t)
{
    StartT = T = t;
    n_dT = n_iter = n_updates = total_updates = n_accepts = total_accepts = n_moved = 0;
    Sum = Sum2 = SumRun = Sum2Run = 0.0;
    AccRatio = -1.0f;
    i_subchain = total_iter;
}

void SA_Scheduler::SetNewT(float t)
{
    T = t;
    if (PictureDirectory[0] != '\0') {
        AppendPoint(Temperature, TemperatureLines.text, TemperatureLines.used, total_iter, T);
        // The end of a chain: a plot of a running job is at most one chain
        // behind.
        FlushPictureFiles();
    }
    n_iter = 0;
    Sum = Sum2 = 0.0;
    total_accepts += n_accepts;
    total_updates += n_updates;
    n_accepts = n_updates = n_moved = 0;
    i_subchain = total_iter;
    ++n_dT;
}

float SA_Scheduler::GetStartT() { return StartT; }
float SA_Scheduler::GetT() { return T; }

void SA_Scheduler::Reset()
{
    BestFlag = 0;
    n_dT = total_updates = total_accepts = total_iter = n_updates = n_accepts = n_iter = n_moved = 0;
    AccRatio = -1.0f;
    Sum = Sum2 = 0.0;
}

// ---------------------------------------------------------------------------
// Counters and statistics

unsigned long SA_Scheduler::GetTotalIter() { return total_iter; }
unsigned long SA_Scheduler::GetNIter() { return n_iter; }
unsigned long SA_Scheduler::GetTotalAccepts() { return total_accepts; }
unsigned long SA_Scheduler::GetTotalUpdates() { return total_updates; }

float SA_Scheduler::GetAcceptRatio()
{
    return AcceptRatioAt(total_iter);
}

float SA_Scheduler::AcceptRatioAt(unsigned long total) const
{
    if (n_accepts == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(n_accepts) /
                              (static_cast<double>(total - i_subchain) + 1.0));
}

float SA_Scheduler::GetUpdateRatio()
{
    if (n_updates == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(n_updates) /
                              (static_cast<double>(total_iter - i_subchain) + 1.0));
}

float SA_Scheduler::GetMean()
{
    if (n_iter == 0) return 0.0f;
    return static_cast<float>(Sum / static_cast<double>(n_iter));
}

// Spread of n values from their sum and sum of squares; |d| guards against
// a slightly negative difference left by rounding.
static float Spread(double sum, double sum2, unsigned long n)
{
    if (n <= 1) return 0.0f;
    const double nd = static_cast<double>(n);
    const float d = static_cast<float>(sum2 - sum * sum / nd);
    return static_cast<float>(std::sqrt(std::fabs(static_cast<double>(d)) / (nd - 1.0)));
}

float SA_Scheduler::GetSigma() { return Spread(Sum, Sum2, n_iter); }

float SA_Scheduler::GetRunMean()
{
    if (total_iter == 0) return 0.0f;
    return static_cast<float>(SumRun / static_cast<double>(total_iter));
}

float SA_Scheduler::GetRunSigma() { return Spread(SumRun, Sum2Run, total_iter); }

// ---------------------------------------------------------------------------
// Configuration helpers

unsigned long SA_Scheduler::CeilCount(float x)
{
    if (!(x > 0.0f)) return 0;
    const double c = std::ceil(static_cast<double>(x));
    if (c >= static_cast<double>(ULONG_MAX)) return ULONG_MAX;
    return static_cast<unsigned long>(c);
}

void SA_Scheduler::ChooseWarmingUpMode()
{
    std::strcpy(warminguptype, "StartT        ");
    wt = 1;
    if (InitAccRatio != -1.0f) {
        std::strcpy(warminguptype, "Aarts         ");
        wt = 2;
    } else if (StartT == -1.0f) {
        std::strcpy(warminguptype, "FixedAarts    ");
        wt = 3;
    }
}

// ---------------------------------------------------------------------------
// Configuration

// The section's keywords. A real value that is not a finite number would
// carry into every temperature and acceptance test: the type refuses it.
struct SA_Scheduler::ConfigReading {
    SA_Scheduler& self;
    static const SectionTexts texts;
    static const Keyword<ConfigReading> keywords[];
    static SectionStep SetPictureDirectory(ConfigReading& r, const ConfigEntry& e);
    static SectionStep SetOptType(ConfigReading& r, const ConfigEntry& e);
};

const SectionTexts SA_Scheduler::ConfigReading::texts = {
    "SA_Scheduler::ReadConfig", "Config file section for SA_Scheduler does not begin with {!\n",
    "In SA_Scheduler::ReadConfig unrecognized keyword "};

const Keyword<SA_Scheduler::ConfigReading> SA_Scheduler::ConfigReading::keywords[] = {
    {"picturedirectory", ValueType::Word, nullptr, OnBadValue::Fail, nullptr, SetPictureDirectory},
    {"OptType", ValueType::Word,
     [](const ConfigReading&, const ConfigEntry& e) { return OneOf(e.token, {"MAX", "MIN"}); },
     OnBadValue::Fail,
     [](const ConfigReading&, const ConfigEntry& e) {
         std::cout << "In SA_Scheduler::ReadConfig unrecognized keyword \"" << e.token
                   << "\" for OptType; let default MIN" << std::endl;
     },
     SetOptType},
    // Outside [0, 1] the threshold has no meaning.
    StoreRow<ConfigReading, &SA_Scheduler::ThresholdValue>(
        "thresholdvalue", ValueType::Real,
        [](const ConfigReading&, const ConfigEntry& e) {
            return e.real >= 0.0f && e.real <= 1.0f;
        }),
    {"initialtemperature", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.SetStartT(e.real);
         return SectionStep::Next;
     }},
    StoreRow<ConfigReading, &SA_Scheduler::InitAccRatio>("initaccratio", ValueType::Real),
    {"verboselevel", ValueType::Int, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.saoutput.SetOutputLevel(static_cast<int>(e.integer));
         return SectionStep::Next;
     }},
    StoreRow<ConfigReading, &SA_Scheduler::timelimit>("timelimit", ValueType::Long),
    // Seconds of wall time; a negative value is none.
    StoreRow<ConfigReading, &SA_Scheduler::walllimit>("walltime", ValueType::Real),
    {"targetcost", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.TargetCost = e.real;
         r.self.targetset = true;
         return SectionStep::Next;
     }},
};

SectionStep SA_Scheduler::ConfigReading::SetPictureDirectory(ConfigReading& r,
                                                             const ConfigEntry& e)
{
    SA_Scheduler& s = r.self;
    // In a parallel job every process reads the same section; the files are
    // written by world rank 0 alone, so that no process truncates what
    // another writes.
    if (myrank > 0) return SectionStep::Next;
    if (s.PictureDirectory[0] != '\0') {
        s.FlushPictureFiles();
        s.CostFunction.close();
        s.Temperature.close();
        s.BestCostFunktion.close();
    }
    // e.token.size() < BUFLEN is guaranteed by ReadConfigToken.
    std::memcpy(s.PictureDirectory, e.token.c_str(), e.token.size() + 1);
    struct Pic {
        const char* suffix;
        std::ofstream* stream;
        PictureLines* lines;
    };
    const Pic pics[3] = {{"/CostFunction", &s.CostFunction, &s.CostFunctionLines},
                         {"/Temperature", &s.Temperature, &s.TemperatureLines},
                         {"/BestCostFunktion", &s.BestCostFunktion, &s.BestCostFunktionLines}};
    for (const Pic& pic : pics) {
        const std::string name = e.token + pic.suffix;
        if (!OpenPictureFile(*pic.stream, pic.lines->text, pic.lines->used, name))
            std::cout << "Cannot create output file " << name << "!\n";
    }
    // exit() (a fatal error, the later interrupts) skips the destructors of
    // the schedulers on the heap; their collected points are written then.
    static const bool registered = std::atexit(SA_Scheduler::FlushAllPictureFiles) == 0;
    (void)registered;
    AddToSchedulersWithPictures(&s);
    return SectionStep::Next;
}

SectionStep SA_Scheduler::ConfigReading::SetOptType(ConfigReading& r, const ConfigEntry& e)
{
    SA_Scheduler& s = r.self;
    if (e.token == "MAX") {
        OptType = Opt::MAX;
        s.BestE = 0.0f;
        std::strcpy(s.opttypename, "MAX");
    } else {
        OptType = Opt::MIN;
        s.BestE = static_cast<float>(SA_INFINITY);
        std::strcpy(s.opttypename, "MIN");
    }
    return SectionStep::Next;
}

std::vector<std::string> SA_Scheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::keywords);
}

int SA_Scheduler::ReadConfig(std::istream& config)
{
    ConfigReading reading{*this};
    const SectionEnd end =
        ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::keywords);
    if (end == SectionEnd::Failed) return 0;
    ChooseWarmingUpMode();
    saoutput.AddVariable(23, SA_STRING, PictureDirectory);
    return end == SectionEnd::Closed ? 1 : 0;
}

void SA_Scheduler::FlushPictureFiles()
{
    WriteLines(CostFunction, CostFunctionLines.text, CostFunctionLines.used);
    WriteLines(Temperature, TemperatureLines.text, TemperatureLines.used);
    WriteLines(BestCostFunktion, BestCostFunktionLines.text, BestCostFunktionLines.used);
}

void SA_Scheduler::FlushAllPictureFiles()
{
    for (SA_Scheduler* s : SchedulersWithPictures()) s->FlushPictureFiles();
}

SA_Output* SA_Scheduler::GetSchedulerOutput()
{
    return &saoutput;
}

void SA_Scheduler::ShowConfig(std::ostream&)
{
    saoutput.OutputInit();
}

void SA_Scheduler::CreateLog(std::ostream& output)
{
    output << " OT=" << (OptType == Opt::MIN ? "MIN" : "MAX") << " T(0)=" << StartT
           << " InitialAcceptanceRatio=" << InitAccRatio << " T=" << T << " I=" << total_iter
           << " AllI=" << overall_iter << " N_dT=" << n_dT << " N_acc=" << total_accepts
           << " N_upd=" << total_updates << " E(0)=" << StartE << " E=" << E
           << " BestE=" << BestE;
}

void SA_Scheduler::StateFields(SA_StateFields& f)
{
    f.Field("wt", wt);
    f.Clock("starttime", starttime);
    f.Field("timelimit", timelimit);
    f.Field("BestFlag", BestFlag);
    f.Field("StartT", StartT);
    f.Field("T", T);
    f.Field("InitAccRatio", InitAccRatio);
    f.Field("AccRatio", AccRatio);
    f.Field("n_iter", n_iter);
    f.Field("n_accepts", n_accepts);
    f.Field("n_updates", n_updates);
    f.Field("n_dT", n_dT);
    f.Field("total_iter", total_iter);
    f.Field("i_subchain", i_subchain);
    f.Field("total_accepts", total_accepts);
    f.Field("total_updates", total_updates);
    f.Field("overall_iter", overall_iter);
    f.Field("n_moved", n_moved);
    f.Field("E", E);
    f.Field("StartE", StartE);
    f.Field("BestE", BestE);
    f.Field("ThresholdValue", ThresholdValue);
    f.Field("Sum", Sum);
    f.Field("Sum2", Sum2);
    f.Field("SumRun", SumRun);
    f.Field("Sum2Run", Sum2Run);
    // The time limit's view of the clock.
    f.Field("clockseconds", clockseconds);
    f.Clock("clocklast", clocklast);
    f.Field("clockiter", clockiter);
    f.Field("clockstride", clockstride);
}

void SA_Scheduler::Resumed(SA_Problem&, SA_Solution&, SA_Solution&) {}

void SA_Scheduler::OutputSubchainStatistics(std::ostream&)
{
    saoutput.OutputEquiYes();
}

// ---------------------------------------------------------------------------
// Time limit

namespace {

clock_t (*processor_clock)() = std::clock;

// Processor time between two readings of the clock for the time limit.
const double kClockInterval = CLOCKS_PER_SEC / 1000.0;
// The stride grows at most by this factor per reading, so that a stride
// measured on fast iterations is corrected soon when they slow down.
const unsigned long kStrideGrowth = 2;
const unsigned long kMaxStride = 1ul << 40;

}  // namespace

double SA_Scheduler::WallSeconds()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double SA_Scheduler::LimitEndSeconds() const
{
    const double second = static_cast<double>(CLOCKS_PER_SEC);
    const double start = static_cast<double>(starttime) / second;
    double end = std::numeric_limits<double>::infinity();
    if (timelimit >= 0) end = start + static_cast<double>(timelimit);
    if (walllimit >= 0.0) {
        const double now = static_cast<double>(ProcessorTime()) / second;
        const double wall = WallSeconds();
        const double spent = now - start;
        const double elapsed = wall - clockwall;
        const double share = elapsed > 0.0 && spent > 0.0 ? std::min(1.0, spent / elapsed) : 1.0;
        end = std::min(end, now + (walllimit - (wall - wallstart)) * share);
    }
    return end;
}

bool SA_Scheduler::TargetReached() const
{
    return targetset && !StepKernel::Better(OptType == Opt::MIN, TargetCost, BestE);
}

int SA_Scheduler::TimeExceeded()
{
    StepKernel::Members members(*this);
    return StepKernel::TimeLimitReached(members);
}

clock_t SA_Scheduler::ProcessorTime()
{
    return processor_clock();
}

void SA_Scheduler::SetProcessorClock(clock_t (*source)())
{
    processor_clock = source != nullptr ? source : std::clock;
}

void SA_Scheduler::StartClock()
{
    starttime = ProcessorTime();
    clockwall = WallSeconds();
    // This is the first reading; the next one comes with the next recorded
    // iteration, and the stride then adapts to the rate of the iterations.
    clockseconds = 0;
    clocklast = starttime;
    clockiter = overall_iter;
    clockstride = 1;
}

void SA_Scheduler::ReadClock()
{
    const clock_t now = ProcessorTime();
    // Whole seconds: clock ticks elapsed divided by the clock rate, rounded
    // toward zero.
    clockseconds = static_cast<long>((now - starttime) / CLOCKS_PER_SEC);
    if (walllimit >= 0.0) wallreached = WallSeconds() - wallstart >= walllimit;

    // The stride that spans kClockInterval at the rate since the last
    // reading, at least 1, growing at most by kStrideGrowth.
    const unsigned long iterations = overall_iter - clockiter;
    const double spent = static_cast<double>(now - clocklast);
    unsigned long stride = iterations < kMaxStride / kStrideGrowth ? iterations * kStrideGrowth
                                                                   : kMaxStride;
    if (spent > 0.0) {
        const double fit = static_cast<double>(iterations) * (kClockInterval / spent);
        if (fit < static_cast<double>(stride)) stride = fit < 1.0 ? 1 : static_cast<unsigned long>(fit);
    }
    clockstride = stride > 0 ? stride : 1;
    clocklast = now;
    clockiter = overall_iter;
}

// ---------------------------------------------------------------------------
// Warming-up

int SA_Scheduler::AartsRecommended()
{
    return wt > 1 ? 1 : 0;
}

void SA_Scheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b)
{
    if (AartsRecommended()) SetStartT(static_cast<float>(AartsWarmingUp(P, s, b, 100)));
}

double SA_Scheduler::AartsWarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, long Length)
{
    std::cout << "Doing AartsWarmingUp()" << InitAccRatio << std::endl;
    if (InitAccRatio == -1.0f) InitAccRatio = 0.9f;
    SetNewE(P.GetCost(s));
    StartE = E;

    // The estimate is only taken over when it is a usable temperature
    // (finite and positive); otherwise the last usable one stays. This
    // covers d < 0 (many more improving than worsening proposals), ratios of
    // 1 or more (ln(m2/d) <= 0) and walks without any cost increase.
    double T0 = 1e-10;
    long m1 = 0;
    long m2 = 0;
    float SumDeltaPlus = 0.0f;
    for (long i = 0; i < Length; ++i) {
        // A long walk (a large sub-chain factor) ends at the time limit
        // too, so that the run keeps within it in every phase.
        if (HasTimeLimit() && TimeExceeded()) break;
        if (SA_WalkInterrupted()) break;  // an interrupt is not left waiting
        P.GetNeighbor(s, GetRelativeT());
        const float NewCost = P.GetCost(s);
        const float CostDiff = std::fabs(NewCost - E);
        if (Better(NewCost, E)) {
            P.UpdateSolution(s);
            SetNewE(NewCost);
            ++m1;
        } else {
            ++m2;
            SumDeltaPlus += CostDiff;
            if (std::exp(-static_cast<double>(CostDiff) / T0) > rand_float()) {
                P.UpdateSolution(s);
                SetNewE(NewCost);
            } else {
                P.ResetSolution(s);
                SetNewE(E);
            }
        }
        if (BestFound()) P.Copy(s, b);
        const float d = static_cast<float>(m2) * InitAccRatio -
                        (1.0f - InitAccRatio) * static_cast<float>(m1);
        if (m2 != 0 && d > 0.0f) {
            const double ln = std::log(static_cast<double>(m2) / static_cast<double>(d));
            if (ln > 0.0) {
                const double estimate =
                    (static_cast<double>(SumDeltaPlus) / static_cast<double>(m2)) / ln;
                // The caller stores the result as a float: it must be a
                // positive finite float too.
                if (std::isfinite(estimate) && estimate > 0.0 &&
                    estimate <= static_cast<double>(FLT_MAX) &&
                    static_cast<float>(estimate) > 0.0f)
                    T0 = estimate;
            }
        }
    }
    return T0;
}
