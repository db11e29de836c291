// The sequential Aarts schedule: chain length, warming-up and reference
// mean, a whole run, the reader and the run-log fragment. The temperature
// step, the smoothing and the stop test it shares with the parallel Aarts
// schedule are tested over both classes in schedule_pairs_test.cpp.
#include "SA_SeqAartsScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parrandom.h"
#include "sched_problems.h"

using namespace sched_test;

namespace {

// Drives a sequential annealing schedule through scripted problems whose cost changes are known in
// advance, so that temperatures, means and chain lengths can be worked out by hand. The probe
// makes protected state public, which lets the tests read values the schedule keeps to itself and
// plant some of them. A typical test reads a configuration section, warms up on a start solution,
// which fixes the chain length, start temperature and reference mean, and then runs chains until
// the schedule freezes or a cap is met. The optimisation direction is a global that the reader can
// change, so it has to be put back between cases.
class AartsProbe : public SA_SeqAartsScheduler {
public:
    using SA_Scheduler::T;
    using SA_Scheduler::wt;
    using SA_SeqAartsScheduler::delta;
    using SA_SeqAartsScheduler::epsilon;
    using SA_SeqAartsScheduler::GlobalBestE;
    using SA_SeqAartsScheduler::L;
    using SA_SeqAartsScheduler::L0;
    using SA_SeqAartsScheduler::LastSmoothedMean;
    using SA_SeqAartsScheduler::LastT;
    using SA_SeqAartsScheduler::MeanbyT0;
    using SA_SeqAartsScheduler::n_smooth;
    using SA_SeqAartsScheduler::omega;
    using SA_SeqAartsScheduler::SmoothedMean;
    using SA_SeqAartsScheduler::subchainfactor;
};

class SeqAartsTest : public ::testing::Test {
protected:
    // The fixed seed makes the random decisions of a run repeatable.
    void SetUp() override
    {
        OptType = Opt::MIN;
        init_rand(42);
    }
    void TearDown() override { OptType = Opt::MIN; }
};

// Reads a section and returns what the reader printed; the reader's own result goes to *result.
// The capture ends before the return, as GoogleTest allows one capture of stdout at a time.
std::string ReadCaptured(SA_Scheduler& s, const std::string& section, int* result)
{
    testing::internal::CaptureStdout();
    *result = ReadSection(s, section);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST_F(SeqAartsTest, Defaults)
{
    AartsProbe p;
    EXPECT_FLOAT_EQ(p.subchainfactor, 1.0f);
    EXPECT_FLOAT_EQ(p.delta, 0.1f);
    EXPECT_FLOAT_EQ(p.epsilon, 0.0001f);
    EXPECT_FLOAT_EQ(p.omega, 0.8f);
    EXPECT_EQ(p.L, 100u);
    EXPECT_EQ(p.L0, 100u);
    EXPECT_EQ(p.n_smooth, 10u);
    EXPECT_EQ(p.SmoothedMean, 0.0f);
    // 1e38 stands for "no energy seen yet": any real cost is lower.
    EXPECT_EQ(p.GlobalBestE, 1e38f);
    // The qualified call bypasses virtual dispatch, so this compares the schedule's own output
    // object with the one of its base.
    EXPECT_NE(p.GetSchedulerOutput(), p.SA_Scheduler::GetSchedulerOutput());
}

// The chain length is the neighbourhood size times subchainfactor: 45 * 2 = 90. It replaces the
// default of 100 during the warming-up, although the configured temperature makes a walk
// unnecessary.
TEST_F(SeqAartsTest, ChainLengthFromNeighbourhoodAndFactor)
{
    AartsProbe p;
    ASSERT_EQ(ReadSection(p, "{ SA_Scheduler { initialtemperature 10 } subchainfactor 2 }"), 1);
    DeltaScriptProblem prob(100.0f, {3.0f, -2.0f, -1.0f}, 45.0f);
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    p.SetStartE(prob.GetCost(*s));
    p.WarmingUp(prob, *s, *b);
    EXPECT_EQ(p.L, 90u);
    EXPECT_EQ(p.L0, 90u);
    const RunRecord rec = DriveChains(p, prob, *s, *b, 3);
    // Without at least one chain the loop below would pass without checking anything.
    ASSERT_GE(rec.chains, 1);
    // A chain ends on the proposal after the L-th, hence 91 and not 90.
    for (unsigned long len : rec.chain_lengths) EXPECT_EQ(len, 91u);
    delete s;
    delete b;
}

// With delta -1 the temperature stays at 10 after the first chain. An unchanged temperature counts
// as frozen, so the run ends there, far below the cap of 100 chains.
TEST_F(SeqAartsTest, DeltaMinusOneStopsAfterTheFirstChain)
{
    AartsProbe p;
    ASSERT_EQ(ReadSection(p, "{ SA_Scheduler { initialtemperature 10 } delta -1 }"), 1);
    DeltaScriptProblem prob(100.0f, {3.0f, -2.0f, -1.0f}, 10.0f);
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    p.SetStartE(prob.GetCost(*s));
    p.WarmingUp(prob, *s, *b);
    const RunRecord rec = DriveChains(p, prob, *s, *b, 100);
    EXPECT_EQ(rec.chains, 1);
    EXPECT_EQ(p.GetT(), 10.0f);
    delete s;
    delete b;
}

TEST_F(SeqAartsTest, WarmingUpWithoutConfiguredTemperature)
{
    // no nested base section: mode 3, the walk runs with L proposals
    AartsProbe p;
    ASSERT_EQ(ReadSection(p, "{ subchainfactor 0.5 }"), 1);
    EXPECT_EQ(p.wt, 3);
    std::vector<float> script = {-1.0f};
    // One improvement and nine increases of 2 fill exactly one walk: L = 20 * 0.5 = 10.
    for (int i = 0; i < 9; ++i) script.push_back(2.0f);
    DeltaScriptProblem prob(100.0f, script, 20.0f);
    CostSolution s(100.0f), b(100.0f);
    p.SetStartE(100.0f);
    testing::internal::CaptureStdout();
    p.WarmingUp(prob, s, b);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Doing AartsWarmingUp()-1\n");
    EXPECT_EQ(p.L, 10u);
    // The script position shows that the walk made L proposals, no more and no fewer.
    EXPECT_EQ(prob.next, 10u);
    // The mean increase is 2, so the start temperature is 2 / ln(9/8), about 16.98.
    EXPECT_NEAR(p.GetStartT(), 2.0 / std::log(9.0 / 8.0), 1e-3);
    EXPECT_EQ(p.SmoothedMean, s.cost);  // the energy where the walk ended
    // the reference mean is that of the walk's recorded energies
    EXPECT_GT(p.MeanbyT0, 0.0f);
    // The walk's proposals are not counted as iterations of the run.
    EXPECT_EQ(p.GetNIter(), 0u);
}

TEST_F(SeqAartsTest, WarmingUpMeanOfTheWalk)
{
    // With only improvements the walk records 100, 99, ..., 90 (11 values).
    AartsProbe p;
    DeltaScriptProblem prob(100.0f, {-1.0f}, 10.0f);
    CostSolution s(100.0f), b(100.0f);
    testing::internal::CaptureStdout();
    p.WarmingUp(prob, s, b);
    testing::internal::GetCapturedStdout();
    // The start energy is one of the recorded values: (100 + 99 + ... + 90) / 11 = 95. Without it
    // the mean would be 94.5.
    EXPECT_FLOAT_EQ(p.MeanbyT0, 95.0f);
    EXPECT_EQ(p.SmoothedMean, 90.0f);
    // No move worsened the cost, so there is no increase to derive a temperature from; the start
    // is then a tiny positive value instead of 0.
    EXPECT_FLOAT_EQ(p.GetStartT(), 1e-10f);
}

TEST_F(SeqAartsTest, ConfiguredTemperatureMakesNoWalk)
{
    AartsProbe p;
    ASSERT_EQ(ReadSection(p, "{ SA_Scheduler { initialtemperature 4 } }"), 1);
    DeltaScriptProblem prob(77.0f, {1.0f}, 10.0f);
    CostSolution s(77.0f), b(77.0f);
    testing::internal::CaptureStdout();
    p.WarmingUp(prob, s, b);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(prob.next, 0u);
    // Without a walk, the cost of the start solution serves as both the reference mean and the
    // first smoothed mean.
    EXPECT_EQ(p.MeanbyT0, 77.0f);
    EXPECT_EQ(p.SmoothedMean, 77.0f);
    EXPECT_EQ(p.GetStartT(), 4.0f);
    EXPECT_EQ(p.L, 10u);
}

// A configured temperature makes the start energy the reference mean, here 0. The run must then go
// on to the cap, and neither nan nor inf may reach the log.
TEST_F(SeqAartsTest, ZeroReferenceMeanNeverStopsButPrintsNoNonsense)
{
    AartsProbe p;
    ASSERT_EQ(ReadSection(p, "{ SA_Scheduler { initialtemperature 10 } }"), 1);
    DeltaScriptProblem prob(0.0f, {1.0f, -1.0f}, 5.0f);
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    p.SetStartE(0.0f);
    p.WarmingUp(prob, *s, *b);
    ASSERT_EQ(p.MeanbyT0, 0.0f);
    const RunRecord rec = DriveChains(p, prob, *s, *b, 30);
    EXPECT_EQ(rec.chains, 30);  // only the cap ended it
    EXPECT_EQ(p.Frozen(), 0);
    std::ostringstream log;
    p.CreateLog(log);
    const std::string text = log.str();
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    // an unchanged temperature still stops the run
    p.LastT = p.GetT();
    EXPECT_EQ(p.Frozen(), 1);
    delete s;
    delete b;
}

TEST_F(SeqAartsTest, ReaderKeywordsAndMessages)
{
    AartsProbe p;
    int r = 0;
    EXPECT_EQ(ReadCaptured(p, "{ delta 0.5 epsilon 0.01 omega 0.3 subchainfactor 4 }", &r), "");
    EXPECT_EQ(r, 1);
    EXPECT_FLOAT_EQ(p.delta, 0.5f);
    EXPECT_FLOAT_EQ(p.epsilon, 0.01f);
    EXPECT_FLOAT_EQ(p.omega, 0.3f);
    EXPECT_FLOAT_EQ(p.subchainfactor, 4.0f);

    // One section, the exact text the reader must print for it, and its result: 1 accepted, 0
    // refused.
    struct Case {
        std::string section;
        std::string out;
        int result;
    };
    // For delta, -1 is a legal special value while -0.5 and -2 are refused, and a keyword may be
    // repeated. In "{ omega }" the closing brace is taken as the value. An overlong token is
    // quoted by its first 40 characters.
    const Case cases[] = {
        {"delta 1 }",
         "In SA_SeqAartsScheduler::ReadConfig: config file section does not begin with {!\n", 0},
        {"{ verboselevel 3 }",
         "In SA_SeqAartsScheduler::ReadConfig: unrecognized keyword \"verboselevel\"\n", 0},
        {"{ SA_Scheduler }",
         "Config file section for SA_Scheduler does not begin with {!\n"
         "ReadConfing for Scheduler failed!\n",
         0},
        {"{ SA_Scheduler { OptType MAX } }", "", 1},
        {"{ omega }", "In SA_SeqAartsScheduler::ReadConfig: bad value } for omega specified!\n", 0},
        // Values that keep the run from stopping: refused.
        {"{ delta -2 }", "In SA_SeqAartsScheduler::ReadConfig: bad value -2 for delta specified!\n", 0},
        {"{ delta -0.5 }",
         "In SA_SeqAartsScheduler::ReadConfig: bad value -0.5 for delta specified!\n", 0},
        {"{ delta nan }",
         "In SA_SeqAartsScheduler::ReadConfig: bad value nan for delta specified!\n", 0},
        {"{ epsilon -0.001 }",
         "In SA_SeqAartsScheduler::ReadConfig: bad value -0.001 for epsilon specified!\n", 0},
        {"{ omega -inf }",
         "In SA_SeqAartsScheduler::ReadConfig: bad value -inf for omega specified!\n", 0},
        {"{ subchainfactor inf }",
         "In SA_SeqAartsScheduler::ReadConfig: bad value inf for subchainfactor specified!\n", 0},
        {"{ delta -1 epsilon 0 delta 0 omega 2 }", "", 1},
        {"{ " + std::string(256, 'd') + " }",
         "In SA_SeqAartsScheduler::ReadConfig: token of 256 characters refused (at most 255 "
         "allowed): \"" + std::string(40, 'd') + "...\"!\n",
         0},
    };
    for (const Case& c : cases) {
        // A fresh probe keeps values set by one section, even a refused one, out of the next case.
        AartsProbe q;
        EXPECT_EQ(ReadCaptured(q, c.section, &r), c.out) << c.section.substr(0, 40);
        EXPECT_EQ(r, c.result) << c.section.substr(0, 40);
        // The section with OptType MAX changes the global, which would otherwise carry over into
        // the following cases.
        OptType = Opt::MIN;
    }
}

TEST_F(SeqAartsTest, LogFragment)
{
    AartsProbe p;
    ASSERT_EQ(ReadSection(p, "{ subchainfactor 2 delta 0.25 SA_Scheduler { initialtemperature 3 } }"),
              1);
    // Sets E(0), E and BestE to 20 and counts as one iteration, hence I=1 and AllI=1 in the log
    // although nothing was proposed.
    p.SetStartE(20.0f);
    std::ostringstream log;
    p.CreateLog(log);
    EXPECT_EQ(log.str(),
              "Sched=Aarts LoopFct=2 OT=MIN T(0)=3 InitialAcceptanceRatio=-1 T=3 I=1 AllI=1 "
              "N_dT=0 N_acc=0 N_upd=0 E(0)=20 E=20 BestE=20 d=0.25 eps=0.0001");
}

TEST_F(SeqAartsTest, ShowConfigRaisesTheInitEventOnTheChain)
{
    TempDir dir;
    {
        // The enclosing block closes the stream, so the text is on disk before the schedule looks
        // for it.
        std::ofstream out(dir.File("SA_Output.rsc"));
        out << "SA_Scheduler\n"
               "SA_OUT_INIT\n"
               "1 base T=#3\n"
               "SA_Scheduler END\n"
               "SA_SeqAartsScheduler\n"
               "SA_OUT_INIT\n"
               "1 #1 #2 #3 #4 #5 #6 #7 #8 #9 #10 #11 #12 #13\n"
               "SA_SeqAartsScheduler END\n";
    }
    InDirectory in(dir.path);
    AartsProbe p;
    p.SetStartT(2.0f);
    // Distinct values in these fields make a swapped argument visible in the printed line.
    p.SmoothedMean = 8.5f;
    p.LastSmoothedMean = 9.5f;
    p.LastT = 3.0f;
    p.MeanbyT0 = 11.0f;
    p.GlobalBestE = 12.0f;
    std::ostringstream unused;
    testing::internal::CaptureStdout();
    p.ShowConfig(unused);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SA_Scheduler OUTPUT:\n base T=2\n"
              " 1 0.1 0.0001 0.8 100 100 10 8.5 9.5 3 11 12 #??\n");
    // The text goes to standard output; the stream passed in stays untouched.
    EXPECT_EQ(unused.str(), "");
}

TEST_F(SeqAartsTest, HandDrivenRunOnALineStops)
{
    LineProblem prob(60, 30, 5.0f);
    AartsProbe p;
    ASSERT_EQ(ReadSection(p, "{ subchainfactor 20 epsilon 0.001 }"), 1);
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    prob.GetInitialSolution(*s);
    prob.Copy(*s, *b);
    StartLikeTheSolver(p, prob, *s, *b);
    // The neighbourhood of the line has size 2, so L = 2 * 20 = 40 and the chains below take 41
    // proposals.
    ASSERT_EQ(p.L, 40u);
    const RunRecord rec = DriveChains(p, prob, *s, *b, 100000);
    EXPECT_EQ(p.Frozen(), 1);
    // Staying below the cap proves that the schedule itself ended the run.
    EXPECT_LT(rec.chains, 100000);
    for (unsigned long len : rec.chain_lengths) EXPECT_EQ(len, 41u);
    for (std::size_t i = 1; i < rec.temperatures.size(); ++i)
        EXPECT_LE(rec.temperatures[i], rec.temperatures[i - 1]);
    EXPECT_EQ(p.GetBestE(), 5.0f);
    delete s;
    delete b;
}
