// The clustering decision model from given measurements, without MPI: the
// time per move, the dilation, speed-up times efficiency, and the decision
// with each criterion and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "ClusteringModel.h"

namespace {

// Levels of 1, 2 and 4 processes; a trial and an undo take 1 each, every
// communication of a cluster comm (a process alone communicates nothing).
ClusteringMeasurements Times(double comm, int current = 0)
{
    ClusteringMeasurements m;
    const int procs[3] = {1, 2, 4};
    for (int l = 0; l < 3; ++l) {
        m.nproc[l] = procs[l];
        m.comm[0][l] = l == 0 ? 0.0 : comm;
        m.comm[1][l] = l == 0 ? 0.0 : comm;
    }
    m.current = current;
    m.current_comm[0] = m.comm[0][current];
    m.current_comm[1] = m.comm[1][current];
    m.trial = 1.0;
    m.reset = 1.0;
    return m;
}

TEST(ClusteringModel, TimePerMoveCountsTrialsUndoesAndCommunications)
{
    ClusteringMeasurements m = Times(0.0);
    EXPECT_DOUBLE_EQ(ClusteringModel(m).EstimateT(0, 10.0), 19.0);
    // Level 1: e trials, e - 1 undone with a communication without a move
    // each, one communication of the move.
    m.comm[0][1] = 0.5;
    m.comm[1][1] = 2.0;
    EXPECT_DOUBLE_EQ(ClusteringModel(m).EstimateT(1, 4.0), 4.0 + 3.0 * 1.5 + 2.0);
    // At the level the run works at, the times of the last subchain count.
    m.current = 1;
    m.current_comm[0] = 0.0;
    m.current_comm[1] = 0.0;
    EXPECT_DOUBLE_EQ(ClusteringModel(m).EstimateT(1, 4.0), 7.0);
}

TEST(ClusteringModel, DilationOfALevelAndItsLine)
{
    const double e1 = 1.0 / (1.0 - 0.81);
    std::ostringstream out;
    EXPECT_NEAR(ClusteringModel(Times(0.0)).EstimateDilation(1, 10.0, e1, out), 1.1, 1e-9);
    EXPECT_EQ(out.str(), "Bei Clusterlevel 1 eff_r 0.909091 wait_r 0 dilation_r 1.1\n");
    // Waiting for the communications makes it larger.
    std::ostringstream ignored;
    EXPECT_GT(ClusteringModel(Times(1.0)).EstimateDilation(1, 10.0, e1, ignored), 1.1);
}

TEST(ClusteringModel, SpeedUpTimesEfficiencyComparesTwoLevels)
{
    std::ostringstream out;
    const double e1 = 1.0 / (1.0 - 0.81);
    // t0 = 19 alone and at level 0; at level 1, e1 + (e1 - 1) = 9.53: a
    // speed-up of 1.99 on two processes, 3.98 / 2 > 1.
    EXPECT_TRUE(ClusteringModel(Times(0.0)).BetterEffSp(0, 10.0, 10.0, e1, out));
    EXPECT_EQ(out.str().rfind("E1 1 SE1 1 E2 0.99", 0), 0u) << out.str();
    // Communications far dearer than a trial: the larger cluster loses.
    std::ostringstream ignored;
    EXPECT_FALSE(ClusteringModel(Times(100.0)).BetterEffSp(0, 10.0, 10.0, e1, ignored));
}

struct DecisionCase {
    const char* name;
    double comm;
    int current;
    double update, accept, min_eff;
    bool verbose;
    bool decided, rise, too_early;
    const char* printed;  // the beginning of what the criteria print ("" for nothing)
};

const DecisionCase kDecisions[] = {
    // The time per move falls at the next level, and two processes are
    // not more than 1 / a = 10 trials per acceptance.
    {"TimePerMoveFalls", 0.0, 0, 0.1, 0.1, 0.0, false, true, true, false, ""},
    {"TimePerMoveRises", 100.0, 0, 0.1, 0.1, 0.0, false, true, false, false, ""},
    // More processes at the next level than trials per acceptance.
    {"TooEarly", 0.0, 0, 0.1, 0.6, 0.0, false, true, false, true, ""},
    // Nothing to estimate from: no move, no acceptance, nearly every trial
    // a move.
    {"NoMove", 0.0, 0, 0.0, 0.1, 0.0, false, false, false, false, ""},
    {"NoAcceptance", 0.0, 0, 0.1, 0.0, 0.0, false, false, false, false, ""},
    {"AlmostEveryTrialMoves", 0.0, 0, 0.95, 0.95, 0.0, false, false, false, false, ""},
    // A bound of 0.5 on the efficiency: rise while the dilation stays below 2.
    {"DilationBelowBound", 0.0, 0, 0.1, 0.1, 0.5, false, true, true, false,
     "Bei Clusterlevel 1 eff_r 0.909091 wait_r 0 dilation_r 1.1\n"},
    {"DilationAboveBound", 100.0, 0, 0.1, 0.1, 0.5, false, true, false, false,
     "Bei Clusterlevel 1 "},
    {"SpeedUpTimesEfficiency", 0.0, 0, 0.1, 0.1, 1.1, false, true, true, false, "E1 1 SE1 1 "},
    // The verbose mode adds the current level's dilation first.
    {"VerboseShowsTheCurrentLevel", 0.0, 0, 0.1, 0.1, 0.0, true, true, true, false,
     "Bei Clusterlevel 0 "},
    // At the highest level there is no next one to compare with.
    {"TopLevel", 0.0, 2, 0.1, 0.1, 0.5, false, true, false, false, ""},
};

class ClusteringDecisionTest : public testing::TestWithParam<DecisionCase> {};

TEST_P(ClusteringDecisionTest, Decide)
{
    const DecisionCase& c = GetParam();
    std::ostringstream out;
    const ClusteringDecision d = ClusteringModel(Times(c.comm, c.current))
                                     .Decide(2, c.update, c.accept, c.min_eff, c.verbose, out);
    EXPECT_EQ(d.decided, c.decided);
    EXPECT_EQ(d.rise, c.rise);
    EXPECT_EQ(d.too_early, c.too_early);
    if (std::string(c.printed).empty()) {
        EXPECT_EQ(out.str(), "");
    } else {
        EXPECT_EQ(out.str().rfind(c.printed, 0), 0u) << out.str();
    }
    if (!d.decided) return;
    EXPECT_DOUBLE_EQ(d.e0, 1.0 / c.update);
    EXPECT_DOUBLE_EQ(d.e_single, 1.0 / c.accept);
    EXPECT_EQ(d.top, c.current == 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClusteringDecisionTest, testing::ValuesIn(kDecisions),
                         [](const testing::TestParamInfo<DecisionCase>& info) {
                             return std::string(info.param.name);
                         });

// The estimates of the next level behind a decision: with u = a = 0.1 a
// cluster of two finds a move after 1 / (1 - 0.9^2) trials by either ratio.
TEST(ClusteringModel, NextLevelEstimates)
{
    std::ostringstream out;
    const ClusteringDecision d = ClusteringModel(Times(0.0)).Decide(2, 0.1, 0.1, 0.0, false, out);
    const double e1 = 1.0 / (1.0 - 0.81);
    EXPECT_NEAR(d.e1u, e1, 1e-12);
    EXPECT_NEAR(d.e1a, e1, 1e-12);
    EXPECT_NEAR(d.e1, e1, 1e-12);
    EXPECT_NEAR(d.t1, e1 + (e1 - 1.0), 1e-12);
    EXPECT_DOUBLE_EQ(d.t0, 19.0);
}

}  // namespace
