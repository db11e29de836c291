// The parallel Aarts schedule in one process without MPI: the reader with
// its messages and "initialtemperature", the warming-up and the chain
// length with its division among clusters, the loop factor, the
// temperature step and stop test, and the log fragment.
#include "SA_AartsScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>

#include "parrandom.h"
#include "sched_problems.h"

using namespace sched_test;

namespace {

// The using-declarations make the named base members public here, so the tests can read them and,
// as the stop test does, set them by hand to a chosen state without running any chain.
class Probe : public SA_AartsScheduler {
public:
    using SA_AartsScheduler::delta;
    using SA_AartsScheduler::epsilon;
    using SA_AartsScheduler::LastSmoothedMean;
    using SA_AartsScheduler::LastT;
    using SA_AartsScheduler::MeanbyT0;
    using SA_AartsScheduler::omega;
    using SA_AartsScheduler::SmoothedMean;
    using SA_AartsScheduler::subchainfactor;
    using SA_Scheduler::n_iter;
    using SA_Scheduler::Sum;
    using SA_Scheduler::Sum2;
    using SA_Scheduler::T;
    using SA_Scheduler::wt;
    using SA_Scheduler::timelimit;
};

class AartsTest : public ::testing::Test {
protected:
    // These settings live outside the fixture and would carry over from one test to the next, so
    // each test starts from the same ones. The rank goes back to -1, its initial value in
    // util_salib.cpp.
    void SetUp() override
    {
        OptType = Opt::MIN;
        myrank = -1;
        init_rand(42);
    }
};

struct Captured {
    int result;
    std::string out;
};

// Runs one section through the reader and keeps its result and standard output. Standard error is
// captured too but dropped. Both captures must be ended before returning, because GoogleTest
// allows only one capture per stream at a time and the next call starts new ones.
Captured Read(Probe& p, const std::string& section)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Captured c;
    c.result = ReadSection(p, section);
    c.out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return c;
}

}  // namespace

TEST_F(AartsTest, Defaults)
{
    Probe p;
    EXPECT_EQ(p.GetLoopFactor(), 1.0f);
    EXPECT_EQ(p.delta, 0.1f);
    EXPECT_EQ(p.epsilon, 0.0001f);
    EXPECT_EQ(p.omega, 0.8f);
    EXPECT_EQ(p.GetChainLength(), 100u);
    EXPECT_EQ(p.GetChainLength0(), 100u);
    EXPECT_EQ(p.SmoothedMean, 0.0f);
}

