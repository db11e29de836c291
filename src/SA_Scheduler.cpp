// The scheduler base class: Metropolis acceptance with optional threshold,
// energy and temperature bookkeeping, running statistics, the "SA_Scheduler"
// configuration section, the warming-up after Aarts, the processor-time
// limit, the run-log fragment and the picture files.
#include "SA_Scheduler.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

#include "ConfigTokens.h"
#include "SA_Interrupt.h"
#include "parrandom.h"
#include "schedule/StepKernel.h"

// Out-of-class definitions, so that the constants may also be bound to
// references (comparisons in templates, addresses handed to MPI).
const int Opt::MIN;
const int Opt::MAX;

int OptType = Opt::MIN;

namespace {

// A picture file's lines are collected up to about this many bytes before
// they are written (some five thousand points).
constexpr std::size_t kPictureBufferBytes = 64 * 1024;
// Room for one line: twenty digits, a blank, at most twelve characters of
// the float ("-1.17549e-38") and the line break.
constexpr std::size_t kPointBytes = 64;

// Hands the collected lines to the file in one write and empties the
// buffer. The stream is unbuffered (see OpenPictureFile), so the file only
// ever receives whole lines: whatever ends the process, it never ends in
// the middle of one. On a stream that could not be opened (or failed) the
// lines are lost silently.
void WriteLines(std::ofstream& file, SA_Scheduler::PictureLines& lines)
{
    if (lines.used == 0) return;
    if (file.is_open()) {
        file.write(lines.text.data(), static_cast<std::streamsize>(lines.used));
        file.flush();
    }
    lines.used = 0;
}

// Powers of ten 1e-45 to 1e50, each the double nearest to it.
constexpr int kPow10Low = -45;
constexpr int kPow10High = 50;
constexpr double kPow10[kPow10High - kPow10Low + 1] = {
    1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36,
    1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26,
    1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16,
    1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6,
    1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4,
    1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24,
    1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34,
    1e35, 1e36, 1e37, 1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44,
    1e45, 1e46, 1e47, 1e48, 1e49, 1e50,
};

double Pow10(int e)
{
    return kPow10[e - kPow10Low];
}

// The general conversion, digit for digit what the stream writes.
char* ExactFloat(char* p, char* end, float y)
{
    return std::to_chars(p, end, static_cast<double>(y), std::chars_format::general, 6).ptr;
}

// Writes six significant digits m (100000 <= m <= 999999) with decimal
// exponent e in the form "%.6g" chooses.
char* PutDigits(char* p, unsigned long m, int e)
{
    char d[6];
    for (int k = 5; k >= 0; --k) {
        d[k] = static_cast<char>('0' + m % 10);
        m /= 10;
    }
    int last = 5;  // the last digit that is not a trailing zero
    while (d[last] == '0') --last;

    if (e >= -4 && e < 6) {
        if (e >= 0) {
            for (int k = 0; k <= e; ++k) *p++ = d[k];
            if (last > e) {
                *p++ = '.';
                for (int k = e + 1; k <= last; ++k) *p++ = d[k];
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int k = e + 1; k < 0; ++k) *p++ = '0';
            for (int k = 0; k <= last; ++k) *p++ = d[k];
        }
        return p;
    }
    *p++ = d[0];
    if (last > 0) {
        *p++ = '.';
        for (int k = 1; k <= last; ++k) *p++ = d[k];
    }
    *p++ = 'e';
    *p++ = e < 0 ? '-' : '+';
    const int x = e < 0 ? -e : e;  // at most 45: two digits
    *p++ = static_cast<char>('0' + x / 10);
    *p++ = static_cast<char>('0' + x % 10);
    return p;
}

// A float y whose magnitude is the whole number n (below 10^19): rounded
// to six digits in integer arithmetic, ties to even as the stream does.
char* FormatWhole(char* p, char* end, float y, std::uint64_t n)
{
    if (std::signbit(y)) *p++ = '-';
    if (n < 1000000) return std::to_chars(p, end, n).ptr;
    int e = 6;
    std::uint64_t unit = 10;  // 10^(e - 5)
    while (e < 18 && n >= unit * 1000000) {
        unit *= 10;
        ++e;
    }
    std::uint64_t m = n / unit;
    const std::uint64_t rest = n % unit;
    if (rest * 2 > unit || (rest * 2 == unit && (m & 1))) ++m;
    if (m == 1000000) {
        m = 100000;
        ++e;
    }
    return PutDigits(p, static_cast<unsigned long>(m), e);
}

// A float as the stream's default output writes it: "%.6g" of the value
// widened to double (six significant digits; fixed form for decimal
// exponents -4 to 5, else exponent form with at least two exponent digits;
// no trailing zeros, no point without a fraction). Scaling into six digits
// takes one multiplication in double precision, exact to far better than a
// millionth of the last digit; the few values whose sixth digit this cannot
// decide (ties and near-ties of the rounding) are left to to_chars, which
// rounds exactly like the stream, and so are infinities and not-a-number.
char* FormatFloat(char* p, char* end, float y)
{
    const double a = std::fabs(static_cast<double>(y));
    if (!std::isfinite(a)) return ExactFloat(p, end, y);
    if (a == 0.0) {
        if (std::signbit(y)) *p++ = '-';
        *p++ = '0';
        return p;
    }
    if (a < 1e19 && a == std::floor(a)) return FormatWhole(p, end, y, static_cast<std::uint64_t>(a));
    // Decimal exponent e with 10^e <= a < 10^(e+1), from the binary one
    // (a = f * 2^b with 1 <= f < 2; 78913 / 2^18 is just below log10(2)).
    std::uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int b = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    int e = (b * 78913) >> 18;
    if (a >= Pow10(e + 1)) ++e;
    const double v = a * Pow10(5 - e);  // 100000 <= v < 1000000, nearly exact
    const double whole = std::floor(v);
    const double frac = v - whole;
    if (std::fabs(frac - 0.5) < 1e-8) return ExactFloat(p, end, y);
    unsigned long m = static_cast<unsigned long>(whole) + (frac > 0.5 ? 1 : 0);
    if (m == 1000000) {  // rounded up into the next decade
        m = 100000;
        ++e;
    }
    if (m < 100000 || m > 999999) return ExactFloat(p, end, y);
    if (std::signbit(y)) *p++ = '-';
    return PutDigits(p, m, e);
}

// One point of a picture file: the integer in decimal, a blank, the float
// as the stream's default output gives it and a line break. Out of line: the files are written only when a picture
// directory is configured, while the bookkeeping around the calls runs once
// per annealing step and should stay small enough to inline.
[[gnu::noinline]] void AppendPoint(std::ofstream& file, SA_Scheduler::PictureLines& lines,
                                   unsigned long x, float y)
{
    char* const line = lines.text.data() + lines.used;
    char* const end = line + kPointBytes;
    char* p = std::to_chars(line, end, x).ptr;
    *p++ = ' ';
    p = FormatFloat(p, end, y);
    *p++ = '\n';
    lines.used += static_cast<std::size_t>(p - line);
    if (lines.used >= kPictureBufferBytes) WriteLines(file, lines);
}

// Creates (or truncates) a picture file; true when it is open.
bool OpenPictureFile(std::ofstream& file, SA_Scheduler::PictureLines& lines,
                     const std::string& name)
{
    file.clear();
    // No buffer of the stream's own: every WriteLines becomes one write
    // of whole lines, never a part of a line left behind in a full buffer.
    file.rdbuf()->pubsetbuf(nullptr, 0);
    file.open(name.c_str(), std::ios::out | std::ios::trunc);
    // Room for a full buffer and one more line.
    lines.text.assign(kPictureBufferBytes + kPointBytes, '\0');
    lines.used = 0;
    return file.is_open();
}

// The schedulers that have picture files open. Never destroyed: the exit
// handler below may run after the destructors of other statics.
std::vector<SA_Scheduler*>& SchedulersWithPictures()
{
    static std::vector<SA_Scheduler*>* const list = new std::vector<SA_Scheduler*>();
    return *list;
}

void FlushPicturesAtExit()
{
    SA_Scheduler::FlushAllPictureFiles();
}

void AddToSchedulersWithPictures(SA_Scheduler* s)
{
    // exit() (a fatal error, the later interrupts) skips the destructors of
    // the schedulers on the heap; their collected points are written then.
    static const bool registered = std::atexit(FlushPicturesAtExit) == 0;
    (void)registered;
    std::vector<SA_Scheduler*>& list = SchedulersWithPictures();
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
}

void RemoveFromSchedulersWithPictures(SA_Scheduler* s)
{
    std::vector<SA_Scheduler*>& list = SchedulersWithPictures();
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
}

}  // namespace

