// The budget schedule: temperatures from the sampled moves, the beta fit
// that ends at the end temperature after exactly the budgeted proposals,
// chains that only pace the loop, the final phase, the reader's refusals,
// the refusals at run time, the log fragment and a run under a processor-
// time budget on the QAP example.
#include "SA_SeqBudgetScheduler.h"
#include "SA_QAPProblem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "e2e.h"
#include "parrandom.h"
#include "sched_problems.h"

using namespace sched_test;

namespace {

class BudgetProbe : public SA_SeqBudgetScheduler {
public:
    using SA_Scheduler::timelimit;
    using SA_SeqBudgetScheduler::BestT;
    using SA_SeqBudgetScheduler::ChainLength;
    using SA_SeqBudgetScheduler::ConfEndT;
    using SA_SeqBudgetScheduler::ConfStartT;
    using SA_SeqBudgetScheduler::EndAcceptance;
    using SA_SeqBudgetScheduler::FinalPhase;
    using SA_SeqBudgetScheduler::MaxIter;
    using SA_SeqBudgetScheduler::n_measure;
    using SA_SeqBudgetScheduler::Rate;
    using SA_SeqBudgetScheduler::ReheatAfter;
    using SA_SeqBudgetScheduler::RestartAfter;
    using SA_SeqBudgetScheduler::Samples;
    using SA_SeqBudgetScheduler::subchainfactor;
};

class SeqBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OptType = Opt::MIN;
        init_rand(42);
    }
    void TearDown() override { OptType = Opt::MIN; }
};

// Reads a section; returns its result and what it printed.
int ReadQuiet(SA_Scheduler& s, const std::string& section, std::string* printed = nullptr)
{
    testing::internal::CaptureStdout();
    const int r = ReadSection(s, section);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return r;
}

// What a run in the solver's order observed after every proposal.
struct StepRecord {
    std::vector<float> t_after;        // T after each proposal's Equilibrium
    std::vector<unsigned long> chains;  // proposals per chain
};

// The sequential solver's loop until Frozen, recording every step (the
// temperatures only with keep_steps); stops after max_props proposals even
// when the schedule goes on.
StepRecord RunToEnd(SA_Scheduler& sched, SA_Problem& P, SA_Solution& s, SA_Solution& b,
                    unsigned long max_props = 10000000, bool keep_steps = true)
{
    StepRecord rec;
    unsigned long props = 0;
    do {
        unsigned long in_chain = 0;
        int eq = 0;
        do {
            P.GetNeighbor(s, sched.GetRelativeT());
            if (sched.Accept(P.GetCost(s))) {
                P.UpdateSolution(s);
                if (sched.BestFound()) P.Copy(s, b);
            } else {
                P.ResetSolution(s);
            }
            eq = sched.Equilibrium();
            if (keep_steps) rec.t_after.push_back(sched.GetT());
            ++in_chain;
            ++props;
        } while (!eq && props < max_props);
        rec.chains.push_back(in_chain);
        const float before = sched.GetT();
        sched.UpdateTemperature();
        EXPECT_EQ(sched.GetT(), before) << "a chain end must not change the temperature";
    } while (!sched.Frozen() && props < max_props);
    return rec;
}

// A schedule read from `section` and started like the solver starts it on a
// scripted problem.
struct ScriptedRun {
    ScriptedRun(const std::string& section, std::vector<float> deltas, float localn = 10.0f)
        : P(1000.0f, std::move(deltas), localn), s(P.CreateSolution()), b(P.CreateSolution())
    {
        EXPECT_EQ(ReadQuiet(sched, section), 1) << section;
        P.GetInitialSolution(*s);
        P.Copy(*s, *b);
        StartLikeTheSolver(sched, P, *s, *b);
    }
    BudgetProbe sched;
    DeltaScriptProblem P;
    std::unique_ptr<SA_Solution> s;
    std::unique_ptr<SA_Solution> b;
};

double RelDiff(double a, double b)
{
    return std::fabs(a - b) / std::fabs(b);
}

}  // namespace

// ---------------------------------------------------------------------------
// Temperatures from the sample

