// The rules a sequential schedule shares with its parallel twin, run over
// both classes of each pair: for the geometric pair the frozen count in
// both modes, the ring buffer of end-of-chain energies, the frozen limit,
// the stalled cooling and the plateau; for the Aarts pair the temperature
// step, the smoothing, the stop test, the time limit and the refusal of an
// unusable temperature; for both pairs the keywords they read alike, with
// their effects and refusals. The parallel classes run in one process without
// MPI, where their ratios and statistics are their own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "SA_AartsScheduler.h"
#include "SA_BudgetScheduler.h"
#include "SA_EasyScheduler.h"
#include "SA_ParScheduler.h"
#include "SA_SeqAartsScheduler.h"
#include "SA_SeqBudgetScheduler.h"
#include "SA_SeqEasyScheduler.h"
#include "parrandom.h"
#include "sched_problems.h"

using namespace sched_test;

namespace {

// The class names as the test names' suffixes.
struct ClassName {
    template <class T>
    static std::string GetName(int)
    {
        if (std::is_same<T, SA_SeqEasyScheduler>::value) return "SA_SeqEasyScheduler";
        if (std::is_same<T, SA_EasyScheduler>::value) return "SA_EasyScheduler";
        if (std::is_same<T, SA_SeqAartsScheduler>::value) return "SA_SeqAartsScheduler";
        if (std::is_same<T, SA_SeqBudgetScheduler>::value) return "SA_SeqBudgetScheduler";
        if (std::is_same<T, SA_BudgetScheduler>::value) return "SA_BudgetScheduler";
        return "SA_AartsScheduler";
    }
};

template <class Schedule>
class EasyProbe : public Schedule {
public:
    using Schedule::CoolingRatio;
    using Schedule::frozen_count;
    using Schedule::frozen_limit;
    using Schedule::full;
    using Schedule::LastSolutions;
    using Schedule::MaxChainLength;
    using Schedule::Mean;
    using Schedule::MinAccRatio;
    using Schedule::pos;
};

template <class Schedule>
class AartsProbe : public Schedule {
public:
    using Schedule::delta;
    using Schedule::epsilon;
    using Schedule::L;
    using Schedule::LastSmoothedMean;
    using Schedule::LastT;
    using Schedule::MeanbyT0;
    using Schedule::omega;
    using Schedule::SmoothedMean;
    using Schedule::T;
};

template <class Schedule>
class GeometricPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        OptType = Opt::MIN;
        myrank = -1;
        init_rand(42);
    }
    void TearDown() override { OptType = Opt::MIN; }
};

template <class Schedule>
class AartsPair : public GeometricPair<Schedule> {};
template <class Schedule>
class BudgetPair : public GeometricPair<Schedule> {};

using GeometricSchedules = ::testing::Types<SA_SeqEasyScheduler, SA_EasyScheduler>;
using AartsSchedules = ::testing::Types<SA_SeqAartsScheduler, SA_AartsScheduler>;
TYPED_TEST_SUITE(GeometricPair, GeometricSchedules, ClassName);
using BudgetSchedules = ::testing::Types<SA_SeqBudgetScheduler, SA_BudgetScheduler>;
TYPED_TEST_SUITE(AartsPair, AartsSchedules, ClassName);
TYPED_TEST_SUITE(BudgetPair, BudgetSchedules, ClassName);

// A section read with its messages swallowed (the parallel reader also
// writes to standard error).
int ReadQuietly(SA_Scheduler& s, const std::string& section)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = ReadSection(s, section);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return result;
}

// Ends one chain: productive chains accept every proposal, unproductive ones
// reject a hundred.
void Chain(SA_Scheduler& p, bool productive)
{
    if (productive) {
        for (int i = 0; i < 10; ++i) p.Accept(p.GetE() - 1.0f);
    } else {
        p.LetOldE(100);
    }
    p.UpdateTemperature();
}

