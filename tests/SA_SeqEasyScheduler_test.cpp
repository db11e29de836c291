// The sequential geometric schedule: chain length, warming-up, the frozen
// limit's keyword and the reader. The rules it shares with the parallel
// geometric schedule (both frozen modes, the ring buffer, the stalled
// cooling) are tested over both classes in schedule_pairs_test.cpp.
#include "SA_SeqEasyScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "parrandom.h"
#include "sched_problems.h"

using namespace sched_test;

namespace {

// Drives the sequential geometric scheduler on its own, without a solver around it, by feeding it
// configuration text and scripted problems and then looking at its internal state. The probe class
// adds no behaviour and only makes inherited members public, so the tests can read counters and
// limits that have no public accessor. A typical test reads a section, sets the start energy,
// calls WarmingUp so that the chain bound and start temperature are fixed, and then runs chains or
// inspects fields. Messages go to standard output, so they are captured and compared character by
// character.
class EasyProbe : public SA_SeqEasyScheduler {
public:
    using SA_Scheduler::n_accepts;
    using SA_Scheduler::wt;
    using SA_SeqEasyScheduler::CoolingRatio;
    using SA_SeqEasyScheduler::frozen_count;
    using SA_SeqEasyScheduler::frozen_limit;
    using SA_SeqEasyScheduler::full;
    using SA_SeqEasyScheduler::LastSolutions;
    using SA_SeqEasyScheduler::MaxChainLength;
    using SA_SeqEasyScheduler::MaxChainLength0;
    using SA_SeqEasyScheduler::Mean;
    using SA_SeqEasyScheduler::MinAccRatio;
    using SA_SeqEasyScheduler::pos;
    using SA_SeqEasyScheduler::subchainfactor;
};

// The optimisation direction and the random generator are global to the process. The fixture sets
// both before each test, so that no result depends on which tests ran earlier.
class SeqEasyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OptType = Opt::MIN;
        // A fixed seed makes the accept and refuse decisions of the driven runs repeatable.
        init_rand(42);
    }
    void TearDown() override { OptType = Opt::MIN; }
};

