// The parallel geometric schedule in one process without MPI: the chain
// length and its division among clusters, the warming-up, the frozen rules
// on the masters' mean ratio, the reader, the display and the log fragment.
#include "SA_EasyScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "parrandom.h"
#include "sched_problems.h"

using namespace sched_test;

namespace {

// Besides the settings, this opens the mean ratios kept by SA_ClusteringScheduler. The tests write
// them directly, in place of the figures that the masters would agree on in a parallel run.
class Probe : public SA_EasyScheduler {
public:
    using SA_ClusteringScheduler::cluster_size;
    using SA_ClusteringScheduler::mean_accept_ratio;
    using SA_ClusteringScheduler::mean_update_ratio;
    using SA_ClusteringScheduler::n_cluster;
    using SA_EasyScheduler::CoolingRatio;
    using SA_EasyScheduler::frozen_count;
    using SA_EasyScheduler::frozen_limit;
    using SA_EasyScheduler::MaxChainLength;
    using SA_EasyScheduler::MaxChainLength0;
    using SA_EasyScheduler::MinAccRatio;
    using SA_EasyScheduler::subchainfactor;
    using SA_EasyScheduler::SubChainReduct;
    using SA_EasyScheduler::SubChainReductStr;
    using SA_Scheduler::wt;
};

class EasyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OptType = Opt::MIN;
        myrank = -1;
        init_rand(42);
    }
};

// Returns the reader's result and, if out is given, its standard output. Both captures are ended
// before returning, so that a test can start its own capture afterwards.
int Read(Probe& p, const std::string& section, std::string* out = nullptr)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int r = ReadSection(p, section);
    const std::string text = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    if (out != nullptr) *out = text;
    return r;
}

}  // namespace

TEST_F(EasyTest, Defaults)
{
    Probe p;
    EXPECT_EQ(p.CoolingRatio, 0.9f);
    EXPECT_EQ(p.MinAccRatio, 0.02f);
    EXPECT_EQ(p.subchainfactor, 1.0f);
    EXPECT_EQ(p.SubChainReduct, 1);
    EXPECT_STREQ(p.SubChainReductStr, "linear");
    EXPECT_EQ(p.MaxChainLength, 0u);
    EXPECT_EQ(p.frozen_limit, 5u);
    EXPECT_EQ(p.n_cluster, 1u);
    EXPECT_EQ(p.cluster_size, 1u);
    // A negative mean ratio means that no mean of the masters is known. The value 0 could not
    // serve for this, since it is a possible ratio.
    EXPECT_LT(p.mean_accept_ratio, 0.0);
    EXPECT_LT(p.mean_update_ratio, 0.0);
    EXPECT_EQ(p.GetActCluster(), 0u);
    EXPECT_EQ(p.GetDoClustering(), 0u);
}

TEST_F(EasyTest, ChainDividedAmongClustersByTheRule)
{
    struct Case {
        const char* rule;
        unsigned long clusters;
        unsigned long length;
    };
    // The rule "linear" divides by the cluster count and "sqrt" by its square root, cut to a whole
    // number: for 3 clusters the root counts as 1 and the length stays 100, for 9 it is 3 and 100
    // / 3 gives 33. The helper wurzel would give 2 for 9, and so a length of 50. A count of 0
    // leaves the length as it is.
    const Case cases[] = {
        {"linear", 4, 25}, {"sqrt", 4, 50}, {"none", 4, 100}, {"sqrt", 3, 100},
        {"linear", 3, 33}, {"sqrt", 9, 33}, {"linear", 1, 100}, {"linear", 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rule << " " << c.clusters);
        Probe p;
        ASSERT_EQ(Read(p, std::string("{ subchainlength 100 subchainreduction ") + c.rule + " }"), 1);
        p.SetClusterNumber(8, 2);  // an earlier level: the undivided length stays
        p.SetClusterNumber(c.clusters, 4);
        // Under "linear" with 4 clusters this is 100 / 4 = 25. Dividing the share of the earlier
        // level again would give 100 / 8 = 12 and then 12 / 4 = 3.
        EXPECT_EQ(p.MaxChainLength, c.length);
        EXPECT_EQ(p.MaxChainLength0, 100u);
        EXPECT_EQ(p.n_cluster, c.clusters);
        EXPECT_EQ(p.cluster_size, 4u);
    }
}