TEST_F(AartsTest, ReaderMessages)
{
    struct Case {
        const char* name;
        const char* section;
        int result;
        const char* out;
    };
    // The output is compared as a whole, so one extra line fails a case. A delta of -1 is accepted
    // although -0.5 is refused, because -1 is a setting of its own, tested at the end. The value
    // 1e40 is beyond the float range, about 3.4e38, and so shows up as inf. A missing closing
    // brace fails without any message on standard output.
    const Case cases[] = {
        {"NoBrace", "delta 0.2 }", 0,
         "In SA_AartsScheduler::ReadConfig: config file section does not begin with {!\n"},
        {"Unknown", "{ coolingratio 0.9 }", 0,
         "In SA_AartsScheduler::ReadConfig: unrecognized keyword \"coolingratio\"\n"},
        {"BaseFails", "{ SA_Scheduler timelimit }", 0,
         "Config file section for SA_Scheduler does not begin with {!\nReadConfing for Scheduler failed!\n"},
        {"DeltaNegative", "{ delta -0.5 }", 0,
         "In SA_AartsScheduler::ReadConfig: bad value -0.5 for delta specified!\n"},
        {"DeltaMinusOne", "{ delta -1 }", 1, ""},
        {"EpsilonNegative", "{ epsilon -1 }", 0,
         "In SA_AartsScheduler::ReadConfig: bad value -1 for epsilon specified!\n"},
        {"FactorNotFinite", "{ subchainfactor 1e40 }", 0,
         "In SA_AartsScheduler::ReadConfig: bad value inf for subchainfactor specified!\n"},
        {"StartNotFinite", "{ initialtemperature -1e40 }", 0,
         "In SA_AartsScheduler::ReadConfig: bad value -inf for initialtemperature specified!\n"},
        {"NotClosed", "{ delta 0.2", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scheduler for each case, so that no value read by an earlier section can influence
        // the next.
        Probe p;
        const Captured r = Read(p, c.section);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(AartsTest, ReaderSettingsAndWarmingUpMode)
{
    struct Case {
        const char* name;
        const char* section;
        int wt;
        float start;
    };
    // The expected wt is 1 with a configured start temperature, 2 as soon as "initaccratio" is
    // given, even next to a start temperature, and 3 with neither. A start temperature of -1 means
    // that none was set. The order of keywords matters for wt but not for the stored temperature,
    // which is 7 in both orders.
    const Case cases[] = {
        {"Nothing", "{ }", 3, -1.0f},
        // Given before the base section ends: a configured start temperature.
        {"StartBeforeBase", "{ initialtemperature 7 SA_Scheduler { } }", 1, 7.0f},
        // After it the mode is already fixed.
        {"StartAfterBase", "{ SA_Scheduler { } initialtemperature 7 }", 3, 7.0f},
        {"StartWithoutBase", "{ initialtemperature 7 }", 1, 7.0f},
        {"RatioAndStart", "{ initialtemperature 7 SA_Scheduler { initaccratio 0.5 } }", 2, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p;
        ASSERT_EQ(Read(p, c.section).result, 1);
        EXPECT_EQ(p.wt, c.wt);
        EXPECT_EQ(p.GetStartT(), c.start);
    }
    Probe p;
    ASSERT_EQ(Read(p, "{ delta 0.3 subchainfactor 2.5 epsilon 0.01 omega 0.5 }").result, 1);
    EXPECT_EQ(p.delta, 0.3f);
    EXPECT_EQ(p.GetLoopFactor(), 2.5f);
    EXPECT_EQ(p.epsilon, 0.01f);
    EXPECT_EQ(p.omega, 0.5f);
}

TEST_F(AartsTest, ChainLengthAndDivision)
{
    struct Case {
        float localn;
        float factor;
        unsigned long clusters;
        unsigned long l0;
        unsigned long l;
    };
    // The length is neighbourhood size times factor, rounded up: 45 x 0.5 = 22.5 gives 23. The
    // share of a cluster is rounded down: 11 / 4 = 2.75 gives 2. A cluster count of 0 leaves the
    // length undivided instead of dividing by zero.
    const Case cases[] = {
        {45.0f, 2.0f, 3, 90, 30}, {45.0f, 0.5f, 1, 23, 23}, {46.0f, 0.5f, 1, 23, 23},
        {10.2f, 1.0f, 4, 11, 2},  {45.0f, 1.0f, 0, 45, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.localn << " x " << c.factor << " / " << c.clusters);
        Probe p;
        ASSERT_EQ(Read(p, "{ initialtemperature 5 }").result, 1);
        // The factor has to be set before WarmingUp, which works out the chain length from it.
        p.SetLoopFactor(c.factor);
        DeltaScriptProblem prob(100.0f, {1.0f}, c.localn);
        SA_Solution* s = prob.CreateSolution();
        SA_Solution* b = prob.CreateSolution();
        p.WarmingUp(prob, *s, *b, MPI_COMM_SELF);
        EXPECT_EQ(p.GetChainLength0(), c.l0);
        EXPECT_EQ(p.GetChainLength(), c.l0);
        p.SetClusterNumber(5, 2);  // an earlier level: the undivided length stays
        p.SetClusterNumber(c.clusters, 2);
        // The division starts from the undivided length each time. In the first case 90 / 3 gives
        // 30; dividing the result of the earlier level again would give 90 / 5 = 18 and then 18 /
        // 3 = 6.
        EXPECT_EQ(p.GetChainLength(), c.l);
        EXPECT_EQ(p.GetChainLength0(), c.l0);
        // No walk without "initaccratio": the reference is the start cost.
        EXPECT_EQ(prob.next, 0u);
        EXPECT_EQ(p.GetMeanbyT0(), 100.0f);
        EXPECT_EQ(p.GetSmoothedMean(), 100.0f);
        EXPECT_EQ(p.GetStartT(), 5.0f);
        delete s;
        delete b;
    }
}

// With "initaccratio" and no start temperature, WarmingUp has to find the temperature itself by
// walking through the problem. The walk takes 20 x 2 = 40 steps, which prob.next counts.
TEST_F(AartsTest, WarmingUpWalk)
{
    Probe p;
    ASSERT_EQ(Read(p, "{ SA_Scheduler { initaccratio 0.9 } subchainfactor 2 }").result, 1);
    DeltaScriptProblem prob(100.0f, {3.0f, -1.0f}, 20.0f);
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    p.StartClock();
    testing::internal::CaptureStdout();
    p.WarmingUp(prob, *s, *b, MPI_COMM_SELF);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(prob.next, 40u);  // the walk has the chain length
    EXPECT_GT(p.GetStartT(), 0.0f);
    EXPECT_TRUE(std::isfinite(p.GetStartT()));
    EXPECT_GT(p.GetMeanbyT0(), 90.0f);  // the walk's mean energy
    // After a walk the two means differ in origin: the reference is the mean over the walk, while
    // the smoothed mean starts from the cost of its last solution. Without a walk both are the
    // start cost.
    EXPECT_EQ(p.GetSmoothedMean(), prob.GetCost(*s));  // where the walk ended
    delete s;
    delete b;
}

TEST_F(AartsTest, TemperatureStepAndStopTest)
{
    // T = 10, energies with sigma 5: T' = 10 / (1 + 10 ln 1.1 / 15).
    Probe p;
    p.SetStartT(10.0f);
    // Mean 10 and squared deviations 25, 0 and 25: divided by n - 1 = 2 this gives a variance of
    // 25, so sigma is 5. The 15 in the formula above is three times sigma, and 1.1 is 1 plus the
    // default delta.
    for (float e : {5.0f, 10.0f, 15.0f}) p.SetNewE(e);
    ASSERT_FLOAT_EQ(p.GetSigma(), 5.0f);
    p.SmoothedMean = 100.0f;
    p.MeanbyT0 = 100.0f;
    p.UpdateTemperature();
    EXPECT_NEAR(p.GetT(), 10.0 / (1.0 + 10.0 * std::log(1.1) / 15.0), 1e-5);
    EXPECT_NEAR(p.GetT(), 9.40, 0.01);
    EXPECT_EQ(p.LastT, 10.0f);
    EXPECT_EQ(p.LastSmoothedMean, 100.0f);
    // The default omega of 0.8 weighs the old smoothed mean and the rest goes to the new chain
    // mean, so the result is 2 + 80 = 82.
    EXPECT_FLOAT_EQ(p.SmoothedMean, 0.2f * 10.0f + 0.8f * 100.0f);  // chain mean 10
    EXPECT_EQ(p.GetNIter(), 0u);  // a new chain

    // Stop test: T = 9, LastT = 10, smoothed 98 after 100, reference 100:
    // slope 2, Z = 0.18.
    Probe q;
    q.T = 9.0f;
    q.LastT = 10.0f;
    q.SmoothedMean = 98.0f;
    q.LastSmoothedMean = 100.0f;
    q.MeanbyT0 = 100.0f;
    // Z is T times slope over reference, 9 x 2 / 100 = 0.18, far above the default epsilon of
    // 0.0001. The next two checks place epsilon at 0.18, which stops the run, and just below it,
    // which does not.
    EXPECT_EQ(q.Frozen(), 0);
    q.epsilon = 0.18f;
    EXPECT_EQ(q.Frozen(), 1);
    q.epsilon = 0.17f;
    EXPECT_EQ(q.Frozen(), 0);
    // A reference mean of 0 never stops the run by the criterion.
    q.MeanbyT0 = 0.0f;
    // Such a large epsilon would let any ordinary Z pass, so a result of 0 can only come from the
    // treatment of the zero reference.
    q.epsilon = 1e30f;
    EXPECT_EQ(q.Frozen(), 0);
    // The time limit does.
    q.timelimit = 0;
    EXPECT_EQ(q.Frozen(), 1);
}

TEST_F(AartsTest, ChainOfRejectionsKeepsTemperatureAndStops)
{
    // Every proposal rejected: all energies equal, sigma 0. The temperature
    // stays, nothing undefined enters it or the log, and the run stops.
    Probe p;
    ASSERT_EQ(Read(p, "{ initialtemperature 4 }").result, 1);
    DeltaScriptProblem prob(50.0f, {1e30f}, 9.0f);
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    p.StartClock();
    p.SetStartE(50.0f);
    p.WarmingUp(prob, *s, *b, MPI_COMM_SELF);
    const RunRecord rec = DriveChains(p, prob, *s, *b, 100);
    EXPECT_EQ(rec.chains, 1);
    // The neighbourhood of 9 gives a chain length of 9, and a chain ends only when its iteration
    // count exceeds the length, hence 10.
    EXPECT_EQ(rec.chain_lengths[0], 10u);
    EXPECT_EQ(p.GetT(), 4.0f);
    EXPECT_EQ(p.GetSigma(), 0.0f);
    std::ostringstream log;
    p.CreateLog(log, MPI_COMM_SELF);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix of the log.
    EXPECT_EQ(log.str().rfind("Sched=Aarts LoopFct=1 OT=MIN T(0)=4 ", 0), 0u) << log.str();
    EXPECT_NE(log.str().find(" d=0.1 eps=0.0001"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("nan"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("inf"), std::string::npos) << log.str();
    delete s;
    delete b;
}

// With delta = -1 the temperature formula would need the logarithm of 1 + delta = 0, which is
// undefined. The value therefore stands for a constant temperature: T stays at 3 and the run ends
// after one chain, although the proposed steps here are small, unlike in the test before.
TEST_F(AartsTest, DeltaMinusOneFreezesTheTemperature)
{
    Probe p;
    ASSERT_EQ(Read(p, "{ delta -1 initialtemperature 3 }").result, 1);
    DeltaScriptProblem prob(50.0f, {2.0f, -2.0f, 1.0f}, 30.0f);
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    p.StartClock();
    p.SetStartE(50.0f);
    p.WarmingUp(prob, *s, *b, MPI_COMM_SELF);
    const RunRecord rec = DriveChains(p, prob, *s, *b, 100);
    EXPECT_EQ(rec.chains, 1);
    EXPECT_EQ(p.GetT(), 3.0f);
    delete s;
    delete b;
}