// Reads a section and returns what it printed, while the reader's own result goes out through the
// pointer. Googletest permits one standard output capture at a time, so callers must not have a
// capture open when they use this helper.
std::string ReadCaptured(SA_Scheduler& s, const std::string& section, int* result)
{
    testing::internal::CaptureStdout();
    *result = ReadSection(s, section);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST_F(SeqEasyTest, Defaults)
{
    EasyProbe p;
    EXPECT_FLOAT_EQ(p.CoolingRatio, 0.9f);
    EXPECT_FLOAT_EQ(p.MinAccRatio, 0.02f);
    EXPECT_FLOAT_EQ(p.subchainfactor, 1.0f);
    EXPECT_EQ(p.MaxChainLength, 0u);
    EXPECT_EQ(p.MaxChainLength0, 0u);
    EXPECT_EQ(p.frozen_count, 0u);
    EXPECT_EQ(p.frozen_limit, 5u);
    // Five slots match the default frozen_limit of 5 checked above. A change of one default has to
    // be weighed against the other.
    EXPECT_EQ(p.LastSolutions, std::vector<float>(5, 0.0f));
    EXPECT_EQ(p.Mean, 0.0f);
    EXPECT_EQ(p.pos, 0u);
    EXPECT_EQ(p.full, 0);
    EXPECT_NE(p.GetSchedulerOutput(), nullptr);
    // The qualified call skips virtual dispatch and yields the base class's trace object. The
    // derived scheduler must hand out a different one, or its own variables could not be traced.
    EXPECT_NE(p.GetSchedulerOutput(), p.SA_Scheduler::GetSchedulerOutput());
}

TEST_F(SeqEasyTest, ChainLengthBound)
{
    // The bound is the subchainlength, or the problem's local size if none was configured, times
    // subchainfactor and rounded up. With subchainlength 100 and factor 0.5 the result is 50, and
    // the local size 7 plays no part. A local size of 10.2 with the default factor 1 gives 11.
    struct Case {
        float local_n;
        const char* keywords;
        unsigned long bound;
    };
    // The last row guards the rounding. The float nearest to 0.1 lies slightly above a tenth, so a
    // product formed in higher precision would exceed 10 and round up to 11.
    const Case cases[] = {
        {45.0f, "", 45},
        {45.0f, "subchainfactor 2", 90},
        {7.0f, "subchainlength 100 subchainfactor 0.5", 50},
        {10.2f, "", 11},
        {66.0f, "subchainfactor 0.1", 7},  // 6.6 rounded up
        {100.0f, "subchainfactor 0.1", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local_n << " " << c.keywords);
        EasyProbe p;
        ASSERT_EQ(ReadSection(p, std::string("{ SA_Scheduler { initialtemperature 10 } ") +
                                     c.keywords + " }"),
                  1);
        DeltaScriptProblem prob(100.0f, {1.0f}, c.local_n);
        CostSolution s(100.0f), b(100.0f);
        p.SetStartE(100.0f);
        p.WarmingUp(prob, s, b);
        // Both lengths hold the final bound after WarmingUp, so the factor has been applied to the
        // two alike.
        EXPECT_EQ(p.MaxChainLength, c.bound);
        EXPECT_EQ(p.MaxChainLength0, c.bound);
        EXPECT_EQ(prob.next, 0u);  // the configured temperature stays
        EXPECT_EQ(p.GetStartT(), 10.0f);
    }
}

TEST_F(SeqEasyTest, ChainsHaveBoundPlusOneIterations)
{
    // One round takes the length from the problem's local size, the other from the section. This
    // shows that the extra iteration does not depend on where the bound came from.
    for (const char* keywords : {"", "subchainlength 100 subchainfactor 0.5"}) {
        EasyProbe p;
        ASSERT_EQ(ReadSection(p, std::string("{ SA_Scheduler { initialtemperature 10 } ") +
                                     keywords + " }"),
                  1);
        DeltaScriptProblem prob(100.0f, {1.0f, -1.0f}, 45.0f);
        SA_Solution* s = prob.CreateSolution();
        SA_Solution* b = prob.CreateSolution();
        p.SetStartE(prob.GetCost(*s));
        p.WarmingUp(prob, *s, *b);
        const RunRecord rec = DriveChains(p, prob, *s, *b, 3);
        // A chain ends only once the iteration count has passed the bound. A local size of 45
        // therefore gives 46 iterations, and 100 * 0.5 = 50 gives 51.
        const unsigned long expected = (keywords[0] == '\0') ? 46u : 51u;
        ASSERT_EQ(rec.chains, 3);
        for (unsigned long len : rec.chain_lengths) EXPECT_EQ(len, expected) << keywords;
        // the temperature falls by the cooling ratio per chain
        EXPECT_FLOAT_EQ(rec.temperatures[1], 9.0f);
        EXPECT_FLOAT_EQ(rec.temperatures[2], 8.1f);
        // CreateSolution hands ownership to the caller, so both solutions are released here at the
        // end of each round.
        delete s;
        delete b;
    }
}

TEST_F(SeqEasyTest, WarmingUpSearchesTheStartTemperatureWithTheChainLength)
{
    // The flag tells whether WarmingUp must make a trial walk to find a start temperature. It may
    // skip the walk only when initialtemperature was given.
    struct Case {
        const char* section;
        bool walks;
    };
    const Case cases[] = {
        {"{ }", true},                                         // mode 3, no nested section
        {"{ SA_Scheduler { initaccratio 0.8 } }", true},
        {"{ SA_Scheduler { initialtemperature 3 } }", false},
        // a configured start temperature wins over initaccratio
        {"{ SA_Scheduler { initialtemperature 3 initaccratio 0.8 } }", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        EasyProbe p;
        ASSERT_EQ(ReadSection(p, c.section), 1);
        // The script mixes a gain with three losses, so the walk sees cost increases from which a
        // positive temperature can be derived. The local size of 20 is also the number of
        // proposals the walk is expected to make.
        DeltaScriptProblem prob(100.0f, {-1.0f, 2.0f, 2.0f, 2.0f}, 20.0f);
        CostSolution s(100.0f), b(100.0f);
        p.SetStartE(100.0f);
        testing::internal::CaptureStdout();
        p.WarmingUp(prob, s, b);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.MaxChainLength, 20u);
        if (c.walks) {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // a prefix. The rest of the walk's output is left open.
            EXPECT_EQ(out.rfind("Doing AartsWarmingUp()", 0), 0u) << out;
            // The script position counts the proposals drawn. A value of 20 ties the length of the
            // walk to MaxChainLength, and the other branch expects 0 because nothing may be
            // proposed there.
            EXPECT_EQ(prob.next, 20u);
            EXPECT_GT(p.GetStartT(), 0.0f);
            EXPECT_NE(p.GetStartT(), 3.0f);
            EXPECT_EQ(p.GetT(), p.GetStartT());
        } else {
            EXPECT_EQ(out, "");
            EXPECT_EQ(prob.next, 0u);
            EXPECT_EQ(p.GetStartT(), 3.0f);
        }
    }
}

TEST_F(SeqEasyTest, WarmingUpNeverHandsOnAnUnusableTemperature)
{
    // Only improvements during the walk: the tiny start value, not 0 or NaN.
    EasyProbe p;
    // A script of gains alone leaves the walk without any cost increase to average.
    DeltaScriptProblem prob(100.0f, {-1.0f}, 10.0f);
    CostSolution s(100.0f), b(100.0f);
    p.SetStartE(100.0f);
    testing::internal::CaptureStdout();
    p.WarmingUp(prob, s, b);
    testing::internal::GetCapturedStdout();
    // A temperature of zero or NaN would spoil later acceptance tests and could not be repaired by
    // multiplying with the cooling ratio. The small positive floor keeps the value usable.
    EXPECT_FLOAT_EQ(p.GetStartT(), 1e-10f);
    EXPECT_GT(p.GetT(), 0.0f);
}

// Values that would make the run hang or go wrong fail the section.
TEST_F(SeqEasyTest, RefusedValues)
{
    struct Case {
        const char* section;
        const char* message;
    };
    // The rows cover values past either end of a range, text that is no number, a fraction for an
    // integer keyword, an integer above 2^32 and the non-finite spellings. The message repeats the
    // token as it was written, so -inf and 1.0001 have to come back unchanged.
    const Case cases[] = {
        {"{ coolingratio 1.0001 }", "bad value 1.0001 for coolingratio"},
        {"{ coolingratio 2 }", "bad value 2 for coolingratio"},
        {"{ coolingratio 0 }", "bad value 0 for coolingratio"},
        {"{ coolingratio -1 }", "bad value -1 for coolingratio"},
        {"{ coolingratio x }", "bad value x for coolingratio"},
        {"{ subchainlength 99999999999 }", "bad value 99999999999 for subchainlength"},
        {"{ subchainlength 10.5 }", "bad value 10.5 for subchainlength"},
        {"{ coolingratio inf }", "bad value inf for coolingratio"},
        {"{ subchainfactor nan }", "bad value nan for subchainfactor"},
        {"{ subchainfactor -inf }", "bad value -inf for subchainfactor"},
        {"{ minaccratio nan }", "bad value nan for minaccratio"},
        {"{ subchainlength -5 }", "bad value -5 for subchainlength"},
    };
    for (const Case& c : cases) {
        EasyProbe p;
        int result = -1;
        const std::string out = ReadCaptured(p, c.section, &result);
        EXPECT_EQ(result, 0) << c.section;
        EXPECT_EQ(out, std::string("In SA_SeqEasyScheduler::ReadConfig: ") + c.message +
                           " specified!\n")
            << c.section;
    }
    // The limits of the ratio and large finite factors are taken.
    for (const char* section : {"{ coolingratio 1 }", "{ coolingratio 1e-30 }",
                                "{ subchainfactor 1e30 }", "{ subchainlength 0 }"}) {
        // The ratio may be exactly 1 but not 1.0001, and it may be tiny but not 0. A
        // subchainlength of 0 is legal because it equals the default, which lets the problem's
        // local size decide.
        EasyProbe p;
        int result = -1;
        EXPECT_EQ(ReadCaptured(p, section, &result), "") << section;
        EXPECT_EQ(result, 1) << section;
    }
}

TEST_F(SeqEasyTest, FrozenLimitKeyword)
{
    // Three outcomes are kept apart: a usable limit is stored, a number below 1 is reported but
    // the section still succeeds with the default 5, and a word makes the section fail.
    struct Case {
        const char* value;
        std::string out;
        unsigned long limit;
    };
    const Case cases[] = {
        {"7", "", 7},
        {"1", "", 1},
        // Reported, the limit stays; no number refuses the section.
        {"0", "In SA_SeqEasyScheduler::ReadConfig: bad value 0 for frozenlimit specified!\n", 5},
        {"-3", "In SA_SeqEasyScheduler::ReadConfig: bad value -3 for frozenlimit specified!\n", 5},
        {"none", "In SA_SeqEasyScheduler::ReadConfig: bad value none for frozenlimit specified!\n",
         5},
    };
    for (const Case& c : cases) {
        EasyProbe p;
        int r = 0;
        EXPECT_EQ(ReadCaptured(p, std::string("{ frozenlimit ") + c.value + " }", &r), c.out)
            << c.value;
        // Only the token that is no number turns the result to 0. The rows for 0 and -3 print a
        // message and still expect 1.
        EXPECT_EQ(r, std::string(c.value) == "none" ? 0 : 1) << c.value;
        EXPECT_EQ(p.frozen_limit, c.limit) << c.value;
    }
}

TEST_F(SeqEasyTest, MinAccRatioKeyword)
{
    // Ratios from 0 up to but not including 1 are stored. Any other number here is reported,
    // replaced by -1 and does not fail the section, so both 1.25 and -0.5 end up as -1. Unlike
    // frozenlimit, a bad number does not leave the default in place.
    struct Case {
        const char* value;
        std::string out;
        float ratio;
    };
    const Case cases[] = {
        {"0.05", "", 0.05f},
        {"0", "", 0.0f},
        {"0.999", "", 0.999f},
        {"1", "In SA_SeqEasyScheduler::ReadConfig: bad value 1 for minaccratio specified!\n", -1.0f},
        {"-0.5", "In SA_SeqEasyScheduler::ReadConfig: bad value -0.5 for minaccratio specified!\n",
         -1.0f},
        {"1.25", "In SA_SeqEasyScheduler::ReadConfig: bad value 1.25 for minaccratio specified!\n",
         -1.0f},
    };
    for (const Case& c : cases) {
        EasyProbe p;
        int r = 0;
        EXPECT_EQ(ReadCaptured(p, std::string("{ minaccratio ") + c.value + " }", &r), c.out)
            << c.value;
        EXPECT_EQ(r, 1);
        EXPECT_FLOAT_EQ(p.MinAccRatio, c.ratio) << c.value;
    }
}

TEST_F(SeqEasyTest, ReaderMessagesAndResults)
{
    struct Case {
        std::string section;
        std::string out;
        int result;
    };
    // When a nested section fails, the inner message comes first and the outer one follows. Input
    // that stops before the closing brace yields 0 without a message from this reader. Overlong
    // tokens are cut to 40 characters in the report, and 256 is the shortest length refused. The
    // odd spellings are part of the expected text, so a corrected message in the scheduler needs a
    // change here too.
    const Case cases[] = {
        {"coolingratio 0.5 }",
         "In SA_SeqEasyScheduler::ReadConfig: config file section does not begin with {!\n", 0},
        {"", "In SA_SeqEasyScheduler::ReadConfig: config file section does not begin with {!\n", 0},
        {"{ }", "", 1},
        {"{ cooling 0.5 }",
         "In SA_SeqEasyScheduler::ReadConfig: unrecognized keyword \"cooling\"\n", 0},
        {"{ SA_Scheduler x }",
         "Config file section for SA_Scheduler does not begin with {!\n"
         "ReadConfing for Scheduler failed!\n",
         0},
        {"{ SA_Scheduler { bogus } }",
         "In SA_Scheduler::ReadConfig unrecognized keyword \"bogus\"\n"
         "ReadConfing for Scheduler failed!\n", 0},
        // the nested section ends the input: the failure travels outwards
        {"{ SA_Scheduler { timelimit 5",
         "ReadConfing for Scheduler failed!\n", 0},
        // a value swallows the closing brace, which is no number
        {"{ subchainfactor }",
         "In SA_SeqEasyScheduler::ReadConfig: bad value } for subchainfactor specified!\n", 0},
        {"{ coolingratio 0.5", "", 0},
        {"{ " + std::string(300, 'z') + " }",
         "In SA_SeqEasyScheduler::ReadConfig: token of 300 characters refused (at most 255 "
         "allowed): \"" + std::string(40, 'z') + "...\"!\n",
         0},
        {"{ subchainlength " + std::string(256, '1') + " }",
         "In SA_SeqEasyScheduler::ReadConfig: token of 256 characters refused (at most 255 "
         "allowed): \"" + std::string(40, '1') + "...\"!\n",
         0},
    };
    for (const Case& c : cases) {
        EasyProbe p;
        int r = -1;
        // Shortening the section keeps the rows with 256 and 300 characters readable in a failure
        // report. A shorter section is printed whole.
        EXPECT_EQ(ReadCaptured(p, c.section, &r), c.out) << c.section.substr(0, 40);
        EXPECT_EQ(r, c.result) << c.section.substr(0, 40);
    }
}

TEST_F(SeqEasyTest, KeywordsTakeEffect)
{
    EasyProbe p;
    ASSERT_EQ(ReadSection(p,
                          "{ subchainfactor 1.5 SA_Scheduler { initialtemperature 4 } "
                          "subchainlength 20 coolingratio 0.8 }"),
              1);
    EXPECT_FLOAT_EQ(p.subchainfactor, 1.5f);
    // Reading stores the raw length and leaves the factor alone, so the value is still 20 here.
    // Only WarmingUp multiplies, which would make it 20 * 1.5 = 30.
    EXPECT_EQ(p.MaxChainLength, 20u);
    EXPECT_EQ(p.MaxChainLength0, 20u);
    EXPECT_FLOAT_EQ(p.CoolingRatio, 0.8f);
    EXPECT_EQ(p.GetStartT(), 4.0f);
    // The start mode is 1 for a given temperature, 2 for a given acceptance ratio and 3 when
    // neither was configured.
    EXPECT_EQ(p.wt, 1);
    // the base section may also come after the own keywords
    EasyProbe q;
    ASSERT_EQ(ReadSection(q, "{ coolingratio 0.7 SA_Scheduler { initaccratio 0.5 } }"), 1);
    EXPECT_EQ(q.wt, 2);
    // without a nested section the mode follows the defaults
    EasyProbe d;
    ASSERT_EQ(ReadSection(d, "{ coolingratio 0.7 }"), 1);
    EXPECT_EQ(d.wt, 3);
    EXPECT_EQ(d.AartsRecommended(), 1);
}

TEST_F(SeqEasyTest, TimeLimitEndsChainsAndRun)
{
    EasyProbe p;
    // A limit of 0 has run out as soon as the clock starts. The chain must then count as finished
    // although none of its 1000 iterations took place, and the run as frozen although no chain was
    // judged.
    ASSERT_EQ(ReadSection(p, "{ SA_Scheduler { timelimit 0 } subchainlength 1000 }"), 1);
    p.StartClock();
    EXPECT_EQ(p.Equilibrium(), 1);
    EXPECT_EQ(p.Frozen(), 1);
    EasyProbe q;
    ASSERT_EQ(ReadSection(q, "{ subchainlength 2 }"), 1);
    q.SetStartT(1.0f);
    EXPECT_EQ(q.Equilibrium(), 0);
    // The iterations reported add up: 2 does not yet pass the bound of 2, while 2 + 1 = 3 does.
    // This is the bound plus one rule without a problem or a warming-up.
    q.LetOldE(2);
    EXPECT_EQ(q.Equilibrium(), 0);
    q.LetOldE(1);
    EXPECT_EQ(q.Equilibrium(), 1);
    // The end of a chain alone must not end the run while no time limit applies.
    EXPECT_EQ(q.Frozen(), 0);
}

TEST_F(SeqEasyTest, LogFragmentIsTheBaseClasses)
{
    EasyProbe p;
    std::ostringstream log;
    p.CreateLog(log);
    // Only the beginning is compared. The -1 is how a start temperature that was never set appears
    // in the log.
    EXPECT_EQ(log.str().rfind(" OT=MIN T(0)=-1 ", 0), 0u) << log.str();
}

TEST_F(SeqEasyTest, TraceSetUpAndShowConfig)
{
    TempDir dir;
    {
        // The inner block ends the stream's life, which flushes and closes the file before
        // anything tries to read it.
        std::ofstream out(dir.File("SA_Output.rsc"));
        // Each entry starts with the verbosity level from which it is printed, and #n stands for
        // the n-th trace variable. The lines at levels 3 and 4 exist to make a change of level
        // visible.
        out << "SA_Scheduler\n"
               "SA_OUT_INIT\n"
               "1 base init\n"
               "SA_OUT_EQUIYES\n"
               "1 T=#3\n"
               "SA_Scheduler END\n"
               "SA_SeqEasyScheduler\n"
               "SA_OUT_INIT\n"
               "1 easy init\n"
               "SA_OUT_EQUIYES\n"
               "1 #1 #2 #3 #4 #5 #6 #7 #8 #9\n"
               "3 level three\n"
               "4 level four\n"
               "SA_SeqEasyScheduler END\n";
    }
    InDirectory in(dir.path);
    EasyProbe p;
    p.MaxChainLength = 12;
    p.MaxChainLength0 = 13;
    p.frozen_count = 2;
    p.SetStartT(2.5f);
    std::ostringstream unused;
    // ShowConfig of this schedule raises no event at all
    testing::internal::CaptureStdout();
    p.ShowConfig(unused);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // the chain prints the base class first; the derived header is off
    testing::internal::CaptureStdout();
    p.GetSchedulerOutput()->OutputEquiYes();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SA_Scheduler OUTPUT:\n T=2.5\n 0.9 0.02 1 #?? 12 13 2 5 #??\n level three\n"
              " level four\n");
    // verboselevel is read as a real number and truncated
    ASSERT_EQ(ReadSection(p, "{ verboselevel 3.9 }"), 1);
    testing::internal::CaptureStdout();
    p.GetSchedulerOutput()->OutputEquiYes();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SA_Scheduler OUTPUT:\n T=2.5\n 0.9 0.02 1 #?? 12 13 2 5 #??\n level three\n");
}

