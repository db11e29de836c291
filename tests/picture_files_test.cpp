// The picture files CostFunction, Temperature and BestCostFunktion: every
// point reads exactly as the stream's default output of its integer and
// float, the lines reach the files at the end of each chain, at the end of
// a run and on every way out of the process, and a file never ends inside a
// line. A whole seeded run of the solver is compared byte for byte with the
// lines the plain stream output of the same points gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "SA_QAPProblem.h"
#include "SA_Scheduler.h"
#include "SA_SeqAartsScheduler.h"
#include "SA_SeqEasyScheduler.h"
#include "SA_SeqSolver.h"
#include "e2e.h"
#include "parrandom.h"

namespace {

// The reference: one point as the picture files were always written, through
// the stream of the file with its default formatting.
void StreamPoint(std::ostream& out, unsigned long x, float y)
{
    out << x << ' ' << y << std::endl;
}

// A schedule whose counters the tests set directly.
class Probe : public SA_Scheduler {
public:
    int Equilibrium() override { return 1; }
    void UpdateTemperature() override { SetNewT(T); }
    int Frozen() override { return 1; }

    using SA_Scheduler::overall_iter;
    using SA_Scheduler::total_iter;
};

int ReadSection(SA_Scheduler& s, const std::string& text)
{
    std::istringstream in(text);
    return s.ReadConfig(in);
}

std::string PictureSection(const e2e::TempDir& dir)
{
    return "{ picturedirectory " + dir.path() + " initialtemperature 1 }";
}

// Empty when the texts are equal; otherwise where they part, line by line
// (large files would make the library's own diff far too slow).
std::string Difference(const std::string& got, const std::string& want)
{
    if (got == want) return "";
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    const std::size_t line_start = at == 0 ? 0 : got.rfind('\n', at - 1) + 1;
    const std::size_t line = static_cast<std::size_t>(
        std::count(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
    auto line_at = [line_start](const std::string& text) {
        if (line_start >= text.size()) return std::string("(end of text)");
        return text.substr(line_start, text.find('\n', line_start) - line_start);
    };
    return "line " + std::to_string(line + 1) + ": \"" + line_at(got) + "\" instead of \"" +
           line_at(want) + "\" (" + std::to_string(got.size()) + " bytes instead of " +
           std::to_string(want.size()) + ")";
}

float FromBits(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Floats whose text takes every form of the default output: zero and its
// sign, integers below and beyond six digits, rounding that carries into a
// new digit or into the exponent form, the switch between fixed and
// exponent form at 1e-5 and 1e6, ties at the sixth digit (exactly
// representable, whole numbers and fractions), the largest and smallest
// normal floats, subnormals, infinities and not-a-number.
const std::vector<float>& FloatTable()
{
    static const std::vector<float> table = {
        0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -3.75f, 7.0f, 10.0f, 100.0f, 578.0f, 6124.0f,
        99999.0f, 100000.0f, 123456.0f, -123456.0f, 999999.0f, 999999.5f, 1000000.0f,
        1234567.0f, -1234567.0f, 1234565.0f, 1234575.0f, 12345650.0f, 16777216.0f,
        16777217.0f, 21052466.0f, 2147483648.0f, 4294967296.0f, 1e10f, 1.5e15f, 3e30f,
        1e38f, -1e38f, FLT_MAX, -FLT_MAX, 0.1f, -0.1f, 1.0f / 3.0f, 2.0f / 3.0f,
        3.14159265f, 0.123456789f, 0.0001f, 0.00012345678f, 0.0000999999f, 0.00001f,
        0.000009999995f, 1e-5f, -1e-5f, 1.5e-7f, 1e-10f, 1e-30f, FLT_MIN, -FLT_MIN,
        FLT_MIN / 2.0f, 1e-40f, -1e-40f, 1e-44f, std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(), 16.98f, 1.000005f, 9.999995f, 9.9999949f,
        12345.25f, 12345.75f, 1.015625f, -1.015625f, 1.046875f, 0.03515625f,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
    return table;
}

// Counters of every width: the value written is the counter after the
// recording, so each is the one before the last step.
const std::vector<unsigned long>& CounterTable()
{
    static const std::vector<unsigned long> table = {
        0UL, 1UL, 9UL, 99UL, 12345UL, 999999UL, 1000000UL, 4294967295UL,
        4294967296UL, 123456789012345UL, ULONG_MAX - 1};
    return table;
}

// --- formatting ---------------------------------------------------------------

// Every float and counter of the tables, through each of the three files.
TEST(PictureFormatTest, TableOfValuesReadsAsTheStreamOutput)
{
    e2e::TempDir dir;
    std::ostringstream cost, best, temp;
    {
        Probe p;
        ASSERT_EQ(ReadSection(p, PictureSection(dir)), 1);
        for (unsigned long counter : CounterTable()) {
            for (float v : FloatTable()) {
                p.ResetBestE();  // every finite value below 1e38 is a new best
                p.overall_iter = counter;
                p.SetNewE(v);
                StreamPoint(cost, counter + 1, v);
                if (p.BestFound()) StreamPoint(best, counter + 1, v);
                p.total_iter = counter;
                p.SetNewT(v);
                StreamPoint(temp, counter, v);
            }
        }
    }
    EXPECT_EQ(Difference(dir.Read("CostFunction"), cost.str()), "");
    EXPECT_EQ(Difference(dir.Read("BestCostFunktion"), best.str()), "");
    EXPECT_EQ(Difference(dir.Read("Temperature"), temp.str()), "");
    // Not empty by accident: the table reaches the best file too.
    EXPECT_NE(best.str().find(" 1e-05\n"), std::string::npos);
    EXPECT_NE(temp.str().find(" -nan\n"), std::string::npos);
}

// A sweep over the whole range of float bit patterns, LetOldE included.
TEST(PictureFormatTest, SweepOverAllFloatBitPatterns)
{
    e2e::TempDir dir;
    std::ostringstream cost;
    unsigned long points = 0;
    {
        Probe p;
        ASSERT_EQ(ReadSection(p, PictureSection(dir)), 1);
        for (std::uint64_t bits = 0; bits <= UINT32_MAX; bits += 16411) {
            const float v = FromBits(static_cast<std::uint32_t>(bits));
            p.SetNewE(v);
            StreamPoint(cost, p.overall_iter, v);
            p.LetOldE(1);
            StreamPoint(cost, p.overall_iter, v);
            points += 2;
        }
    }
    ASSERT_GT(points, 500000UL);
    EXPECT_EQ(Difference(dir.Read("CostFunction"), cost.str()), "");
}

// --- when the lines reach the files ---------------------------------------------

// A directory named again: the points so far go to the old files first.
TEST(PictureFlushTest, NewDirectoryReceivesOnlyLaterPoints)
{
    e2e::TempDir first, second;
    Probe p;
    ASSERT_EQ(ReadSection(p, PictureSection(first)), 1);
    p.SetNewE(5.0f);
    p.SetNewE(4.0f);
    ASSERT_EQ(ReadSection(p, "{ picturedirectory " + second.path() + " }"), 1);
    p.SetNewE(3.0f);
    p.FlushPictureFiles();
    EXPECT_EQ(first.Read("CostFunction"), "1 5\n2 4\n");
    EXPECT_EQ(first.Read("BestCostFunktion"), "1 5\n2 4\n");
    EXPECT_EQ(second.Read("CostFunction"), "3 3\n");
    EXPECT_EQ(second.Read("BestCostFunktion"), "3 3\n");
}

// Many points within one chain are written in whole lines before the chain
// ends, so that memory stays bounded; what is in the file is always a
// sequence of whole lines, the beginning of the complete file.
TEST(PictureFlushTest, LongChainIsWrittenInWholeLines)
{
    e2e::TempDir dir;
    std::ostringstream cost;
    Probe p;
    ASSERT_EQ(ReadSection(p, PictureSection(dir)), 1);
    std::string seen;
    for (int k = 0; k < 40000; ++k) {
        const float v = 1000.0f + static_cast<float>(k % 977) * 0.37f;
        p.SetNewE(v);
        StreamPoint(cost, p.overall_iter, v);
        if (k % 10000 == 9999) {
            seen = dir.Read("CostFunction");
            ASSERT_FALSE(seen.empty()) << "nothing written after " << k + 1 << " points";
            EXPECT_EQ(seen.back(), '\n');
            EXPECT_EQ(Difference(seen, cost.str().substr(0, seen.size())), "");
        }
    }
    EXPECT_LT(seen.size(), cost.str().size());
    p.SetNewT(1.0f);
    EXPECT_EQ(Difference(dir.Read("CostFunction"), cost.str()), "");
}

// exit() skips the destructor of a scheduler on the heap (a fatal error or
// the third interrupt): the collected points are written all the same.
TEST(PictureExitDeathTest, ExitWritesCollectedPoints)
{
    for (int status : {0, 1}) {
        e2e::TempDir dir;
        std::ostringstream cost, best;
        for (int k = 0; k < 300; ++k) {
            StreamPoint(cost, static_cast<unsigned long>(k + 1), 50.0f - static_cast<float>(k) * 0.1f);
            StreamPoint(best, static_cast<unsigned long>(k + 1), 50.0f - static_cast<float>(k) * 0.1f);
        }
        EXPECT_EXIT(
            {
                Probe* p = new Probe;  // never destroyed
                ReadSection(*p, PictureSection(dir));
                for (int k = 0; k < 300; ++k) p->SetNewE(50.0f - static_cast<float>(k) * 0.1f);
                std::exit(status);
            },
            testing::ExitedWithCode(status), "");
        EXPECT_EQ(Difference(dir.Read("CostFunction"), cost.str()), "") << "status " << status;
        EXPECT_EQ(Difference(dir.Read("BestCostFunktion"), best.str()), "") << "status " << status;
    }
}

// An end that runs nothing at all (_exit, as from the fourth interrupt, or a
// kill) loses the points not yet written, but leaves whole lines only.
TEST(PictureExitDeathTest, ImmediateEndLeavesWholeLines)
{
    e2e::TempDir dir;
    std::ostringstream cost;
    for (int k = 0; k < 20000; ++k)
        StreamPoint(cost, static_cast<unsigned long>(k + 1), 1.0f / static_cast<float>(k + 3));
    EXPECT_EXIT(
        {
            Probe* p = new Probe;
            ReadSection(*p, PictureSection(dir));
            for (int k = 0; k < 20000; ++k) p->SetNewE(1.0f / static_cast<float>(k + 3));
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    const std::string text = dir.Read("CostFunction");
    ASSERT_FALSE(text.empty());
    EXPECT_LT(text.size(), cost.str().size());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(Difference(text, cost.str().substr(0, text.size())), "");
}

// --- a whole run of the solver ------------------------------------------------------

// Forwards everything to the real problem; at each proposal it lets the
// recorder note the point of the step before (inside the warming-up walk
// nothing else is called between two steps).
template <class Recorder>
class ObservedProblem : public SA_Problem {
public:
    ObservedProblem(SA_Problem& p, Recorder& r) : inner(p), recorder(r) {}
    int ReadProblemData(const char* f) override { return inner.ReadProblemData(f); }
    SA_Solution* CreateSolution() override { return inner.CreateSolution(); }
    void GetInitialSolution(SA_Solution& s) override { inner.GetInitialSolution(s); }
    void GetRandomSolution(SA_Solution& s) override { inner.GetRandomSolution(s); }
    void GetNeighbor(SA_Solution& s, float t) override
    {
        recorder.NoteCostPoint();
        inner.GetNeighbor(s, t);
    }
    float GetCost(SA_Solution& s) override { return inner.GetCost(s); }
    void UpdateSolution(SA_Solution& s) override { inner.UpdateSolution(s); }
    void ResetSolution(SA_Solution& s) override { inner.ResetSolution(s); }
    void Copy(SA_Solution& a, SA_Solution& b) override { inner.Copy(a, b); }
    float GetLocalN() override { return inner.GetLocalN(); }

private:
    SA_Problem& inner;
    Recorder& recorder;
};

// A schedule of the library that also writes, through the stream, every
// point that its picture files receive, at the moments the base class
// records them: the start energy (SetStartE, followed at once by
// ResetBestE), each step of the warming-up walk, each Accept, and the new
// temperature of each chain.
template <class Base>
class Recording : public Base {
public:
    // new_energy: the point was recorded by SetNewE, which renews the best
    // flag (LetOldE leaves it as it was).
    void NoteCostPoint(bool new_energy = true)
    {
        StreamPoint(cost, this->overall_iter, this->E);
        if (new_energy && this->BestFlag) StreamPoint(best, this->overall_iter, this->BestE);
    }
    void ResetBestE() override
    {
        NoteCostPoint();
        Base::ResetBestE();
    }
    void WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b) override
    {
        const unsigned long before = this->overall_iter;
        ObservedProblem<Recording> observed(P, *this);
        Base::WarmingUp(observed, s, b);
        if (this->overall_iter != before) NoteCostPoint();  // the walk's last step
        walked = this->overall_iter != before;
    }
    int Accept(float c) override
    {
        const int r = Base::Accept(c);
        NoteCostPoint(r != 0);
        return r;
    }
    void UpdateTemperature() override
    {
        const unsigned long chains = this->n_dT;
        Base::UpdateTemperature();
        if (this->n_dT != chains) StreamPoint(temp, this->total_iter, this->T);
    }

    std::ostringstream cost, best, temp;
    bool walked = false;
};

class InjectingSolver : public SA_SeqSolver {
public:
    explicit InjectingSolver(SA_Problem& p) : SA_SeqSolver(p) {}
    void Use(SA_Scheduler* s)
    {
        delete Cooler;
        Cooler = s;
        GetSolverOutput();
    }
};

struct RunCase {
    const char* name;
    const char* instance;
    bool aarts;
    const char* section;  // the schedule's own keywords
};

class PictureRunTest : public testing::TestWithParam<RunCase> {};

template <class Sched>
void CheckRun(const RunCase& c)
{
    e2e::TempDir dir;
    const std::string pics = dir.file("pics");
    ASSERT_EQ(mkdir(pics.c_str(), 0755), 0);
    std::unique_ptr<SA_QAPProblem> problem(new SA_QAPProblem());
    InjectingSolver solver(*problem);
    Recording<Sched>* recorder = new Recording<Sched>();
    testing::internal::CaptureStdout();
    std::istringstream config("{ SA_Solver { datafilename " + e2e::Qaplib(c.instance) +
                              " solutionfilename " + dir.file("best.sol") + " outputfilename " +
                              dir.file("run.log") + " randomseed 4711 } algorithm SeqAlg }");
    const int solver_ok = solver.ReadConfig(config);
    solver.Use(recorder);
    std::istringstream section(std::string("{ SA_Scheduler { picturedirectory ") + pics + " " +
                               (c.aarts ? "initaccratio 0.9 " : "") + "} " + c.section + " }");
    const int sched_ok = recorder->ReadConfig(section);
    std::srand(1);
    if (solver_ok && sched_ok) solver.RunAnnealing();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(solver_ok, 1) << out;
    ASSERT_EQ(sched_ok, 1) << out;
    EXPECT_TRUE(recorder->walked) << "the run should include the warming-up walk";

    // Complete at the end of the run, before the solver is gone.
    const std::string cost = dir.Read("pics/CostFunction");
    // Long enough that buffers fill within chains.
    EXPECT_GT(cost.size(), 100000u);
    EXPECT_EQ(Difference(cost, recorder->cost.str()), "");
    EXPECT_EQ(Difference(dir.Read("pics/BestCostFunktion"), recorder->best.str()), "");
    const std::string temp = recorder->temp.str();
    EXPECT_EQ(Difference(dir.Read("pics/Temperature"), temp), "");
    EXPECT_GT(std::count(temp.begin(), temp.end(), '\n'), 5);
}

TEST_P(PictureRunTest, FilesEqualTheStreamOutputOfEveryPoint)
{
    const RunCase& c = GetParam();
    if (c.aarts)
        CheckRun<SA_SeqAartsScheduler>(c);
    else
        CheckRun<SA_SeqEasyScheduler>(c);
}

const RunCase kRuns[] = {
    {"nug12_geometric", "nug12.dat", false, "coolingratio 0.8 subchainfactor 10"},
    {"nug30_geometric", "nug30.dat", false, "coolingratio 0.8 subchainfactor 2"},
    {"nug12_aarts", "nug12.dat", true, "delta 0.1 subchainfactor 4"},
    // Costs beyond 10^7: every energy in exponent form.
    {"els19_aarts", "els19.dat", true, "delta 1 subchainfactor 3"},
};

INSTANTIATE_TEST_SUITE_P(SeededRuns, PictureRunTest, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<RunCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
