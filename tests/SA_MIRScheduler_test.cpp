// The schedule of the multiple-independent-runs solver: the temperature law
// fitted into a prescribed number of moves, the temperature bounds and
// their floors, the warming-up walk, the section reader and the log
// fragment. Runs without MPI (no rank is known).
#include "SA_MIRScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "sched_problems.h"

using namespace sched_test;

namespace {

// The schedule with its configured bounds exposed.
class Probe : public SA_MIRScheduler {
public:
    using SA_MIRScheduler::Alpha_user;
    using SA_MIRScheduler::Betta;
    using SA_MIRScheduler::endT;
    using SA_MIRScheduler::initialT;
    using SA_MIRScheduler::InitAccRatio;
    using SA_MIRScheduler::StartT;
    using SA_MIRScheduler::T;
    using SA_MIRScheduler::Temperature_Reset;
    using SA_MIRScheduler::total_iter;
};

// Hands the text to ReadSection with standard output captured, so the reader's messages stay out
// of the test log. They are stored in out, or dropped when out is null. The result is passed on:
// the tests expect 1 for an accepted section and 0 for a refused one.
int Read(SA_MIRScheduler& s, const std::string& text, std::string* out = nullptr)
{
    testing::internal::CaptureStdout();
    const int r = ReadSection(s, text);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = printed;
    return r;
}

// A schedule with Ts = 100 and Tf = 0.01 configured.
void Configure(Probe& s, float alpha, float betta)
{
    std::ostringstream text;
    text << "{ SA_Scheduler { initialtemperature 100 } endtemperature 0.01 Alpha " << alpha
         << " Betta " << betta << " }";
    ASSERT_EQ(Read(s, text.str()), 1);
}

// One run of the solver's loop: the number of moves made and the
// temperature of every level.
struct RunTrace {
    unsigned long moves = 0;
    std::vector<float> temperatures;    // of every level
    std::vector<unsigned long> levels;  // moves of every level
    float rlakt = 0.0f;                 // the first level's length
};

// Plays the solver: a neighbour is made at the relative temperature, Accept decides on its cost,
// and the problem commits or takes back the move. Equilibrium is asked after each move,
// UpdateTemperature and then Frozen at the end of a level. A second call with the same schedule
// starts a new run.
RunTrace DriveRun(Probe& s, SA_Problem& P, SA_Solution& state, SA_Solution& best, unsigned long rl)
{
    s.SetStartE(P.GetCost(state));
    s.SetDesiredRunLength(rl);
    RunTrace run;
    run.rlakt = s.GetRlakt();
    // One temperature is stored when a level opens and one move count when it closes, so after a
    // normal end both vectors have the same size.
    run.temperatures.push_back(s.GetT());
    for (;;) {
        P.GetNeighbor(state, s.GetRelativeT());
        if (s.Accept(P.GetCost(state))) {
            P.UpdateSolution(state);
            if (s.BestFound()) P.Copy(state, best);
        } else {
            P.ResetSolution(state);
        }
        ++run.moves;
        // The limit is ten times the prescribed length plus ten: 510 moves for rl 50, and 10 for
        // rl 0, where the factor alone would allow none. This exit leaves the open level without a
        // count, so the two vectors then differ in size.
        if (run.moves > 10 * rl + 10) break;  // a run that does not end
        if (s.Equilibrium()) {
            // Read while the finished level is still the current one; UpdateTemperature moves on
            // to the next.
            run.levels.push_back(s.GetNIter());
            s.UpdateTemperature();
            // The schedule has cooled once more by now, so after a run GetT is the temperature
            // behind the last level, one step past temperatures.back().
            if (s.Frozen()) break;
            run.temperatures.push_back(s.GetT());
        }
    }
    return run;
}

TEST(MIRScheduler, RunPreparationTakesTheThreeCases)
{
    struct Case {
        float betta;
        unsigned long rl;
        float alpha_in_use;
        float rlakt;
        float run_betta;
    };
    // Ts 100, Tf 0.01, Alpha 0.9: ln(1e-4) / ln(0.9) + 1 = 88.42 levels.
    const Case cases[] = {
        {1.0f, 50, 0.8318f, 1.0f, 1.0f},         // more levels than moves
        {1.0f, 10000, 0.9f, 113.10f, 1.0f},      // constant levels
        {1.1f, 100000, 0.9f, 2.1893f, 1.1f},     // geometrically growing levels
        {1.1f, 10000, 0.9f, 113.10f, 1.0f},      // the geometric sum exceeds the run
    };
    // 50 moves do not reach 88.42 levels, so each level gets one move and the factor becomes
    // (1e-4)^(1/50) = 0.8318. 10000 / 88.42 gives 113.10 moves per level. With Betta 1.1 the
    // levels sum to rlakt * (1.1^88.42 - 1) / 0.1, about 45680 * rlakt, so 100000 moves give
    // 2.189, while 10000 would give 0.22, less than one move, and the constant law takes over.
    for (const Case& c : cases) {
        Probe s;
        Configure(s, 0.9f, c.betta);
        s.SetDesiredRunLength(c.rl);
        EXPECT_NEAR(s.GetTsteps(), 88.42f, 0.01f) << c.rl;
        EXPECT_NEAR(s.GetAlpha(), c.alpha_in_use, 1e-4f) << c.rl;
        EXPECT_NEAR(s.GetRlakt(), c.rlakt, 1e-3f * c.rlakt) << c.rl;
        EXPECT_EQ(s.GetRunBetta(), c.run_betta) << c.rl;
        EXPECT_EQ(s.GetT(), 100.0f);
        EXPECT_EQ(s.GetStartT(), 100.0f);
        EXPECT_EQ(s.GetDesiredRunLength(), c.rl);
        EXPECT_EQ(s.GetTotalIter(), 0u);
    }
}

TEST(MIRScheduler, RunsMakeExactlyThePrescribedMovesAlongTheLaw)
{
    struct Case {
        float alpha;
        float betta;
        unsigned long rl;
    };
    const Case cases[] = {{0.9f, 1.0f, 50},    {0.9f, 1.0f, 88},     {0.9f, 1.0f, 1000},
                          {0.9f, 1.05f, 5000}, {0.9f, 1.1f, 100000}, {0.5f, 1.0f, 7},
                          {0.95f, 0.9f, 3000}, {0.9f, 1.0f, 1},      {1.5f, 1.0f, 300}};
    for (const Case& c : cases) {
        Probe s;
        Configure(s, c.alpha, c.betta);
        DeltaScriptProblem P(500.0f, {1.0f, -1.0f, 2.0f, -2.0f, 0.5f});
        CostSolution state(500.0f), best(500.0f);
        const RunTrace run = DriveRun(s, P, state, best, c.rl);
        SCOPED_TRACE(testing::Message() << c.alpha << " " << c.betta << " " << c.rl);
        EXPECT_EQ(run.moves, c.rl);
        EXPECT_EQ(s.GetTotalIter(), c.rl);
        EXPECT_EQ(s.GetIterationNumber(), c.rl);
        // Fatal, because the loop below indexes temperatures by the number of levels.
        ASSERT_EQ(run.levels.size(), run.temperatures.size());

        // The same law once more: level k at Ts * Alpha^k, as long as the
        // level length rlakt * Run_Betta^k rounded up (at least one move),
        // the last level cut off at the end of the run.
        const SA_MIRScheduler& law = s;
        double t = law.GetTs();
        // Kept in float like the length it starts from: a product in double could fall on the
        // other side of a whole number, and ceil would give another count.
        float length = run.rlakt;
        unsigned long sum = 0;
        for (size_t k = 0; k < run.levels.size(); ++k) {
            EXPECT_NEAR(run.temperatures[k], t, 1e-4 * t) << "level " << k;
            // ceil alone lifts a positive length to one; max matters once the product has reached
            // zero. For 1000 moves at Alpha 0.9 the length 1000 / 88.42 = 11.31 becomes 12, so 83
            // full levels make 996 moves and the last level has 4.
            const unsigned long full =
                std::max(1.0, std::ceil(static_cast<double>(length)));
            if (k + 1 < run.levels.size())
                EXPECT_EQ(run.levels[k], full) << "level " << k;
            else
                EXPECT_LE(run.levels[k], full) << "last level";
            sum += run.levels[k];
            t *= law.GetAlpha();
            length *= law.GetRunBetta();
        }
        EXPECT_EQ(sum, c.rl);
    }
}

TEST(MIRScheduler, OneMovePerLevelEndsAtTf)
{
    // More levels than moves: the cooling factor is chosen so that the
    // temperature after the last move is Tf.
    for (unsigned long rl : {5ul, 20ul, 50ul, 88ul}) {
        // For rl 5 the factor is (1e-4)^(1/5) = 0.158, so the levels run at 100, 15.8, 2.51, 0.398
        // and 0.0631, and the cooling after the fifth move gives 0.01.
        Probe s;
        Configure(s, 0.9f, 1.0f);
        DeltaScriptProblem P(500.0f, {1.0f, -1.0f});
        CostSolution state(500.0f), best(500.0f);
        const RunTrace run = DriveRun(s, P, state, best, rl);
        EXPECT_EQ(run.levels.size(), rl);
        EXPECT_NEAR(s.GetT(), 0.01f, 1e-4f) << rl;
        EXPECT_GT(run.temperatures.back(), 0.01f) << rl;
    }
}

TEST(MIRScheduler, LongerRunAfterAShortOneCoolsWithTheConfiguredFactor)
{
    // The 50-move run replaces the factor in use by 0.8318. Each preparation has to start again
    // from the configured 0.9, or the long run would inherit the steeper cooling.
    Probe s;
    Configure(s, 0.9f, 1.0f);
    s.SetDesiredRunLength(50);
    EXPECT_LT(s.GetAlpha(), 0.85f);
    s.SetDesiredRunLength(10000);
    EXPECT_EQ(s.GetAlpha(), 0.9f);
}

TEST(MIRScheduler, RunLengthZeroIsOneMove)
{
    // The factor (Tf / Ts)^(1 / rl) divides by the run length, so zero has to count as one move.
    // The finite checks catch an infinity or NaN that the move count would not show.
    Probe s;
    Configure(s, 0.9f, 1.0f);
    DeltaScriptProblem P(10.0f, {1.0f});
    CostSolution state(10.0f), best(10.0f);
    const RunTrace run = DriveRun(s, P, state, best, 0);
    EXPECT_EQ(run.moves, 1u);
    EXPECT_TRUE(std::isfinite(s.GetAlpha()));
    EXPECT_TRUE(std::isfinite(s.GetRlakt()));
}

TEST(MIRScheduler, EquilibriumAtTheLastMoveOfARun)
{
    Probe t;
    Configure(t, 0.9f, 1.0f);
    t.SetStartE(10.0f);
    // Levels of 301 / 88.42 = 3.4 moves, that is 4: move 301 is the first
    // of a level.
    t.SetDesiredRunLength(301);
    // 300 moves are 75 full levels of 4, so the run must not be frozen at any move of this loop.
    for (unsigned long moves = 0; moves < 300; ++moves) {
        t.Accept(10.0f);
        if (t.Equilibrium()) t.UpdateTemperature();
        ASSERT_EQ(t.Frozen(), 0) << moves;
    }
    t.Accept(10.0f);
    // The new level holds 1 move of 3.4, so its length gives no reason to stop. Equilibrium and
    // Frozen answer 1 because the 301 prescribed moves are made, even without an UpdateTemperature
    // in between.
    EXPECT_LT(static_cast<float>(t.GetNIter()), t.GetRlakt());
    EXPECT_EQ(t.Equilibrium(), 1);
    EXPECT_EQ(t.Frozen(), 1);
}

TEST(MIRScheduler, AcceptCountsEveryMoveOfEveryRun)
{
    // GetIterationNumber runs on over both runs, 120 + 80 = 200, while GetTotalIter starts again
    // with each run and ends at 80.
    Probe s;
    Configure(s, 0.9f, 1.0f);
    DeltaScriptProblem P(10.0f, {1.0f, -1.0f});
    CostSolution state(10.0f), best(10.0f);
    DriveRun(s, P, state, best, 120);
    DriveRun(s, P, state, best, 80);
    EXPECT_EQ(s.GetIterationNumber(), 200u);
    EXPECT_EQ(s.GetTotalIter(), 80u);
}

TEST(MIRScheduler, CostDifferencesOfTheWalk)
{
    // Zero differences must not become the minimum: a final temperature derived from 0 would be 0.
    // So the smallest positive value, 0.25, is expected although 0 occurs twice.
    Probe s;
    const float diffs[] = {3.0f, 0.0f, 0.5f, 7.0f, 0.25f, 0.0f, 2.0f};
    for (float d : diffs) s.UpdateEminEmax(d);
    EXPECT_EQ(s.GetDEmax(), 7.0f);
    EXPECT_EQ(s.GetDEmin(), 0.25f);

    Probe zero;
    zero.UpdateEminEmax(0.0f);
    EXPECT_EQ(zero.GetDEmax(), 0.0f);
    EXPECT_EQ(zero.GetDEmin(), static_cast<float>(1e38));
}

TEST(MIRScheduler, TemperatureBounds)
{
    struct Case {
        const char* section;
        float emax, emin;  // differences met by a walk
        float ts, tf;
        bool warns;
    };
    // A derived temperature is the one at which a cost increase d is accepted with the given
    // ratio: exp(-d / T) = ratio, so T = -d / ln(ratio). The factor is 1.4427 for 0.5 and 9.491
    // for 0.9; a largest difference of 10 with ratio 0.5 gives Ts 14.43.
    const float l5 = static_cast<float>(-1.0 / std::log(0.5));
    const float l9 = static_cast<float>(-1.0 / std::log(0.9));
    const Case cases[] = {
        {"{ SA_Scheduler { initialtemperature 50 } endtemperature 2 }", 10, 1, 50, 2, false},
        {"{ SA_Scheduler { initaccratio 0.5 } }", 10, 1, 10 * l5, 1 * l5, false},
        {"{ SA_Scheduler { initaccratio 0.5 } endtemperature 3 }", 10, 1, 10 * l5, 3, false},
        {"{ SA_Scheduler { initialtemperature 40 initaccratio 0.5 } }", 10, 1, 40, l5, false},
        // Without a ratio, or with one outside (0, 1): 0.9, with a message.
        {"{ }", 10, 1, 10 * l9, l9, true},
        {"{ SA_Scheduler { initaccratio 1.5 } }", 10, 1, 10 * l9, l9, true},
        {"{ SA_Scheduler { initaccratio 0 } }", 10, 1, 10 * l9, l9, true},
        {"{ SA_Scheduler { initaccratio -0.5 } }", 10, 1, 10 * l9, l9, true},
        // Configured values need no ratio.
        {"{ SA_Scheduler { initialtemperature 5 } endtemperature 1 }", 10, 1, 5, 1, false},
        // Floors at 0.01, NaN included.
        {"{ SA_Scheduler { initialtemperature 0.001 } endtemperature 0.005 }", 10, 1, 0.01f, 0.01f, false},
        // A walk over equal costs met no positive difference: both
        // temperatures are the floor (not 1e38 / ln 2).
        {"{ SA_Scheduler { initaccratio 0.5 } }", 0, 0, 0.01f, 0.01f, false},
    };
    for (const Case& c : cases) {
        Probe s;
        std::string printed;
        ASSERT_EQ(Read(s, c.section, &printed), 1) << c.section << printed;
        s.UpdateEminEmax(c.emax);
        s.UpdateEminEmax(c.emin);
        // The ratio is judged when a temperature has to be derived, not when the section is read,
        // so the message is looked for here.
        testing::internal::CaptureStdout();
        s.UpdateTsTf();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NEAR(s.GetTs(), c.ts, 1e-5f * c.ts) << c.section;
        EXPECT_NEAR(s.GetTf(), c.tf, 1e-5f * c.tf) << c.section;
        EXPECT_EQ(out.find("SA_MIRScheduler: initaccratio ") == 0, c.warns) << c.section << out;
        EXPECT_FALSE(std::isnan(s.GetTs()) || std::isnan(s.GetTf())) << c.section;
        if (c.warns) {
            EXPECT_EQ(s.InitAccRatio, 0.9f);
        }
    }
}

TEST(MIRScheduler, RatioWarningOnce)
{
    Probe s;
    Read(s, "{ }");
    s.UpdateEminEmax(3.0f);
    testing::internal::CaptureStdout();
    s.UpdateTsTf();
    s.SetDesiredRunLength(100);
    s.SetDesiredRunLength(200);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "SA_MIRScheduler: initaccratio -1 is not between 0 and 1; the temperatures are "
              "derived with 0.9\n");
}