TEST_F(EasyTest, ConfiguredLengthWithFactorThenDivided)
{
    Probe p;
    ASSERT_EQ(Read(p, "{ SA_Scheduler { initialtemperature 5 } subchainlength 60 subchainfactor 0.5 }"), 1);
    DeltaScriptProblem prob(100.0f, {1.0f}, 45.0f);
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    p.WarmingUp(prob, *s, *b, MPI_COMM_SELF);
    // A configured length takes precedence over the neighbourhood size of 45; the factor still
    // applies to it, so 60 x 0.5 = 30.
    EXPECT_EQ(p.MaxChainLength0, 30u);
    EXPECT_EQ(p.GetStartT(), 5.0f);  // no walk without "initaccratio"
    p.SetClusterNumber(2, 1);
    EXPECT_EQ(p.MaxChainLength, 15u);
    // The chain ends when its iteration count exceeds 15.
    p.SetStartE(100.0f);
    int iterations = 0;
    do {
        // The energy does not change, so this call serves just to count one more iteration.
        p.Accept(100.0f);
        ++iterations;
    } while (!p.Equilibrium());
    EXPECT_EQ(iterations, 16);
    delete s;
    delete b;
}

TEST_F(EasyTest, WarmingUpWithoutLengthUsesTheNeighbourhood)
{
    Probe p;
    ASSERT_EQ(Read(p, "{ SA_Scheduler { initaccratio 0.9 initialtemperature 5 } subchainfactor 2 }"), 1);
    DeltaScriptProblem prob(100.0f, {2.0f}, 10.2f);
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    testing::internal::CaptureStdout();
    p.WarmingUp(prob, *s, *b, MPI_COMM_SELF);
    testing::internal::GetCapturedStdout();
    // The neighbourhood size is rounded up before the factor is applied: 11 x 2 = 22. Rounding
    // after the multiplication would turn 20.4 into 21.
    EXPECT_EQ(p.MaxChainLength0, 22u);  // ceil(10.2) * 2
    // "initaccratio" replaces the configured start temperature by the
    // walk's estimate: only worsening steps of 2, so 2 / ln(1 / 0.9).
    EXPECT_NEAR(p.GetStartT(), 2.0 / std::log(1.0 / 0.9), 1e-3);
    delete s;
    delete b;
}

// UpdateTemperature judges the chain just finished: an unproductive one raises frozen_count by
// one, a productive one sets it back to 0. The steps below build on each other, so their order
// matters.
TEST_F(EasyTest, FrozenTestUsesTheMastersMeanRatio)
{
    Probe p;
    p.SetStartE(1000.0f);
    p.SetStartT(1.0f);
    // One move in 101 proposals: locally unproductive.
    p.Accept(p.GetE() - 1.0f);
    // Adds 100 iterations without a move, which brings the ratio to 1 / 101, about 0.0099 and
    // below the default minimum of 0.02.
    p.LetOldE(100);
    p.UpdateTemperature();
    EXPECT_EQ(p.frozen_count, 1u);
    // One move in 101 proposals, locally below the minimum, but the
    // masters' mean says productive.
    p.Accept(p.GetE() - 1.0f);
    p.LetOldE(100);
    p.mean_accept_ratio = 0.5;
    p.UpdateTemperature();
    EXPECT_EQ(p.frozen_count, 0u);
    // Without any move the chain is unproductive whatever the mean says.
    p.LetOldE(100);
    p.mean_accept_ratio = 0.5;
    p.UpdateTemperature();
    EXPECT_EQ(p.frozen_count, 1u);
    p.mean_accept_ratio = -1.0;
    // A mean below the minimum counts as unproductive even when the own
    // chain accepted much.
    for (int i = 0; i < 50; ++i) p.Accept(p.GetE() - 1.0f);
    p.mean_accept_ratio = 0.01;
    p.UpdateTemperature();
    // All 50 proposals of this chain were moves, yet the mean of 0.01 lies below 0.02 and decides.
    // The count goes on from the 1 left by the chain before.
    EXPECT_EQ(p.frozen_count, 2u);
}

TEST_F(EasyTest, MovesRecordedWithoutAcceptAreMoves)
{
    // The clustered loop decides with TryAcceptance and records a move of
    // its cluster with SetNewE.
    Probe p;
    p.SetStartE(1000.0f);
    p.SetStartT(1.0f);
    for (int i = 0; i < 10; ++i)
        if (p.TryAcceptance(p.GetE() - 1.0f)) p.SetNewE(p.GetE() - 1.0f);
    // All ten proposals lowered the energy, so the chain is productive even though Accept was
    // never called.
    p.UpdateTemperature();
    EXPECT_EQ(p.frozen_count, 0u);
    // Updates that keep the energy are no moves.
    for (int i = 0; i < 10; ++i)
        if (p.TryAcceptance(p.GetE())) p.SetNewE(p.GetE());
    p.UpdateTemperature();
    // Acceptances at equal energy do not make a chain productive; otherwise a search wandering
    // over solutions of the same cost would never count as frozen.
    EXPECT_EQ(p.frozen_count, 1u);
}