SA_Scheduler::SA_Scheduler()
    : saoutput("SA_Scheduler", "SA_Output.rsc"),
      opttypename{},
      warminguptype{},
      wt(0),
      starttime(0),
      timelimit(-1),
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
      clockstride(1)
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
    AppendPoint(CostFunction, CostFunctionLines, overall_iter, E);
    if (new_best) AppendPoint(BestCostFunktion, BestCostFunktionLines, overall_iter, BestE);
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
        AppendPoint(Temperature, TemperatureLines, total_iter, T);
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

int SA_Scheduler::ReadConfig(std::istream& config)
{
    static const char* const reader = "SA_Scheduler::ReadConfig";
    std::string tok;
    if (!ReadConfigToken(config, tok, reader) || tok != "{") {
        std::cout << "Config file section for SA_Scheduler does not begin with {!\n";
        return 0;
    }

    bool closed = false;
    std::string value;
    for (;;) {
        if (!ReadConfigToken(config, tok, reader)) break;
        if (tok == "}") {
            closed = true;
            break;
        }
        const bool takes_value = tok == "picturedirectory" || tok == "OptType" ||
                                 tok == "thresholdvalue" || tok == "initialtemperature" ||
                                 tok == "initaccratio" || tok == "verboselevel" ||
                                 tok == "timelimit";
        if (!takes_value) {
            std::cout << "In SA_Scheduler::ReadConfig unrecognized keyword \"" << tok << "\""
                      << std::endl;
            continue;
        }
        if (!ReadConfigToken(config, value, reader)) break;

        // A real value that is not a finite number would carry into every
        // temperature and acceptance test: the section is refused.
        if (tok == "thresholdvalue" || tok == "initialtemperature" || tok == "initaccratio") {
            const float v = ConfigTokenToFloat(value);
            if (!std::isfinite(v)) {
                ReportBadValue(reader, tok.c_str(), v);
                return 0;
            }
        }

        if (tok == "picturedirectory") {
            // In a parallel job every process reads the same section; the
            // files are written by world rank 0 alone, so that no process
            // truncates what another writes.
            if (myrank > 0) continue;
            if (PictureDirectory[0] != '\0') {
                FlushPictureFiles();
                CostFunction.close();
                Temperature.close();
                BestCostFunktion.close();
            }
            // value.size() < BUFLEN is guaranteed by ReadConfigToken.
            std::memcpy(PictureDirectory, value.c_str(), value.size() + 1);
            struct Pic {
                const char* suffix;
                std::ofstream* stream;
                PictureLines* lines;
            };
            const Pic pics[3] = {{"/CostFunction", &CostFunction, &CostFunctionLines},
                                 {"/Temperature", &Temperature, &TemperatureLines},
                                 {"/BestCostFunktion", &BestCostFunktion, &BestCostFunktionLines}};
            for (const Pic& pic : pics) {
                const std::string name = value + pic.suffix;
                if (!OpenPictureFile(*pic.stream, *pic.lines, name))
                    std::cout << "Cannot create output file " << name << "!\n";
            }
            AddToSchedulersWithPictures(this);
        } else if (tok == "OptType") {
            if (value == "MAX") {
                OptType = Opt::MAX;
                BestE = 0.0f;
                std::strcpy(opttypename, "MAX");
            } else if (value == "MIN") {
                OptType = Opt::MIN;
                BestE = static_cast<float>(SA_INFINITY);
                std::strcpy(opttypename, "MIN");
            } else {
                std::cout << "In SA_Scheduler::ReadConfig unrecognized keyword \"" << value
                          << "\" for OptType; let default MIN" << std::endl;
            }
        } else if (tok == "thresholdvalue") {
            const float v = ConfigTokenToFloat(value);
            // Outside [0, 1] (or not a number) switches the threshold off.
            ThresholdValue = (v >= 0.0f && v <= 1.0f) ? v : 0.0f;
        } else if (tok == "initialtemperature") {
            SetStartT(ConfigTokenToFloat(value));
        } else if (tok == "initaccratio") {
            InitAccRatio = ConfigTokenToFloat(value);
        } else if (tok == "verboselevel") {
            saoutput.SetOutputLevel(ConfigTokenToInt(value));
        } else {  // "timelimit"
            timelimit = ConfigTokenToLong(value);
        }
    }

    ChooseWarmingUpMode();
    saoutput.AddVariable(23, SA_STRING, PictureDirectory);
    return closed ? 1 : 0;
}

void SA_Scheduler::FlushPictureFiles()
{
    WriteLines(CostFunction, CostFunctionLines);
    WriteLines(Temperature, TemperatureLines);
    WriteLines(BestCostFunktion, BestCostFunktionLines);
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
        if (timelimit >= 0 && TimeExceeded()) break;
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