TEST(MIRScheduler, WarmingUpWalksTheNeighbourhood)
{
    struct Case {
        float localn;
        unsigned walk, undo;
    };
    // The walk makes ceil(n) moves, the undo timing ceil(n / 10).
    const Case cases[] = {{20.0f, 20, 2}, {6.0f, 6, 1},   {10.0f, 10, 1},
                          {1.0f, 1, 1},   {25.5f, 26, 3}, {0.5f, 1, 1}};
    for (const Case& c : cases) {
        Probe s;
        Read(s, "{ SA_Scheduler { initaccratio 0.5 } }");
        DeltaScriptProblem P(100.0f, {3.0f, -1.0f, 5.0f, 0.0f, -2.0f}, c.localn);
        CostSolution state(100.0f), best(100.0f);
        testing::internal::CaptureStdout();
        s.WarmingUp(P, state, best, MPI_COMM_WORLD);
        const std::string out = testing::internal::GetCapturedStdout();
        // Each walk move is committed with UpdateSolution and each timing move undone with
        // ResetSolution, so n = 25.5 gives 26 + 3 = 29 neighbours.
        EXPECT_EQ(P.next, c.walk + c.undo) << c.localn;
        EXPECT_EQ(P.updates, static_cast<int>(c.walk)) << c.localn;
        EXPECT_EQ(P.resets, static_cast<int>(c.undo)) << c.localn;
        EXPECT_TRUE(std::isfinite(s.GetTimeAccept()) && s.GetTimeAccept() >= 0.0) << c.localn;
        EXPECT_TRUE(std::isfinite(s.GetTimeReset()) && s.GetTimeReset() >= 0.0) << c.localn;
        std::ostringstream localn;
        localn << c.localn;
        EXPECT_EQ(out.find("SA_MIRScheduler: WarmingUp ...\nP.GetLocalN() " + localn.str() +
                           "\ntime_accept "),
                  0u)
            << out;
        EXPECT_NE(out.find("\nSA_MIRScheduler: WarmingUp completed\n"), std::string::npos) << out;
        // The largest difference, 5, is the third of the script and the smallest positive one, 1,
        // the second. A walk of one move has met just 3. Its undo move then has the difference -1,
        // yet the expected minimum stays 3: undo moves do not count.
        const float emax = c.walk >= 3 ? 5.0f : 3.0f;
        EXPECT_EQ(s.GetDEmax(), emax) << c.localn;
        EXPECT_EQ(s.GetDEmin(), c.walk >= 2 ? 1.0f : 3.0f) << c.localn;
        EXPECT_NEAR(s.GetTs(), emax / std::log(2.0), 1e-4) << c.localn;
        EXPECT_EQ(s.GetStartT(), s.GetTs());
        EXPECT_EQ(s.GetT(), s.GetTs());
        // The best state of the walk: 100 +3 -1 +5 +0 -2 ... never below 100
        // before the first step, so the start copy is the best.
        EXPECT_GE(P.copies, 1) << c.localn;
    }
}