TEST_F(SeqBudgetTest, TemperaturesFromTheSampledMoves)
{
    struct Case {
        std::string section;
        float start;
        float end;
    };
    // Positive differences of the script: 3, 7, 20, 3 (-5 improves, 0 is
    // no worsening): start = 3 + (20 - 3) / 10, end = 3 (the smallest, with
    // "endacceptance 0").
    const std::vector<Case> cases = {
        {"{ iterations 10 endacceptance 0 samples 6 }", 4.7f, 3.0f},
        {"{ iterations 10 endacceptance 0 samples 6 starttemperature 50 }", 50.0f, 3.0f},
        {"{ iterations 10 endacceptance 0 samples 6 endtemperature 1 }", 4.7f, 1.0f},
        {"{ iterations 10 endacceptance 0 samples 6 SA_Scheduler { initialtemperature 9 } }", 9.0f,
         3.0f},
        {"{ SA_Scheduler { initialtemperature 9 } starttemperature 12 iterations 10 "
         "endacceptance 0 samples 6 }",
         12.0f, 3.0f},
        // Maximising, only the -5 worsens.
        {"{ iterations 10 endacceptance 0 samples 6 SA_Scheduler { OptType MAX } }", 5.0f, 5.0f},
        // Only the first two moves sampled: 3 is the only positive one.
        {"{ iterations 10 endacceptance 0 samples 2 }", 3.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        ScriptedRun run(c.section, {-5.0f, 3.0f, 7.0f, 0.0f, 20.0f, 3.0f});
        EXPECT_FLOAT_EQ(run.sched.GetStartT(), c.start);
        EXPECT_FLOAT_EQ(run.sched.GetT(), c.start);
        EXPECT_FLOAT_EQ(run.sched.GetEndT(), c.end);
        // Every sampled move was undone and nothing was recorded.
        EXPECT_EQ(run.P.next, static_cast<size_t>(run.sched.Samples));
        EXPECT_EQ(run.P.resets, static_cast<int>(run.sched.Samples));
        EXPECT_EQ(run.P.updates, 0);
        EXPECT_EQ(run.P.GetCost(*run.s), 1000.0f);
        EXPECT_EQ(run.sched.GetNIter(), 0u);
        EXPECT_EQ(run.sched.GetTotalIter(), 1u);  // the start energy only
        EXPECT_EQ(run.sched.GetProposals(), 0u);
        OptType = Opt::MIN;
    }
}

TEST_F(SeqBudgetTest, DefaultSampleSizeAndChainLength)
{
    struct Case {
        float localn;
        std::string section;
        size_t samples;
        unsigned long chain;
    };
    const std::vector<Case> cases = {
        {10.0f, "{ iterations 10 endacceptance 0 }", 100, 10},         // at least 100 samples
        {250.5f, "{ iterations 10 endacceptance 0 }", 251, 251},       // the neighbourhood size
        {250.5f, "{ iterations 10 subchainfactor 0.1 endacceptance 0 }", 251, 26},
        {2e6f, "{ iterations 10 endacceptance 0 }", 100000, 2000000},  // at most 100000
        {0.0f, "{ iterations 10 endacceptance 0 }", 100, 1},           // a chain has a proposal
        {10.0f, "{ iterations 10 samples 7 subchainfactor 3 endacceptance 0 }", 7, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + " localn " + std::to_string(c.localn));
        ScriptedRun run(c.section, {1.0f, 2.0f}, c.localn);
        // The end is the smallest increase ("endacceptance 0").
        EXPECT_EQ(run.P.next, c.samples);
        EXPECT_EQ(run.sched.ChainLength, c.chain);
        EXPECT_FLOAT_EQ(run.sched.GetStartT(), 1.1f);
        EXPECT_FLOAT_EQ(run.sched.GetEndT(), 1.0f);
    }
}

TEST_F(SeqBudgetTest, EndTemperatureFromTheMeanAcceptance)
{
    // One small difference among many large ones: the smallest says little
    // about where the moves stop being accepted.
    std::vector<float> script(100, 100.0f);
    script[0] = 1.0f;
    auto mean_acceptance = [&script](double t) {
        double sum = 0.0;
        for (float d : script) sum += std::exp(-static_cast<double>(d) / t);
        return sum / static_cast<double>(script.size());
    };
    struct Case {
        std::string section;
        double acceptance;  // 0: the end is the smallest difference
    };
    const std::vector<Case> cases = {
        {"{ iterations 10 samples 100 starttemperature 1000 }", 0.02},
        {"{ iterations 10 samples 100 starttemperature 1000 endacceptance 0.3 }", 0.3},
        {"{ iterations 10 samples 100 starttemperature 1000 endacceptance 0 }", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        ScriptedRun run(c.section, script);
        const float end = run.sched.GetEndT();
        if (c.acceptance == 0.0) {
            EXPECT_EQ(end, 1.0f);
        } else {
            EXPECT_GT(end, 1.0f);
            EXPECT_LT(end, 100.0f);
            EXPECT_NEAR(mean_acceptance(end), c.acceptance, 1e-5 * c.acceptance);
        }
    }
    // Where the wanted acceptance lies above the start taken from the
    // sample, the temperature stays at that start. Where the smallest
    // difference itself is accepted too often, the end lies below it (costs
    // of a few small steps, where the smallest step at the smallest
    // difference would be accepted one time in three).
    {
        ScriptedRun run("{ iterations 10 samples 4 endacceptance 0.9 }", {2.0f, 2.0f, 4.0f, 2.0f});
        EXPECT_FLOAT_EQ(run.sched.GetStartT(), 2.2f);
        EXPECT_FLOAT_EQ(run.sched.GetEndT(), 2.2f);
    }
    {
        ScriptedRun run("{ iterations 10 samples 4 endacceptance 0.02 }", {2.0f, 3.0f});
        const float end = run.sched.GetEndT();
        EXPECT_LT(end, 2.0f);
        const double mean = (std::exp(-2.0 / end) + std::exp(-3.0 / end)) / 2.0;
        EXPECT_NEAR(mean, 0.02, 1e-6);
    }

}

TEST_F(SeqBudgetTest, SampleAndRunKeepWithinAnExceededLimit)
{
    // A limit already exceeded when the run starts (a reader refuses 0, so
    // it is set directly): no move is sampled, and the run ends after the
    // one proposal every chain has.
    BudgetProbe sched;
    ASSERT_EQ(ReadQuiet(sched, "{ iterations 1000 starttemperature 5 endtemperature 1 }"), 1);
    sched.timelimit = 0;
    DeltaScriptProblem P(1000.0f, {1.0f, -1.0f});
    std::unique_ptr<SA_Solution> s(P.CreateSolution());
    std::unique_ptr<SA_Solution> b(P.CreateSolution());
    StartLikeTheSolver(sched, P, *s, *b);
    EXPECT_EQ(P.next, 0u);
    const StepRecord rec = RunToEnd(sched, P, *s, *b);
    EXPECT_EQ(rec.t_after.size(), 1u);
    EXPECT_EQ(sched.Frozen(), 1);
    EXPECT_EQ(sched.TimeExceeded(), 1);
}

TEST_F(SeqBudgetTest, WalkWhenTheStartIsALocalMaximum)
{
    // The four moves from the start all improve; the walk that follows
    // keeps its moves and meets the increases 5 and 2.
    ScriptedRun run("{ iterations 10 samples 4 endacceptance 0 }",
                    {-1.0f, -2.0f, -1.0f, -3.0f, -1.0f, 5.0f, 2.0f, -1.0f});
    EXPECT_FLOAT_EQ(run.sched.GetStartT(), 2.3f);
    EXPECT_FLOAT_EQ(run.sched.GetEndT(), 2.0f);
    EXPECT_EQ(run.P.next, 8u);
    EXPECT_EQ(run.P.resets, 4);
    EXPECT_EQ(run.P.updates, 4);
    // The annealing starts where the walk ended, and the scheduler knows it.
    EXPECT_EQ(run.P.GetCost(*run.s), 1005.0f);
    EXPECT_EQ(run.sched.GetE(), 1005.0f);
    EXPECT_EQ(run.sched.GetStartE(), 1000.0f);
    EXPECT_EQ(run.sched.GetBestE(), run.P.GetCost(*run.b));
}

// ---------------------------------------------------------------------------
// The fit

TEST_F(SeqBudgetTest, FitEndsAtTheEndTemperatureAfterExactlyTheBudget)
{
    struct Case {
        float start;
        float end;
        unsigned long budget;
    };
    const std::vector<Case> cases = {
        {100.0f, 1.0f, 1000},   {3.5f, 0.25f, 12345}, {1e4f, 0.5f, 1},
        {2e6f, 3.0f, 200000},   {5.0f, 5.0f, 10},     {0.01f, 1e-4f, 777},
    };
    for (const Case& c : cases) {
        std::ostringstream section;
        section << "{ iterations " << c.budget << " starttemperature " << c.start
                << " endtemperature " << c.end << " samples 1 }";
        SCOPED_TRACE(section.str());
        ScriptedRun run(section.str(), {1.0f, -1.0f, 2.0f, 0.0f});
        const double beta = (1.0 / c.end - 1.0 / c.start) / static_cast<double>(c.budget);
        EXPECT_NEAR(run.sched.GetBeta(), beta, 1e-12 * beta);

        const StepRecord rec = RunToEnd(run.sched, run.P, *run.s, *run.b);
        ASSERT_EQ(rec.t_after.size(), c.budget);
        EXPECT_EQ(run.sched.GetProposals(), c.budget);
        EXPECT_EQ(run.sched.GetTotalIter(), c.budget + 1);
        EXPECT_EQ(run.sched.Frozen(), 1);
        // At the end temperature exactly when the budget is spent ...
        EXPECT_LT(RelDiff(rec.t_after.back(), c.end), 1e-6);
        // ... not earlier, and on the curve 1/T = 1/T0 + k beta between.
        if (c.budget > 1 && c.start > c.end) {
            EXPECT_GT(rec.t_after[c.budget - 2], c.end);
            const unsigned long k = c.budget / 2;
            const double expected = 1.0 / (1.0 / c.start + static_cast<double>(k) * beta);
            EXPECT_LT(RelDiff(rec.t_after[k - 1], expected), 1e-5);
            for (size_t i = 1; i < rec.t_after.size(); ++i)
                ASSERT_LE(rec.t_after[i], rec.t_after[i - 1]) << "step " << i;
        }
        if (c.start == c.end) {
            for (float t : rec.t_after) EXPECT_EQ(t, c.end);
        }
    }
}

TEST_F(SeqBudgetTest, ChainsPaceTheLoopOnly)
{
    // Chains of the neighbourhood size 10; the budget of 95 proposals ends
    // the last one early.
    ScriptedRun run("{ iterations 95 starttemperature 10 endtemperature 1 samples 1 }",
                    {1.0f, -1.0f});
    const StepRecord rec = RunToEnd(run.sched, run.P, *run.s, *run.b);
    const std::vector<unsigned long> expected = {10, 10, 10, 10, 10, 10, 10, 10, 10, 5};
    EXPECT_EQ(rec.chains, expected);
    std::ostringstream log;
    run.sched.CreateLog(log);
    EXPECT_NE(log.str().find(" N_dT=10 "), std::string::npos) << log.str();
    EXPECT_LT(RelDiff(run.sched.GetT(), 1.0), 1e-6);
}

TEST_F(SeqBudgetTest, PictureFilesPerChainAndPerStep)
{
    TempDir dir;
    const std::string temperature = dir.File("Temperature");
    const std::string cost = dir.File("CostFunction");
    dir.File("BestCostFunktion");
    std::vector<std::string> lines;
    {
        ScriptedRun run("{ iterations 25 starttemperature 10 endtemperature 1 samples 1 "
                        "SA_Scheduler { picturedirectory " +
                            dir.path + " } }",
                        {1.0f, -1.0f});
        RunToEnd(run.sched, run.P, *run.s, *run.b);
    }
    // One temperature line per chain (10, 10, 5 proposals), at the
    // temperature reached by then; one energy line per proposal.
    std::istringstream in(FileText(temperature));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << FileText(temperature);
    const double beta = (1.0 - 0.1) / 25.0;
    const unsigned long at[3] = {11, 21, 26};  // total_iter: start energy + proposals
    const int steps[3] = {10, 20, 25};
    for (int k = 0; k < 3; ++k) {
        std::istringstream fields(lines[static_cast<size_t>(k)]);
        unsigned long iter = 0;
        double t = 0.0;
        fields >> iter >> t;
        EXPECT_EQ(iter, at[k]) << lines[static_cast<size_t>(k)];
        EXPECT_LT(RelDiff(t, 1.0 / (0.1 + steps[k] * beta)), 1e-5) << lines[static_cast<size_t>(k)];
    }
    std::istringstream costs(FileText(cost));
    int n = 0;
    while (std::getline(costs, line)) ++n;
    EXPECT_EQ(n, 1 + 25);  // the start energy, then every proposal
}

TEST_F(SeqBudgetTest, FinalPhaseAtTheTemperatureOfTheBest)
{
    // The sample takes the first entry; then 100 improving moves (each a new
    // best), then only moves far too bad to be accepted (the chain freezes,
    // but the reheat is off: the final phase alone).
    std::vector<float> script(2000, 1e9f);
    script[0] = 1.0f;
    for (int i = 1; i <= 100; ++i) script[static_cast<size_t>(i)] = -1.0f;
    ScriptedRun run(
        "{ iterations 1000 starttemperature 100 endtemperature 1 finalphase 0.25 samples 1 "
        "reheatafter 0 }",
        script);
    const double beta = (1.0 - 0.01) / 750.0;  // the cooling gets 750 proposals
    EXPECT_NEAR(run.sched.GetBeta(), beta, 1e-15);

    const StepRecord rec = RunToEnd(run.sched, run.P, *run.s, *run.b);
    ASSERT_EQ(rec.t_after.size(), 1000u);
    EXPECT_EQ(run.sched.GetBestE(), 900.0f);
    // The last new best was judged at the temperature reached after 99 steps.
    const float best_t = rec.t_after[98];
    EXPECT_LT(RelDiff(best_t, 1.0 / (0.01 + 99.0 * beta)), 1e-5);
    EXPECT_EQ(run.sched.BestT, best_t);
    // Cooling down to just above the end temperature, then the best's
    // temperature for the last quarter.
    EXPECT_GT(rec.t_after[748], 1.0f);
    EXPECT_LT(RelDiff(rec.t_after[748], 1.0 / (0.01 + 749.0 * beta)), 1e-5);
    for (size_t i = 749; i < 1000; ++i) ASSERT_EQ(rec.t_after[i], best_t) << "step " << i;
}

// ---------------------------------------------------------------------------
// The reader

TEST_F(SeqBudgetTest, ReaderAcceptsABudget)
{
    struct Case {
        std::string section;
        unsigned long iterations;
        long timelimit;
    };
    const std::vector<Case> cases = {
        {"{ iterations 5000 }", 5000, -1},
        {"{ SA_Scheduler { timelimit 7 } }", 0, 7},
        {"{ iterations 20 SA_Scheduler { timelimit 3 } }", 20, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        BudgetProbe s;
        std::string out;
        EXPECT_EQ(ReadQuiet(s, c.section, &out), 1);
        EXPECT_EQ(out, "");
        EXPECT_EQ(s.MaxIter, c.iterations);
        EXPECT_EQ(s.timelimit, c.timelimit);
    }

    BudgetProbe s;
    std::string out;
    EXPECT_EQ(ReadQuiet(s,
                        "{ iterations 9 samples 12 starttemperature 8.5 endtemperature 0.5 "
                        "finalphase 0.2 subchainfactor 4 endacceptance 0.1 reheatafter 2.5 "
                        "restartafter 1.5 }",
                        &out),
              1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(s.Samples, 12u);
    EXPECT_FLOAT_EQ(s.ConfStartT, 8.5f);
    EXPECT_FLOAT_EQ(s.ConfEndT, 0.5f);
    EXPECT_FLOAT_EQ(s.FinalPhase, 0.2f);
    EXPECT_FLOAT_EQ(s.subchainfactor, 4.0f);
    EXPECT_FLOAT_EQ(s.EndAcceptance, 0.1f);
    EXPECT_FLOAT_EQ(s.ReheatAfter, 2.5f);
    EXPECT_FLOAT_EQ(s.RestartAfter, 1.5f);

    for (const char* bad : {"-1", "inf", "nan"}) {
        BudgetProbe r;
        EXPECT_EQ(ReadQuiet(r, std::string("{ iterations 9 restartafter ") + bad + " }", &out), 0);
        EXPECT_EQ(out, std::string("In SA_SeqBudgetScheduler::ReadConfig: bad value ") + bad +
                           " for restartafter specified: a factor of at least 0 is needed!\n");
    }
}

TEST_F(SeqBudgetTest, UnknownKeywordRefusesTheSection)
{
    BudgetProbe s;
    std::string out;
    EXPECT_EQ(ReadQuiet(s, "{ iterations 9 colour }", &out), 0);
    EXPECT_EQ(out, "In SA_SeqBudgetScheduler::ReadConfig: unrecognized keyword \"colour\"\n");
}

// ---------------------------------------------------------------------------
// Refusals at run time

namespace {

// Starts a run whose warming-up is expected to end the process; its
// standard output goes to the standard error, where the death test sees it.
void WarmUpToStderr(const std::string& section, std::vector<float> deltas)
{
    BudgetProbe sched;
    ReadQuiet(sched, section);
    DeltaScriptProblem P(1000.0f, std::move(deltas));
    std::unique_ptr<SA_Solution> s(P.CreateSolution());
    std::unique_ptr<SA_Solution> b(P.CreateSolution());
    std::fflush(stdout);
    dup2(2, 1);
    sched.StartClock();
    sched.SetStartE(P.GetCost(*s));
    sched.ResetBestE();
    sched.WarmingUp(P, *s, *b);
    std::fprintf(stderr, "--- not ended\n");
    std::exit(8);
}

}  // namespace

TEST_F(SeqBudgetTest, RefusesToRunWithoutAPositiveDifference)
{
    // Neither from the start solution nor along the walk.
    EXPECT_EXIT(WarmUpToStderr("{ iterations 10 }", {-1.0f, 0.0f, -3.0f}),
                testing::ExitedWithCode(1),
                "In SA_SeqBudgetScheduler::WarmingUp: none of the 100 moves sampled from the "
                "start solution, nor any of a walk of as many moves, worsens the cost, so no "
                "temperature can be taken from them; set starttemperature and "
                "endtemperature!\n");
    // One temperature from the configuration is not enough.
    EXPECT_EXIT(WarmUpToStderr("{ iterations 10 samples 3 starttemperature 4 }", {0.0f}),
                testing::ExitedWithCode(1), "none of the 3 moves sampled from the start solution");
    // A configured start below the end taken from the sample, a configured
    // end above the start taken from it.
    EXPECT_EXIT(WarmUpToStderr("{ iterations 10 samples 3 starttemperature 2 endacceptance 0 }",
                               {3.0f}),
                testing::ExitedWithCode(1),
                "In SA_SeqBudgetScheduler::WarmingUp: start temperature 2 is below the end "
                "temperature 3!\n");
    EXPECT_EXIT(WarmUpToStderr("{ iterations 10 samples 3 endtemperature 5 }", {3.0f}),
                testing::ExitedWithCode(1),
                "In SA_SeqBudgetScheduler::WarmingUp: start temperature 3 is below the end "
                "temperature 5!\n");
}

TEST_F(SeqBudgetTest, BothTemperaturesGivenNeedNoPositiveDifference)
{
    ScriptedRun run("{ iterations 50 starttemperature 4 endtemperature 2 samples 5 }",
                    {-1.0f, 0.0f});
    EXPECT_FLOAT_EQ(run.sched.GetStartT(), 4.0f);
    EXPECT_FLOAT_EQ(run.sched.GetEndT(), 2.0f);
    const StepRecord rec = RunToEnd(run.sched, run.P, *run.s, *run.b);
    EXPECT_EQ(rec.t_after.size(), 50u);
}

// ---------------------------------------------------------------------------
// The log fragment

TEST_F(SeqBudgetTest, LogFragment)
{
    SA_SeqBudgetScheduler s;
    ASSERT_EQ(ReadQuiet(s, "{ iterations 1000 finalphase 0.5 SA_Scheduler { timelimit 9 } }"), 1);
    std::ostringstream out;
    s.CreateLog(out);
    EXPECT_EQ(out.str(),
              "Sched=Budget LoopFct=1 OT=MIN T(0)=-1 InitialAcceptanceRatio=-1 T=-1 I=0 AllI=0 "
              "N_dT=0 N_acc=0 N_upd=0 E(0)=1e+38 E=1e+38 BestE=1e+38 T(end)=-1 EndAcc=0.02 "
              "beta=0 MaxI=1000 TL=9 Final=0.5 T(best)=-1 Rate=0");
}

// ---------------------------------------------------------------------------
// Processor-time budget on the QAP example

namespace {

double CpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct TimedRun {
    double seconds = 0.0;  // processor time from StartClock to the end
    unsigned long proposals = 0;
    float start_t = 0.0f;
    float end_t = 0.0f;
    float last_t = 0.0f;
    long measurements = 0;
};

TimedRun AnnealTimed(const std::string& section)
{
    TimedRun r;
    std::srand(1);
    std::unique_ptr<SA_QAPProblem> prob(new SA_QAPProblem());
    const std::string path = std::string(QUENCHEL_QAPLIB_DIR) + "/sko100a.dat";
    testing::internal::CaptureStdout();
    prob->ReadProblemData(path.c_str());
    testing::internal::GetCapturedStdout();
    std::unique_ptr<SA_Solution> s(prob->CreateSolution());
    std::unique_ptr<SA_Solution> b(prob->CreateSolution());
    prob->GetInitialSolution(*s);
    prob->Copy(*s, *b);

    BudgetProbe sched;
    EXPECT_EQ(ReadQuiet(sched, section), 1);
    const double start = CpuSeconds();
    StartLikeTheSolver(sched, *prob, *s, *b);
    RunToEnd(sched, *prob, *s, *b, 4000000000ul, false);
    r.seconds = CpuSeconds() - start;
    r.proposals = sched.GetProposals();
    r.start_t = sched.GetStartT();
    r.end_t = sched.GetEndT();
    r.last_t = sched.GetT();
    r.measurements = sched.n_measure;
    EXPECT_EQ(prob->GetCost(*b), sched.GetBestE());
    return r;
}

}  // namespace

TEST_F(SeqBudgetTest, TimeBudgetIsFilledAndKept)
{
    const TimedRun r = AnnealTimed("{ SA_Scheduler { timelimit 1 } }");
    // The limit counts whole seconds of processor time since StartClock and
    // is consulted at every measurement, every millisecond near the end: the
    // run ends at the limit and not long after it.
    EXPECT_GE(r.seconds, 1.0);
    EXPECT_LT(r.seconds, 1.1);
    // Measured every tenth of a second, and often near the end.
    EXPECT_GE(r.measurements, 10);
    // The refitted cooling arrives at the end temperature with the time. The
    // plan follows the rate of proposals measured as the run goes; on a
    // loaded machine the last rates may be off (6 % was seen on two loaded
    // cores), far less than the way down from the start temperature.
    EXPECT_LT(RelDiff(r.last_t, r.end_t), 0.25) << r.last_t << " " << r.end_t;
    EXPECT_GT(r.start_t, 4.0f * r.end_t);
    EXPECT_GT(r.proposals, 1000u);
}

TEST_F(SeqBudgetTest, WhicheverBudgetEndsFirst)
{
    // The count ends long before the time.
    const TimedRun by_count = AnnealTimed("{ iterations 20000 SA_Scheduler { timelimit 30 } }");
    EXPECT_EQ(by_count.proposals, 20000u);
    EXPECT_LT(by_count.seconds, 1.0);
    EXPECT_LT(RelDiff(by_count.last_t, by_count.end_t), 1e-6);
    // The time ends long before the count.
    const TimedRun by_time =
        AnnealTimed("{ iterations 4000000000 SA_Scheduler { timelimit 1 } }");
    EXPECT_LT(by_time.proposals, 4000000000ul);
    EXPECT_GE(by_time.seconds, 1.0);
    EXPECT_LT(by_time.seconds, 1.1);
}

namespace {

// A processor clock that advances one tick (a microsecond) per proposal or
// sampled move, so that a time budget can be followed exactly.
clock_t fake_ticks = 0;
clock_t FakeClock()
{
    return fake_ticks;
}

class TickingProblem : public DeltaScriptProblem {
public:
    using DeltaScriptProblem::DeltaScriptProblem;
    clock_t ticks_per_proposal = 1;
    void GetNeighbor(SA_Solution& sol, float rel_temp) override
    {
        fake_ticks += ticks_per_proposal * static_cast<clock_t>(CLOCKS_PER_SEC / 1000000);
        DeltaScriptProblem::GetNeighbor(sol, rel_temp);
        rel_temps.clear();  // a million of them are of no use here
    }
};

struct FakeClockInUse {
    FakeClockInUse()
    {
        fake_ticks = 1000;
        SA_Scheduler::SetProcessorClock(FakeClock);
    }
    ~FakeClockInUse() { SA_Scheduler::SetProcessorClock(nullptr); }
};

}  // namespace

TEST_F(SeqBudgetTest, TimeBudgetOnAClockOfOneMicrosecondPerProposal)
{
    struct Case {
        std::string section;
        double final_share;
    };
    const std::vector<Case> cases = {
        {"{ samples 100 starttemperature 500 endtemperature 2 SA_Scheduler { timelimit 1 } }", 0.0},
        {"{ samples 100 starttemperature 500 endtemperature 2 finalphase 0.2 "
         "SA_Scheduler { timelimit 2 } }",
         0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        FakeClockInUse clock;
        BudgetProbe sched;
        ASSERT_EQ(ReadQuiet(sched, c.section), 1);
        TickingProblem P(1000.0f, {3.0f, -1.0f, 5.0f, -2.0f, 1.0f});
        std::unique_ptr<SA_Solution> s(P.CreateSolution());
        std::unique_ptr<SA_Solution> b(P.CreateSolution());
        const clock_t start = fake_ticks;
        StartLikeTheSolver(sched, P, *s, *b);
        EXPECT_EQ(fake_ticks - start, 100);  // the sample
        RunToEnd(sched, P, *s, *b, 100000000ul, false);
        const double seconds = static_cast<double>(fake_ticks - start) / CLOCKS_PER_SEC;
        const double limit = static_cast<double>(sched.timelimit);
        // The time of the sample counts; the run ends at the limit, seen by
        // the limit's clock readings about every millisecond.
        EXPECT_GE(seconds, limit);
        EXPECT_LT(seconds, limit + 0.003);
        EXPECT_NEAR(sched.Rate, 1e6, 1e-3);
        EXPECT_GE(sched.n_measure, static_cast<long>(10 * limit));
        if (c.final_share == 0.0) {
            // Cooled to the end temperature with the time.
            EXPECT_LT(RelDiff(sched.GetT(), 2.0), 1e-3) << sched.GetT();
        } else {
            // The cooling had the first 80 % of the proposals; the rest ran
            // at the temperature of the best state.
            EXPECT_EQ(sched.GetT(), sched.BestT);
            EXPECT_GT(sched.BestT, 2.0f);
        }
    }
}

// The log reports the rate of the whole run and the beta of the last fit
// that reached the end temperature, not the last millisecond's measurement
// or the zero left once the end temperature holds.
TEST_F(SeqBudgetTest, LogGivesTheRunsMeanRateAndTheLastFittedBeta)
{
    const std::vector<std::string> sections = {
        "{ samples 100 starttemperature 500 endtemperature 2 SA_Scheduler { timelimit 1 } }",
        "{ iterations 200000 samples 100 starttemperature 500 endtemperature 2 }",
    };
    for (const std::string& section : sections) {
        SCOPED_TRACE(section);
        FakeClockInUse clock;
        BudgetProbe sched;
        ASSERT_EQ(ReadQuiet(sched, section), 1);
        TickingProblem P(1000.0f, {3.0f, -1.0f, 5.0f, -2.0f, 1.0f});
        P.ticks_per_proposal = 4;  // 250000 proposals per second
        std::unique_ptr<SA_Solution> s(P.CreateSolution());
        std::unique_ptr<SA_Solution> b(P.CreateSolution());
        StartLikeTheSolver(sched, P, *s, *b);
        RunToEnd(sched, P, *s, *b, 100000000ul, false);
        ASSERT_LT(RelDiff(sched.GetT(), 2.0), 1e-3);  // the end temperature holds
        std::ostringstream log;
        sched.CreateLog(log);
        const std::string text = log.str();
        EXPECT_NE(text.find(" Rate=250000"), std::string::npos) << text;
        const size_t at = text.find(" beta=");
        ASSERT_NE(at, std::string::npos) << text;
        const double beta = std::stod(text.substr(at + 6));
        // About (1/2 - 1/500) / 250000 per proposal.
        EXPECT_GT(beta, 1e-6) << text;
        EXPECT_LT(beta, 1e-5) << text;
    }
}

// ---------------------------------------------------------------------------
// The program

namespace {

std::string ProgramConfig(const std::string& data, const std::string& sched)
{
    return "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename " + data +
           " outputfilename run.log solutionfilename * randomseed 3 } SA_Scheduler "
           "SA_SeqBudgetScheduler " +
           sched + " algorithm SeqAlg } }\n";
}

}  // namespace

TEST(SeqBudgetProgram, RunsFromAConfiguration)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg", ProgramConfig("qap20.dat", "{ iterations 20000 finalphase 0.1 }"));
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("TIME LIMIT EXPIRED"), std::string::npos);
    const std::string log = dir.Read("run.log");
    EXPECT_EQ(log.find("Solv=Seq NPROC=1 F=qap20.dat "), 0u) << log;
    // The start energy and the 20000 proposals; 20000 / 190 chains.
    EXPECT_NE(log.find(" Sched=Budget LoopFct=1 OT=MIN "), std::string::npos) << log;
    EXPECT_NE(log.find(" I=20001 "), std::string::npos) << log;
    EXPECT_NE(log.find(" N_dT=106 "), std::string::npos) << log;
    EXPECT_NE(log.find(" MaxI=20000 TL=-1 Final=0.1 T(best)="), std::string::npos) << log;
    EXPECT_TRUE(dir.Exists("qap20.dat.solution.cost"));
}

TEST(SeqBudgetProgram, Refusals)
{
    e2e::TempDir dir;
    // Without a flow every swap keeps the cost: nothing to take a
    // temperature from.
    std::string flat = "4\n";
    for (int i = 0; i < 4; ++i) flat += "0 0 0 0\n";
    flat += "0 1 2 3\n1 0 1 2\n2 1 0 1\n3 2 1 0\n";
    dir.Write("flat.dat", flat);
    dir.Write("test.cfg", ProgramConfig("flat.dat", "{ iterations 100 }"));
    e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("In SA_SeqBudgetScheduler::WarmingUp: none of the 100 moves sampled "
                         "from the start solution, nor any of a walk of as many moves, worsens "
                         "the cost"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(dir.Exists("run.log"));

    // A section without a budget is refused like every faulty section: the
    // run is abandoned.
    dir.Write("test.cfg", ProgramConfig("flat.dat", "{ samples 10 }"));
    r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("In SA_SeqBudgetScheduler::ReadConfig: no budget specified: give "
                         "timelimit in the SA_Scheduler section or iterations!\n"
                         "ReadConfing for Scheduler failed!\n"
                         "ReadConfing for Solver failed!\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("RunAnnealing"), std::string::npos);
    EXPECT_FALSE(dir.Exists("run.log"));
}

TEST_F(SeqBudgetTest, ReheatAfterRejectionsInARowHoldsTheTemperatureOfTheBest)
{
    // The sample takes the first entry; then 5 improving moves (new bests),
    // then moves far too bad to be accepted, except (in one case) one
    // improvement every 15 proposals. With a neighbourhood of 10, 30
    // rejections in a row (20 with "reheatafter 2") send the temperature
    // back to the one at which the best was found, for the rest of the
    // budget; runs of 14 never do, nor does any run with "reheatafter 0".
    struct Case {
        const char* name;
        const char* extra;
        int every;               // an improvement every so many proposals; 0: none
        unsigned long reheat;    // rejections in a row that reheat; 0: none
    };
    const Case cases[] = {{"default", "", 0, 30},
                          {"reheatafter 2", "reheatafter 2", 0, 20},
                          {"interrupted rejections", "reheatafter 2", 15, 0},
                          {"never", "reheatafter 0", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> script(2000, 1e9f);
        script[0] = 1.0f;
        for (int i = 1; i <= 5; ++i) script[static_cast<size_t>(i)] = -1.0f;
        if (c.every > 0)
            for (size_t i = 6 + static_cast<size_t>(c.every); i < script.size(); i += c.every)
                script[i] = -1.0f;
        ScriptedRun run(std::string("{ iterations 1000 starttemperature 100 endtemperature 1 "
                                    "samples 1 ") +
                            c.extra + " }",
                        script);
        const StepRecord rec = RunToEnd(run.sched, run.P, *run.s, *run.b);
        ASSERT_EQ(rec.t_after.size(), 1000u);
        if (c.reheat > 0) {
            // The last best was judged after 4 steps of cooling; the first
            // rejection is proposal 6.
            const float best_t = rec.t_after[3];
            const size_t at = 4 + c.reheat;
            EXPECT_EQ(run.sched.BestT, best_t);
            EXPECT_LT(rec.t_after[at - 1], rec.t_after[at - 2]) << "still cooling";
            for (size_t i = at; i < 1000; ++i) ASSERT_EQ(rec.t_after[i], best_t) << "step " << i;
        } else {
            for (size_t i = 1; i < 1000; ++i)
                ASSERT_LE(rec.t_after[i], rec.t_after[i - 1]) << "step " << i;
            EXPECT_LT(RelDiff(rec.t_after[999], 1.0), 1e-4);
        }
    }
}

namespace {

// A scripted problem whose restart kicks (the only neighbours asked for at
// relative temperature 1 after the first proposal) change the cost by
// `kick` each.
class KickScriptProblem : public DeltaScriptProblem {
public:
    KickScriptProblem(std::vector<float> deltas, float kick_delta)
        : DeltaScriptProblem(1000.0f, std::move(deltas)), kick(kick_delta)
    {
    }
    void GetNeighbor(SA_Solution& sol, float rel_temp) override
    {
        DeltaScriptProblem::GetNeighbor(sol, rel_temp);
        if (rel_temp == 1.0f && cooling) {
            Cast(sol).pending = Cast(sol).cost + kick;
            ++kicks;
        }
    }
    float kick;
    bool cooling = false;
    int kicks = 0;
};

}  // namespace

TEST_F(SeqBudgetTest, RestartsFromTheBestWithAKickThatGrows)
{
    // 5 new bests (1000 -> 995), then only moves far too bad to be
    // accepted: 10 rejections in a row ("reheatafter 1") begin the final
    // phase after proposal 15; from then on every 20 proposals without a
    // new best ("restartafter 2" of a neighbourhood of 10) the state goes
    // back to the best and is kicked by 2, 3, 4 moves (4 = the square root
    // of 10, rounded up), then 2 again. A kick that worsens the cost leaves
    // the best as it was; one that improves it is a new best, kept in the
    // best state, and the next kick stays small.
    struct Case {
        const char* name;
        float kick;
        std::vector<int> sizes;  // the kicks of the 9 restarts
    };
    const Case cases[] = {{"worsening kicks", 1e6f, {2, 3, 4, 2, 3, 4, 2, 3, 4}},
                          {"improving kicks", -1.0f, {2, 2, 2, 2, 2, 2, 2, 2, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> script(1000, 1e6f);
        script[0] = 1.0f;
        for (int i = 1; i <= 5; ++i) script[static_cast<size_t>(i)] = -1.0f;
        KickScriptProblem P(script, c.kick);
        std::unique_ptr<SA_Solution> s(P.CreateSolution());
        std::unique_ptr<SA_Solution> b(P.CreateSolution());
        BudgetProbe sched;
        ASSERT_EQ(ReadQuiet(sched, "{ iterations 200 starttemperature 100 endtemperature 1 "
                                   "samples 1 reheatafter 1 restartafter 2 }"),
                  1);
        P.GetInitialSolution(*s);
        P.Copy(*s, *b);
        StartLikeTheSolver(sched, P, *s, *b);
        // The cost of the state after every proposal, the solver's loop.
        std::vector<float> cost;
        do {
            do {
                P.GetNeighbor(*s, sched.GetRelativeT());
                if (sched.Accept(P.GetCost(*s))) {
                    P.UpdateSolution(*s);
                    if (sched.BestFound()) P.Copy(*s, *b);
                } else {
                    P.ResetSolution(*s);
                }
                const int eq = sched.Equilibrium();
                cost.push_back(P.GetCost(*s));
                P.cooling = true;
                if (eq) break;
            } while (true);
            sched.UpdateTemperature();
        } while (!sched.Frozen());
        ASSERT_EQ(cost.size(), 200u);
        // Restarts after proposals 35, 55, ..., 195: 9 of them.
        float best = 995.0f;
        int kicks = 0;
        for (size_t k = 0; k < 9; ++k) {
            const size_t at = 35 + 20 * k - 1;  // index of the restarting proposal
            const int size = c.sizes[k];
            kicks += size;
            EXPECT_EQ(cost[at - 1], c.kick > 0 && k > 0 ? best + 1e6f * c.sizes[k - 1] : best)
                << "before restart " << k;
            EXPECT_EQ(cost[at], best + c.kick * size) << "restart " << k;
            if (c.kick < 0) best += c.kick * size;
        }
        EXPECT_EQ(P.kicks, kicks);
        EXPECT_EQ(sched.GetBestE(), best);
        EXPECT_EQ(P.Cast(*b).cost, best) << "the best state follows the best cost";
    }
}