TEST_F(SeqEasyTest, HandDrivenRunOnALineFreezes)
{
    LineProblem prob(40, 25, 1.0f);
    EasyProbe p;
    ASSERT_EQ(ReadSection(p, "{ SA_Scheduler { initaccratio 0.9 } subchainfactor 10 }"), 1);
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    prob.GetInitialSolution(*s);
    // The best solution starts as a copy of the initial one, so it is valid even before a first
    // improvement.
    prob.Copy(*s, *b);
    StartLikeTheSolver(p, prob, *s, *b);
    // The factor 10 stretches the problem's local size of 2 to a bound of 20, hence the 21
    // iterations per chain expected below.
    ASSERT_EQ(p.MaxChainLength, 20u);
    ASSERT_GT(p.GetStartT(), 0.0f);
    // The cap of 10000 chains makes a run that fails to freeze end in a failed expectation instead
    // of a hang.
    const RunRecord rec = DriveChains(p, prob, *s, *b, 10000);
    EXPECT_EQ(p.Frozen(), 1);
    EXPECT_GE(p.frozen_count, 5u);
    EXPECT_LT(rec.chains, 10000);
    for (unsigned long len : rec.chain_lengths) EXPECT_EQ(len, 21u);
    // The start temperature comes from a random walk and is not known in advance, so each
    // temperature is compared with its predecessor, beginning with the second.
    for (std::size_t i = 1; i < rec.temperatures.size(); ++i)
        EXPECT_FLOAT_EQ(rec.temperatures[i], rec.temperatures[i - 1] * 0.9f);
    // the minimum of the line is found and kept as the best
    EXPECT_EQ(p.GetBestE(), 1.0f);
    // The recorded energy and the stored solution are checked separately, since a new best energy
    // without the matching copy would pass the first test alone.
    EXPECT_EQ(prob.GetCost(*b), 1.0f);
    delete s;
    delete b;
}