TEST(MIRScheduler, WarmingUpWithConfiguredTemperaturesWalksNot)
{
    // With both temperatures configured nothing has to be derived, so no neighbour is requested
    // and the P.GetLocalN() line is missing from the output.
    Probe s;
    Read(s, "{ SA_Scheduler { initialtemperature 30 } endtemperature 0.5 }");
    DeltaScriptProblem P(100.0f, {1.0f});
    CostSolution state(100.0f), best(100.0f);
    testing::internal::CaptureStdout();
    s.WarmingUp(P, state, best, MPI_COMM_WORLD);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(P.next, 0u);
    EXPECT_EQ(out.find("SA_MIRScheduler: WarmingUp ...\nSA_MIRScheduler: WarmingUp completed\n"),
              0u)
        << out;
    EXPECT_EQ(s.GetStartT(), 30.0f);
    EXPECT_EQ(s.GetTf(), 0.5f);
}

TEST(MIRScheduler, SectionReader)
{
    struct Case {
        const char* text;
        int result;
        const char* printed;  // expected standard output
    };
    // A section cut off before its closing brace fails without a message, unlike the other
    // refusals. nan and inf need a refusal of their own, since the standard number parsers take
    // them as valid floats.
    const Case cases[] = {
        {"{ }", 1, ""},
        {"Alpha 0.8 }", 0,
         "In SA_MIRScheduler::ReadConfig: config file section does not begin with {!\n"},
        {"{ Alpha 0.8 coolingratio 0.5 }", 0,
         "In SA_MIRScheduler::ReadConfig: unrecognized keyword \"coolingratio\"\n"},
        {"{ Temperature_Reset maybe }", 0,
         "Unknown keyword maybe for Temperature_Reset! Set to default \"false\"\n"},
        {"{ Temperature_Reset true }", 1, ""},
        {"{ SA_Scheduler Alpha }", 0,
         "Config file section for SA_Scheduler does not begin with {!\n"
         "ReadConfing for Scheduler failed!\n"},
        {"{ endtemperature nan }", 0,
         "In SA_MIRScheduler::ReadConfig: bad value nan for endtemperature specified!\n"},
        {"{ Alpha inf }", 0, "In SA_MIRScheduler::ReadConfig: bad value inf for Alpha specified!\n"},
        {"{ Betta -nan }", 0, "In SA_MIRScheduler::ReadConfig: bad value -nan for Betta specified!\n"},
        {"{ Alpha 0.8", 0, ""},
        {"{ Betta", 0, ""},
    };
    for (const Case& c : cases) {
        Probe s;
        std::string out;
        EXPECT_EQ(Read(s, c.text, &out), c.result) << c.text;
        EXPECT_EQ(out, c.printed) << c.text;
    }
}