// A chain that ends at energy e (stagnation mode).
void ChainEndingAt(SA_Scheduler& p, float e)
{
    p.SetNewE(e);
    p.UpdateTemperature();
}

void Record(SA_Scheduler& s, const std::vector<float>& energies)
{
    for (float e : energies) s.SetNewE(e);
}

}  // namespace

// ---------------------------------------------------------------------------
// The geometric pair

TYPED_TEST(GeometricPair, CoolingRatio)
{
    for (float ratio : {0.5f, 1.0f}) {
        EasyProbe<TypeParam> p;
        p.SetCoolingRatio(ratio);
        p.SetStartT(8.0f);
        p.UpdateTemperature();
        EXPECT_FLOAT_EQ(p.GetT(), 8.0f * ratio);
        p.UpdateTemperature();
        EXPECT_FLOAT_EQ(p.GetT(), 8.0f * ratio * ratio);
    }
    EasyProbe<TypeParam> q;
    ASSERT_EQ(ReadQuietly(q, "{ coolingratio 0.95 }"), 1);
    EXPECT_FLOAT_EQ(q.CoolingRatio, 0.95f);
}

TYPED_TEST(GeometricPair, AcceptanceModeFrozenSequence)
{
    EasyProbe<TypeParam> p;
    p.SetStartE(1000.0f);
    p.SetStartT(1e-6f);
    // four unproductive, one productive, then five unproductive chains
    const bool productive[] = {false, false, false, false, true,
                               false, false, false, false, false};
    const unsigned long counts[] = {1, 2, 3, 4, 0, 1, 2, 3, 4, 5};
    for (int i = 0; i < 10; ++i) {
        Chain(p, productive[i]);
        EXPECT_EQ(p.frozen_count, counts[i]) << "chain " << i;
        EXPECT_EQ(p.Frozen(), i == 9 ? 1 : 0) << "chain " << i;
    }
}

TYPED_TEST(GeometricPair, AcceptanceRatioBelowTheMinimumIsUnproductive)
{
    EasyProbe<TypeParam> p;
    p.SetStartE(1000.0f);
    p.SetStartT(1e-6f);
    // 1 acceptance in 100 iterations: 1/101 < 0.02
    p.Accept(999.0f);
    p.LetOldE(99);
    p.UpdateTemperature();
    EXPECT_EQ(p.frozen_count, 1u);
    // 3 in 100: 3/101 >= 0.02
    for (int i = 0; i < 3; ++i) p.Accept(p.GetE() - 1.0f);
    p.LetOldE(97);
    p.UpdateTemperature();
    EXPECT_EQ(p.frozen_count, 0u);
}

// A chain whose accepted moves all kept the energy (a walk on a plateau)
// got nowhere: unproductive, however high its acceptance ratio. One move
// that changes the energy makes it productive again.
TYPED_TEST(GeometricPair, ChainOnAPlateauIsUnproductive)
{
    EasyProbe<TypeParam> p;
    p.SetStartE(1000.0f);
    p.SetStartT(5.0f);
    for (unsigned long i = 1; i <= 4; ++i) {
        for (int k = 0; k < 10; ++k) ASSERT_EQ(p.Accept(p.GetE()), 1);
        EXPECT_GT(p.GetAcceptRatio(), 0.5f);
        p.UpdateTemperature();
        EXPECT_EQ(p.frozen_count, i);
    }
    for (int k = 0; k < 9; ++k) p.Accept(p.GetE());
    p.Accept(p.GetE() - 1.0f);
    p.UpdateTemperature();
    EXPECT_EQ(p.frozen_count, 0u);
    // A worsening move accepted counts as a change too.
    p.SetNewT(1e30f);
    for (int k = 0; k < 9; ++k) p.Accept(p.GetE());
    ASSERT_EQ(p.Accept(p.GetE() + 1.0f), 1);
    p.UpdateTemperature();
    EXPECT_EQ(p.frozen_count, 0u);
    // Five plateau chains in a row freeze the run.
    for (unsigned long i = 1; i <= 5; ++i) {
        for (int k = 0; k < 10; ++k) p.Accept(p.GetE());
        p.UpdateTemperature();
        EXPECT_EQ(p.Frozen(), i == 5 ? 1 : 0) << i;
    }
}