TEST_F(EasyTest, KeywordsTakeEffect)
{
    struct Case {
        const char* section;
        int rule;
        const char* rule_text;
    };
    // Each rule has a number and a text, which must change together. The last case shows that a
    // later keyword replaces an earlier one.
    const Case cases[] = {
        {"{ subchainreduction sqrt }", 2, "sqrt"},
        {"{ subchainreduction none }", 3, "none"},
        {"{ subchainreduction none subchainreduction linear }", 1, "linear"},
    };
    for (const Case& c : cases) {
        Probe p;
        EXPECT_EQ(Read(p, c.section), 1) << c.section;
        EXPECT_EQ(p.SubChainReduct, c.rule) << c.section;
        EXPECT_STREQ(p.SubChainReductStr, c.rule_text) << c.section;
    }
    Probe p;
    ASSERT_EQ(Read(p, "{ coolingratio 1 frozenlimit 7 minaccratio 0.1 subchainfactor 3 }"), 1);
    EXPECT_EQ(p.CoolingRatio, 1.0f);  // a constant temperature is allowed
    EXPECT_EQ(p.frozen_limit, 7u);
    EXPECT_EQ(p.MinAccRatio, 0.1f);
    EXPECT_EQ(p.subchainfactor, 3.0f);
    EXPECT_EQ(p.wt, 3);  // no base section: the default mode
}

TEST_F(EasyTest, RefusedValuesFailTheSection)
{
    // A NaN compares false with every limit, so a plain test for too small or too large would let
    // it through; it needs its own case. Infinite values are tested for both signs.
    for (const char* section : {"{ coolingratio 1.01 }", "{ coolingratio -0.5 }", "{ coolingratio nan }",
                                "{ subchainfactor nan }", "{ subchainfactor -inf }", "{ minaccratio inf }",
                                "{ subchainlength -1 }"}) {
        Probe p;
        std::string out;
        EXPECT_EQ(Read(p, section, &out), 0) << section;
        EXPECT_NE(out.find("In SA_EasyScheduler::ReadConfig: bad value "), std::string::npos) << out;
        // The scheduler is new for each section, so finding the defaults here shows that a refused
        // value is not stored before the reader fails.
        EXPECT_EQ(p.CoolingRatio, 0.9f) << section;
        EXPECT_EQ(p.subchainfactor, 1.0f) << section;
        EXPECT_EQ(p.MinAccRatio, 0.02f) << section;
        EXPECT_EQ(p.MaxChainLength0, 0u) << section;
    }
}

TEST_F(EasyTest, DisplayAndLogFragmentWithoutMPI)
{
    Probe p;
    ASSERT_EQ(Read(p, "{ SA_Scheduler { initialtemperature 3 } coolingratio 0.5 subchainlength 40 "
                      "subchainreduction none frozenlimit 4 }"),
              1);
    std::ostringstream shown;
    // Whatever ShowConfig prints to standard output besides the given stream is caught and
    // dropped; only the stream's text is compared.
    testing::internal::CaptureStdout();
    p.ShowConfig(shown);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown.str(),
              "SA_EasyScheduler Konfiguration:\n\tcooling factor:       0.5\n"
              "\tstart temperature:    3\n\tmax subchain length:  40\n"
              "\tMinAcceptRatio:       0.02\n\tFrozenlimit:          4\n"
              "\tsubchain shortening:  n\n");
    std::ostringstream log;
    p.CreateLog(log, MPI_COMM_SELF);
    std::ostringstream seq;
    // The qualified call runs the base class version on the same object. Its text is inserted into
    // the expected line, so this test pins down only what the derived class puts around it, and
    // changes to the base fragment do not break it.
    p.SA_Scheduler::CreateLog(seq);
    EXPECT_EQ(log.str(), "Sched=Easy" + seq.str() + " MinAc=0.02 FL=4 C=0.5 LN=40 Short=n");
}

TEST_F(EasyTest, MeanRatiosFallBackToTheOwn)
{
    Probe p;
    p.SetStartE(10.0f);
    p.SetStartT(1.0f);
    p.Accept(9.0f);
    // One move and three iterations without one give an own accept ratio of 1 / 4 = 0.25.
    p.LetOldE(3);
    EXPECT_FLOAT_EQ(static_cast<float>(p.GetMeanAcceptRatio()), p.GetAcceptRatio());
    EXPECT_FLOAT_EQ(static_cast<float>(p.GetMeanUpdateRatio()), p.GetUpdateRatio());
    p.OutputSubchainStatistics(std::cout);
    // Printing the statistics also has an effect on the state: the mean, negative until now, is
    // filled with the own ratio.
    EXPECT_FLOAT_EQ(static_cast<float>(p.mean_accept_ratio), p.GetAcceptRatio());
    p.mean_accept_ratio = 0.75;
    // Once a mean that is not negative is set, it is returned in place of the own 0.25.
    EXPECT_EQ(p.GetMeanAcceptRatio(), 0.75);
}