TEST(MIRScheduler, SectionValues)
{
    Probe s;
    ASSERT_EQ(Read(s, "{ Alpha 0.75 Betta 1.2 Temperature_Reset true endtemperature 0.5 "
                      "SA_Scheduler { initialtemperature 0.002 } }"),
              1);
    EXPECT_EQ(s.Alpha_user, 0.75f);
    EXPECT_EQ(s.GetAlpha(), 0.75f);
    EXPECT_EQ(s.Betta, 1.2f);
    EXPECT_EQ(s.Temperature_Reset, 1.0f);
    EXPECT_EQ(s.endT, 0.5f);
    EXPECT_EQ(s.initialT, 0.01f);
    EXPECT_FALSE(s.DerivesTemperatures());

    Probe t;
    // The later of two equal keywords wins. endtemperature 0 counts as configured and is lifted to
    // 0.01, while the absent initialtemperature stays 0, so the schedule still reports a
    // temperature to derive.
    ASSERT_EQ(Read(t, "{ Temperature_Reset true Temperature_Reset false endtemperature 0 }"), 1);
    EXPECT_EQ(t.Temperature_Reset, 0.0f);
    EXPECT_EQ(t.endT, 0.01f);
    EXPECT_EQ(t.initialT, 0.0f);
    EXPECT_TRUE(t.DerivesTemperatures());
}

TEST(MIRScheduler, LogFragmentWithoutRanks)
{
    Probe s;
    Read(s, "{ SA_Scheduler { initialtemperature 100 initaccratio 0.5 } endtemperature 0.01 "
            "Betta 1.5 Temperature_Reset true }");
    DeltaScriptProblem P(10.0f, {1.0f, -1.0f});
    CostSolution state(10.0f), best(10.0f);
    DriveRun(s, P, state, best, 40);
    std::ostringstream out;
    s.CreateLog(out, MPI_COMM_WORLD);
    const std::string log = out.str();
    EXPECT_EQ(log.find(" Sched=MIR OT=MIN T(0)=100 InitialAcceptanceRatio=0.5 T="), 0u) << log;
    EXPECT_NE(log.find(" I=40 "), std::string::npos) << log;
    const std::string tail = " TotalIter=40 InitAccRatio=0.5 Alpha=";
    ASSERT_NE(log.find(tail), std::string::npos) << log;
    const std::string end = " Betta=1.5 T_Reset=true";
    // Guards the subtraction below: with a shorter log the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GT(log.size(), end.size());
    EXPECT_EQ(log.substr(log.size() - end.size()), end) << log;
}

}  // namespace