TYPED_TEST(GeometricPair, StalledCoolingCountsChainsAsUnproductive)
{
    struct Case {
        float ratio;
        float T;
        bool stalls;
    };
    const float tiny = std::numeric_limits<float>::denorm_min();
    const Case cases[] = {
        {0.9f, tiny, true},         // 0.9 * tiny rounds back to tiny
        {0.9f, 4 * tiny, true},     // 3.6 * tiny rounds to 4 * tiny
        {0.9f, 0.0f, true},
        {0.9f, 1e-30f, false},
        {1.0f, tiny, false},        // a constant temperature is configured
        {1.0f, 5.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ratio << " " << c.T);
        for (float minacc : {0.02f, -1.0f}) {
            EasyProbe<TypeParam> p;
            p.MinAccRatio = minacc;
            p.SetCoolingRatio(c.ratio);
            p.SetStartE(1000.0f);
            p.SetStartT(c.T);
            for (unsigned long i = 1; i <= 5; ++i) {
                // productive chains with changing positive energies (the
                // first chain of the stagnation mode always counts)
                for (int k = 0; k < 10; ++k) p.Accept(p.GetE() - 1.0f);
                p.UpdateTemperature();
                const unsigned long expected = c.stalls ? i : (minacc < 0 && i == 1) ? 1 : 0;
                EXPECT_EQ(p.frozen_count, expected) << "chain " << i << " " << minacc;
            }
            EXPECT_EQ(p.Frozen(), c.stalls ? 1 : 0);
        }
    }
}

TYPED_TEST(GeometricPair, StagnationModeWithConstantEnergy)
{
    for (unsigned long limit : {5ul, 3ul}) {
        EasyProbe<TypeParam> p;
        ReadQuietly(p, "{ minaccratio -1 frozenlimit " + std::to_string(limit) + " }");
        ASSERT_EQ(p.MinAccRatio, -1.0f);
        p.SetStartT(5.0f);
        for (unsigned long i = 1; i <= limit; ++i) {
            ChainEndingAt(p, 42.0f);
            EXPECT_EQ(p.frozen_count, i);
            EXPECT_EQ(p.Frozen(), i == limit ? 1 : 0) << i;
        }
    }
}

TYPED_TEST(GeometricPair, StagnationModeSpecialEnergies)
{
    struct Case {
        std::vector<float> energies;
        std::vector<unsigned long> counts;
    };
    const Case cases[] = {
        // negative energies: the ratio is negative, always stagnant
        {{-5.0f, -7.0f, -100.0f}, {1, 2, 3}},
        // a mean of exactly 0 never counts
        {{0.0f, 0.0f, 0.0f}, {0, 0, 0}},
        // a change resets, energies at the mean count again
        {{10.0f, 20.0f, 15.0f, 15.0f, 40.0f}, {1, 0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        EasyProbe<TypeParam> p;
        ReadQuietly(p, "{ minaccratio -1 }");
        p.SetStartT(5.0f);
        for (std::size_t i = 0; i < c.energies.size(); ++i) {
            ChainEndingAt(p, c.energies[i]);
            EXPECT_EQ(p.frozen_count, c.counts[i]) << "chain " << i << " E " << c.energies[i];
        }
    }
}

TYPED_TEST(GeometricPair, RingBufferMeanCoversTheLastChains)
{
    EasyProbe<TypeParam> p;
    ReadQuietly(p, "{ minaccratio 2 }");
    p.SetStartT(5.0f);
    const float energies[] = {10, 20, 30, 40, 50, 60, 70};
    const float means[] = {10, 15, 20, 25, 30, 40, 50};
    for (int i = 0; i < 7; ++i) {
        ChainEndingAt(p, energies[i]);
        EXPECT_FLOAT_EQ(p.Mean, means[i]) << i;
        EXPECT_EQ(p.full, i >= 4 ? 1 : 0) << i;
    }
    EXPECT_EQ(p.pos, 2u);
    EXPECT_EQ(p.LastSolutions, (std::vector<float>{60, 70, 30, 40, 50}));
}

TYPED_TEST(GeometricPair, SetFrozenLimit)
{
    EasyProbe<TypeParam> p;
    ReadQuietly(p, "{ minaccratio -1 }");
    p.SetStartT(5.0f);
    ChainEndingAt(p, 10.0f);
    ChainEndingAt(p, 20.0f);
    const std::vector<float> kept = p.LastSolutions;
    // the current value keeps buffer and contents
    p.SetFrozenLimit(5);
    EXPECT_EQ(p.LastSolutions, kept);
    EXPECT_EQ(p.pos, 2u);
    EXPECT_FLOAT_EQ(p.Mean, 15.0f);
    // another value renews the buffer
    p.SetFrozenLimit(3);
    EXPECT_EQ(p.frozen_limit, 3u);
    EXPECT_EQ(p.LastSolutions, std::vector<float>(3, 0.0f));
    EXPECT_EQ(p.pos, 0u);
    EXPECT_EQ(p.full, 0);
    ChainEndingAt(p, 30.0f);
    EXPECT_FLOAT_EQ(p.Mean, 30.0f);
}

TYPED_TEST(GeometricPair, FrozenLimitZeroIsSafe)
{
    for (float ratio : {-1.0f, 0.02f}) {
        EasyProbe<TypeParam> p;
        p.MinAccRatio = ratio;
        p.SetFrozenLimit(0);
        p.SetStartE(10.0f);
        p.SetStartT(5.0f);
        p.UpdateTemperature();  // no division by the limit
        EXPECT_EQ(p.Frozen(), 1);
        EXPECT_TRUE(std::isfinite(p.Mean));
    }
}

TYPED_TEST(GeometricPair, HugeFrozenLimitNeedsNoHugeBuffer)
{
    EasyProbe<TypeParam> p;
    ASSERT_EQ(ReadQuietly(p, "{ minaccratio -1 frozenlimit 2000000000 }"), 1);
    EXPECT_EQ(p.frozen_limit, 2000000000u);
    EXPECT_LE(p.LastSolutions.size(), 1024u);
    p.SetStartT(5.0f);
    for (int i = 0; i < 2000; ++i) ChainEndingAt(p, static_cast<float>(i % 2 ? 2 : 4));
    EXPECT_FLOAT_EQ(p.Mean, 3.0f);
    EXPECT_EQ(p.Frozen(), 0);
}

// ---------------------------------------------------------------------------
// The Aarts pair

TYPED_TEST(AartsPair, AdaptiveDecrement)
{
    AartsProbe<TypeParam> p;
    p.SetStartT(10.0f);
    Record(p, {5.0f, 10.0f, 15.0f});  // sigma 5
    ASSERT_FLOAT_EQ(p.GetSigma(), 5.0f);
    p.UpdateTemperature();
    const double expected = 10.0 / (1.0 + 10.0 * std::log(1.1) / 15.0);
    EXPECT_NEAR(p.GetT(), expected, 1e-4);
    EXPECT_NEAR(p.GetT(), 9.40, 0.005);
    EXPECT_EQ(p.LastT, 10.0f);
    EXPECT_EQ(p.GetNIter(), 0u);  // a new chain began
}

TYPED_TEST(AartsPair, Smoothing)
{
    AartsProbe<TypeParam> p;
    p.SetStartT(10.0f);
    p.SmoothedMean = 100.0f;
    Record(p, {85.0f, 90.0f, 95.0f});  // mean 90
    p.UpdateTemperature();
    EXPECT_FLOAT_EQ(p.SmoothedMean, 98.0f);
    EXPECT_FLOAT_EQ(p.LastSmoothedMean, 100.0f);
}

TYPED_TEST(AartsPair, StopCriterion)
{
    AartsProbe<TypeParam> p;
    p.T = 9.0f;
    p.LastT = 10.0f;
    p.SmoothedMean = 98.0f;
    p.LastSmoothedMean = 100.0f;
    p.MeanbyT0 = 100.0f;
    // slope 2, Z = 2 * 9 / 100 = 0.18
    EXPECT_EQ(p.Frozen(), 0);
    p.epsilon = 0.19f;
    EXPECT_EQ(p.Frozen(), 1);
    p.epsilon = 0.17f;
    EXPECT_EQ(p.Frozen(), 0);
    // the sign of the slope does not matter
    p.SmoothedMean = 102.0f;
    EXPECT_EQ(p.Frozen(), 0);
    p.epsilon = 0.19f;
    EXPECT_EQ(p.Frozen(), 1);
    // a reference mean of 0 never stops the run by the criterion
    p.MeanbyT0 = 0.0f;
    p.epsilon = 1e30f;
    EXPECT_EQ(p.Frozen(), 0);
    // a step that kept the temperature does
    p.LastT = p.T;
    EXPECT_EQ(p.Frozen(), 1);
}

TYPED_TEST(AartsPair, EqualEnergiesKeepTheTemperatureAndStop)
{
    AartsProbe<TypeParam> p;
    p.SetStartT(7.0f);
    p.MeanbyT0 = 50.0f;
    Record(p, {50.0f, 50.0f, 50.0f, 50.0f});
    p.UpdateTemperature();
    EXPECT_EQ(p.GetT(), 7.0f);
    EXPECT_EQ(p.Frozen(), 1);
}

TYPED_TEST(AartsPair, TimeLimitEndsChainsAndRun)
{
    AartsProbe<TypeParam> p;
    ASSERT_EQ(ReadQuietly(p, "{ SA_Scheduler { timelimit 0 } }"), 1);
    p.StartClock();
    p.T = 5.0f;
    p.LastT = 6.0f;
    p.MeanbyT0 = 1.0f;
    p.SmoothedMean = 10.0f;
    p.LastSmoothedMean = 0.0f;
    EXPECT_EQ(p.Equilibrium(), 1);
    EXPECT_EQ(p.Frozen(), 1);
    AartsProbe<TypeParam> q;
    q.L = 3;
    q.SetStartT(1.0f);
    q.LetOldE(3);
    EXPECT_EQ(q.Equilibrium(), 0);
    q.LetOldE(1);
    EXPECT_EQ(q.Equilibrium(), 1);
}

// A temperature step that would give no usable temperature keeps the
// present one (which then stops the run), rather than carry a negative,
// infinite or undefined temperature into the acceptance tests.
TYPED_TEST(AartsPair, UnusableTemperatureStepKeepsTheTemperature)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float T;
        float expected;
    };
    // energies 0 and 1: sigma 0.707
    const double sigma = static_cast<float>(std::sqrt(0.5));
    const Case cases[] = {
        {10.0f, static_cast<float>(10.0 / (1.0 + 10.0 * std::log(1.0 + static_cast<double>(0.1f)) /
                                                     (3.0 * sigma)))},
        // a configured negative temperature: the step would give -6.45
        {-5.0f, -5.0f},
        // infinite: the step would give inf / inf
        {inf, inf},
    };
    for (const Case& c : cases) {
        AartsProbe<TypeParam> p;
        p.SetStartT(c.T);
        p.MeanbyT0 = 1.0f;
        Record(p, {0.0f, 1.0f});
        ASSERT_GT(p.GetSigma(), 0.0f);
        p.UpdateTemperature();
        EXPECT_EQ(p.GetT(), c.expected) << c.T;
        EXPECT_EQ(p.Frozen(), c.expected == c.T ? 1 : 0) << c.T;
    }
}

// ---------------------------------------------------------------------------
// The keywords both classes of a pair read alike

namespace {

// The warming-up each family's solver calls; a parallel schedule's takes a
// communicator, here the process alone.
template <class Schedule>
void WarmUp(Schedule& s, SA_Problem& P, SA_Solution& x, SA_Solution& b)
{
    if constexpr (std::is_base_of<SA_ParScheduler, Schedule>::value)
        s.WarmingUp(P, x, b, MPI_COMM_SELF);
    else
        s.WarmingUp(P, x, b);
}

// A section read with what it writes to standard output.
int ReadShown(SA_Scheduler& s, const std::string& section, std::string& out)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = ReadSection(s, section);
    out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return result;
}

}  // namespace

TYPED_TEST(GeometricPair, KeywordsTakeEffect)
{
    struct Case {
        const char* section;
        float neighbourhood;
        unsigned long length;
    };
    const Case cases[] = {
        {"{ SA_Scheduler { initialtemperature 5 } coolingratio 0.5 frozenlimit 3 minaccratio 0.1 "
         "subchainlength 60 subchainfactor 0.5 }",
         45.0f, 30},
        // without a length the neighbourhood size, rounded up, times the factor
        {"{ SA_Scheduler { initialtemperature 5 } coolingratio 0.5 frozenlimit 3 minaccratio 0.1 }",
         10.2f, 11},
        {"{ SA_Scheduler { initialtemperature 5 } coolingratio 0.5 frozenlimit 3 minaccratio 0.1 "
         "subchainfactor 2 }",
         45.0f, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        EasyProbe<TypeParam> p;
        std::string out;
        ASSERT_EQ(ReadShown(p, c.section, out), 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(p.CoolingRatio, 0.5f);
        EXPECT_EQ(p.frozen_limit, 3u);
        EXPECT_EQ(p.LastSolutions.size(), 3u);
        EXPECT_EQ(p.MinAccRatio, 0.1f);
        DeltaScriptProblem prob(100.0f, {1.0f}, c.neighbourhood);
        CostSolution s(100.0f), b(100.0f);
        p.SetStartE(100.0f);
        WarmUp(p, prob, s, b);
        EXPECT_EQ(prob.next, 0u);  // a configured start temperature: no walk
        EXPECT_EQ(p.GetStartT(), 5.0f);
        EXPECT_EQ(p.MaxChainLength, c.length);
    }
}

TYPED_TEST(GeometricPair, RefusedValues)
{
    const std::string prefix =
        std::string("In ") + ClassName::GetName<TypeParam>(0) + "::ReadConfig: ";
    struct Case {
        const char* section;
        const char* message;
    };
    const Case cases[] = {
        {"{ coolingratio 1.01 }", "bad value 1.01 for coolingratio"},
        {"{ coolingratio -0.5 }", "bad value -0.5 for coolingratio"},
        {"{ coolingratio nan }", "bad value nan for coolingratio"},
        {"{ subchainfactor -inf }", "bad value -inf for subchainfactor"},
        {"{ minaccratio inf }", "bad value inf for minaccratio"},
        {"{ subchainlength -1 }", "bad value -1 for subchainlength"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        EasyProbe<TypeParam> p;
        std::string out;
        EXPECT_EQ(ReadShown(p, c.section, out), 0);
        EXPECT_EQ(out, prefix + c.message + " specified!\n");
        EXPECT_EQ(p.CoolingRatio, 0.9f);
        EXPECT_EQ(p.MinAccRatio, 0.02f);
        EXPECT_EQ(p.MaxChainLength, 0u);
    }
    // A minimum ratio outside [0, 1) selects the stagnation mode.
    for (const char* value : {"2", "1", "-0.5"}) {
        EasyProbe<TypeParam> p;
        std::string out;
        EXPECT_EQ(ReadShown(p, std::string("{ minaccratio ") + value + " }", out), 1);
        EXPECT_EQ(out, prefix + "bad value " + value + " for minaccratio specified!\n");
        EXPECT_EQ(p.MinAccRatio, -1.0f) << value;
    }
}

TYPED_TEST(AartsPair, KeywordsTakeEffect)
{
    AartsProbe<TypeParam> p;
    std::string out;
    ASSERT_EQ(ReadShown(p, "{ SA_Scheduler { initialtemperature 4 } delta 0.2 epsilon 0.001 "
                           "omega 0.5 subchainfactor 2 }",
                        out),
              1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(p.delta, 0.2f);
    EXPECT_EQ(p.epsilon, 0.001f);
    EXPECT_EQ(p.omega, 0.5f);
    DeltaScriptProblem prob(77.0f, {1.0f}, 45.0f);
    CostSolution s(77.0f), b(77.0f);
    p.SetStartE(77.0f);
    WarmUp(p, prob, s, b);
    EXPECT_EQ(prob.next, 0u);  // a configured start temperature: no walk
    EXPECT_EQ(p.GetStartT(), 4.0f);
    EXPECT_EQ(p.L, 90u);
    EXPECT_EQ(p.MeanbyT0, 77.0f);
    EXPECT_EQ(p.SmoothedMean, 77.0f);
    // the step and the smoothing take the values read
    p.SetNewE(70.0f);
    p.SetNewE(80.0f);
    const double sigma = p.GetSigma();
    p.UpdateTemperature();
    const double step = 4.0 * std::log(1.0 + static_cast<double>(0.2f)) / (3.0 * sigma);
    EXPECT_EQ(p.GetT(), static_cast<float>(4.0 / (1.0 + step)));
    EXPECT_FLOAT_EQ(p.SmoothedMean, 0.5f * 75.0f + 0.5f * 77.0f);
}

TYPED_TEST(AartsPair, RefusedValues)
{
    const std::string prefix =
        std::string("In ") + ClassName::GetName<TypeParam>(0) + "::ReadConfig: ";
    struct Case {
        const char* section;
        const char* message;
    };
    const Case cases[] = {
        {"{ delta -2 }", "bad value -2 for delta"},
        {"{ delta -0.5 }", "bad value -0.5 for delta"},
        {"{ epsilon -1 }", "bad value -1 for epsilon"},
        {"{ omega inf }", "bad value inf for omega"},
        {"{ subchainfactor 1e40 }", "bad value inf for subchainfactor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        AartsProbe<TypeParam> p;
        std::string out;
        EXPECT_EQ(ReadShown(p, c.section, out), 0);
        EXPECT_EQ(out, prefix + c.message + " specified!\n");
        EXPECT_EQ(p.delta, 0.1f);
        EXPECT_EQ(p.epsilon, 0.0001f);
    }
    // -1 keeps the temperature: taken.
    AartsProbe<TypeParam> p;
    std::string out;
    EXPECT_EQ(ReadShown(p, "{ delta -1 }", out), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(p.delta, -1.0f);
}

// ---------------------------------------------------------------------------
// Budget pair: the reader's refusals, value by value and of the section as a
// whole, in the texts of each class.

TYPED_TEST(BudgetPair, ReaderRefusals)
{
    const std::string pre =
        std::string("In ") + ClassName::GetName<TypeParam>(0) + "::ReadConfig: ";
    struct Case {
        std::string section;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"{ }", pre + "no budget specified: give timelimit in the SA_Scheduler section or "
                      "iterations!\n"},
        {"{ SA_Scheduler { timelimit -1 } }",
         pre + "no budget specified: give timelimit in the SA_Scheduler section or "
               "iterations!\n"},
        {"{ SA_Scheduler { timelimit 0 } }", pre + "timelimit 0 leaves no time to anneal!\n"},
        {"{ SA_Scheduler { walltime 0 } }", pre + "walltime 0 leaves no time to anneal!\n"},
        {"{ SA_Scheduler { walltime -1 } }",
         pre + "no budget specified: give timelimit in the SA_Scheduler section or "
               "iterations!\n"},
        {"{ iterations 0 }", pre + "bad value 0 for iterations specified: a positive count is "
                                   "needed!\n" +
                                 pre + "no budget specified: give timelimit in the "
                                       "SA_Scheduler section or iterations!\n"},
        {"{ iterations many SA_Scheduler { timelimit 5 } }",
         pre + "bad value many for iterations specified: a positive count is needed!\n"},
        {"{ iterations 10 reheatafter -1 }",
         pre + "bad value -1 for reheatafter specified: a factor of at least 0 is needed!\n"},
        {"{ iterations 10 reheatafter inf }",
         pre + "bad value inf for reheatafter specified: a factor of at least 0 is needed!\n"},
        {"{ iterations 99999999999999999999 SA_Scheduler { timelimit 5 } }",
         pre + "bad value 99999999999999999999 for iterations specified: a positive count is "
               "needed!\n"},
        {"{ iterations 10 verboselevel high }",
         pre + "bad value high for verboselevel specified!\n"},
        {"{ iterations 10 samples -4 }",
         pre + "bad value -4 for samples specified: a positive count is needed!\n"},
        {"{ iterations 10 endtemperature 0 }",
         pre + "bad value 0 for endtemperature specified: a positive finite temperature is "
               "needed!\n"},
        {"{ iterations 10 starttemperature -2 }",
         pre + "bad value -2 for starttemperature specified: a positive finite temperature is "
               "needed!\n"},
        {"{ iterations 10 starttemperature inf }",
         pre + "bad value inf for starttemperature specified: a positive finite temperature "
               "is needed!\n"},
        {"{ iterations 10 endtemperature nan }",
         pre + "bad value nan for endtemperature specified: a positive finite temperature is "
               "needed!\n"},
        {"{ iterations 10 endacceptance 1 }",
         pre + "bad value 1 for endacceptance specified: a probability of at least 0 and below "
               "1 is needed!\n"},
        {"{ iterations 10 endacceptance -0.5 }",
         pre + "bad value -0.5 for endacceptance specified: a probability of at least 0 and "
               "below 1 is needed!\n"},
        {"{ iterations 10 finalphase 1 }",
         pre + "bad value 1 for finalphase specified: a share of at least 0 and below 1 is "
               "needed!\n"},
        {"{ iterations 10 finalphase -0.1 }",
         pre + "bad value -0.1 for finalphase specified: a share of at least 0 and below 1 is "
               "needed!\n"},
        {"{ iterations 10 subchainfactor 0 }",
         pre + "bad value 0 for subchainfactor specified: a positive finite factor is "
               "needed!\n"},
        {"{ iterations 10 starttemperature 1 endtemperature 5 }",
         pre + "starttemperature 1 is below endtemperature 5!\n"},
        {"{ iterations 10 endtemperature 5 SA_Scheduler { initialtemperature 2 } }",
         pre + "starttemperature 2 is below endtemperature 5!\n"},
        {"{ iterations 10 SA_Scheduler { initialtemperature -3 } }",
         pre + "bad value -3 for initialtemperature specified: a positive finite temperature "
               "is needed!\n"},
        {"iterations 10 }", pre + "config file section does not begin with {!\n"},
        {"{ SA_Scheduler iterations 10 }",
         "Config file section for SA_Scheduler does not begin with {!\n"
         "ReadConfing for Scheduler failed!\n"},
        // The input ends inside the section: no budget check, only the failure.
        {"{ iterations 10", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        TypeParam s;
        std::string out;
        EXPECT_EQ(ReadShown(s, c.section, out), 0);
        EXPECT_EQ(out, c.message);
    }
}
