// The time-bounded schedule in one process without MPI: the reader and its
// messages, the step estimate, the chain length planned for the time limit
// and every case in which no plan can be made, the measurement of the
// iteration time, the goal test and its messages, and a run that must end
// although a goal without a time limit is given.
#include "SA_TimeScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

#include "parrandom.h"
#include "sched_problems.h"

using namespace sched_test;

namespace {

class Probe : public SA_TimeScheduler {
public:
    using SA_EasyScheduler::CoolingRatio;
    using SA_EasyScheduler::frozen_count;
    using SA_EasyScheduler::MaxChainLength;
    using SA_EasyScheduler::MaxChainLength0;
    using SA_EasyScheduler::MinAccRatio;
    using SA_Scheduler::BestE;
    using SA_Scheduler::timelimit;
    using SA_Scheduler::wt;
    using SA_TimeScheduler::avgitert;
    using SA_TimeScheduler::EndT;
    using SA_TimeScheduler::eastimateTempSteps;
    using SA_TimeScheduler::ets;
    using SA_TimeScheduler::iterate;
    using SA_TimeScheduler::PlanChainLength;
    using SA_TimeScheduler::determineAvgIterTime;
};

class TimeTest : public ::testing::Test {
protected:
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
    std::string err;
};

Captured Read(Probe& p, const std::string& section)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Captured c;
    c.result = ReadSection(p, section);
    c.out = testing::internal::GetCapturedStdout();
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

// Warming-up with its output captured.
Captured WarmUp(Probe& p, SA_Problem& prob, SA_Solution& s, SA_Solution& b)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.WarmingUp(prob, s, b, MPI_COMM_SELF);
    Captured c;
    c.result = 1;
    c.out = testing::internal::GetCapturedStdout();
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

}  // namespace

TEST_F(TimeTest, Defaults)
{
    Probe p;
    EXPECT_EQ(p.GetEndT(), -1.0f);
    EXPECT_EQ(p.GoalSet(), 0);
    EXPECT_EQ(p.GetSQGoal(), 0.0f);
    EXPECT_EQ(p.CoolingRatio, 0.9f);
    // The geometric schedule's trace object is the schedule's.
    EXPECT_EQ(p.GetSchedulerOutput(), static_cast<SA_EasyScheduler&>(p).SA_EasyScheduler::GetSchedulerOutput());
}

TEST_F(TimeTest, ReaderMessages)
{
    struct Case {
        const char* name;
        const char* section;
        int result;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {"NoBrace", "SA_EasyScheduler { }",  0,
         "In SA_TimeScheduler::ReadConfig: config file section does not begin with {!\n", ""},
        {"Unknown", "{ foo }", 0, "In SA_TimeScheduler::ReadConfig: unrecognized keyword \"foo\"\n", ""},
        {"EasyFails", "{ SA_EasyScheduler coolingratio }", 0,
         "In SA_EasyScheduler::ReadConfig: config file section does not begin with {!\n"
         "ReadConfing for EasyScheduler failed!\n", ""},
        {"EasyValueRefused", "{ SA_EasyScheduler { coolingratio 2 } }", 0,
         "In SA_EasyScheduler::ReadConfig: bad value 2 for coolingratio specified!\n"
         "ReadConfing for EasyScheduler failed!\n", ""},
        {"Goal", "{ solutionquality 500 }", 1, "", "DBG: solutionquality goal is set to: 500\n"},
        {"EndTemperature", "{ endtemperature 0.5 }", 1, "", ""},
        {"EndTemperatureNotFinite", "{ endtemperature 1e99 }", 0,
         "In SA_TimeScheduler::ReadConfig: bad value inf for endtemperature specified!\n", ""},
        {"GoalNotFinite", "{ solutionquality -1e99 }", 0,
         "In SA_TimeScheduler::ReadConfig: bad value -inf for solutionquality specified!\n", ""},
        {"NotClosed", "{ endtemperature 3", 0, "", ""},
        {"ValueMissing", "{ endtemperature", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p;
        const Captured r = Read(p, c.section);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(TimeTest, ReaderSettings)
{
    Probe p;
    const Captured r = Read(p,
        "{ SA_EasyScheduler { SA_Scheduler { timelimit 60 } coolingratio 0.8 } endtemperature 0.25 "
        "solutionquality 900 }");
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(p.timelimit, 60);
    EXPECT_EQ(p.CoolingRatio, 0.8f);
    EXPECT_EQ(p.GetEndT(), 0.25f);
    EXPECT_EQ(p.GetSQGoal(), 900.0f);
    EXPECT_EQ(p.GoalSet(), 1);
    EXPECT_EQ(p.wt, 3);

    // Without the geometric schedule's section the mode follows the defaults.
    Probe q;
    ASSERT_EQ(Read(q, "{ }").result, 1);
    EXPECT_EQ(q.wt, 3);
}

TEST_F(TimeTest, StepEstimate)
{
    struct Case {
        const char* name;
        float start;
        float end;       // configured; negative: derived
        float min_acc;
        float ratio;
        float end_after;  // EndT after the estimate
        long steps;
    };
    const Case cases[] = {
        // 0.9^81 * 10 = 0.00197 is the first value not above 0.002.
        {"Derived", 10.0f, -1.0f, 0.02f, 0.9f, 0.002f, 81},
        {"Configured", 10.0f, 1.0f, 0.02f, 0.5f, 1.0f, 4},
        {"StartAtEnd", 1.0f, 1.0f, 0.02f, 0.9f, 1.0f, 0},
        {"StartBelowEnd", 0.5f, 1.0f, 0.02f, 0.9f, 1.0f, 0},
        {"RatioOne", 10.0f, -1.0f, 0.02f, 1.0f, 0.002f, -1},
        // Stagnation mode: the derived end is negative; the count stops
        // when the value reaches 0 instead of running on for ever.
        {"Stagnation", 10.0f, -1.0f, -1.0f, 0.9f, -0.1f, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p;
        p.SetStartT(c.start);
        p.EndT = c.end;
        p.MinAccRatio = c.min_acc;
        p.CoolingRatio = c.ratio;
        p.eastimateTempSteps();
        EXPECT_FLOAT_EQ(p.GetEndT(), c.end_after);
        if (c.steps >= -1) {
            EXPECT_EQ(p.GetEstimatedSteps(), c.steps);
        } else {
            EXPECT_GT(p.GetEstimatedSteps(), 0);  // ended, at the float's underflow
        }
    }
    // The end temperature is fixed at the first estimate.
    Probe p;
    p.SetStartT(10.0f);
    p.eastimateTempSteps();
    p.SetStartT(100.0f);
    p.eastimateTempSteps();
    EXPECT_FLOAT_EQ(p.GetEndT(), 0.002f);
    EXPECT_EQ(p.GetEstimatedSteps(), 103);
}

TEST_F(TimeTest, IterateCountsMultiplications)
{
    Probe p;
    EXPECT_EQ(p.iterate(8.0f, 1.0f, 0.5f), 3);
    EXPECT_EQ(p.iterate(8.0f, 0.9f, 0.5f), 4);
    EXPECT_EQ(p.iterate(1.0f, 1.0f, 0.5f), 0);
    EXPECT_EQ(p.iterate(8.0f, 1.0f, 1.0f), -1);
    EXPECT_EQ(p.iterate(8.0f, 1.0f, 1.5f), -1);
    EXPECT_EQ(p.iterate(std::nanf(""), 1.0f, 0.5f), 0);
    EXPECT_EQ(p.iterate(INFINITY, 1.0f, 0.5f), 0);
    // A bound of 0: the count ends where the value has sunk to 0.
    const int to_zero = p.iterate(1.0f, 0.0f, 0.5f);
    EXPECT_GT(to_zero, 100);
    EXPECT_LT(to_zero, 200);
    // A ratio of 0.9 never brings the smallest float to 0: the count ends
    // where the value stops sinking, and below a negative bound too.
    const int to_floor = p.iterate(1.0f, 0.0f, 0.9f);
    EXPECT_GT(to_floor, 900);
    EXPECT_LT(to_floor, 1100);
    EXPECT_EQ(p.iterate(1.0f, -0.5f, 0.9f), to_floor);
}

TEST_F(TimeTest, PlannedChainLength)
{
    struct Case {
        const char* name;
        long limit;
        double itert;
        long steps;
        float end;
        unsigned long length;  // after the plan (the present length is 77)
        const char* out;
    };
    const Case cases[] = {
        {"Plan", 60, 0.0001, 100, 0.002f, 6000, ""},
        {"Truncated", 10, 0.003, 7, 0.002f, 476, ""},
        {"TooShort", 1, 0.01, 200, 0.002f, 1,
         "In SA_TimeScheduler::WarmingUp: the time limit of 1 s is too short for 200 temperature "
         "steps of 0.01 s per iteration! Using a chain length of 1.\n"},
        {"LimitZero", 0, 0.0001, 100, 0.002f, 1,
         "In SA_TimeScheduler::WarmingUp: the time limit of 0 s is too short for 100 temperature "
         "steps of 0.0001 s per iteration! Using a chain length of 1.\n"},
        {"RatioOne", 60, 0.0001, -1, 0.002f, 77,
         "In SA_TimeScheduler::WarmingUp: cannot plan the chain length for the time limit, the "
         "cooling ratio 0.9 is not below 1! Keeping the chain length 77.\n"},
        {"NoSteps", 60, 0.0001, 0, 0.002f, 77,
         "In SA_TimeScheduler::WarmingUp: cannot plan the chain length for the time limit, the "
         "start temperature 10 is not above the end temperature 0.002! Keeping the chain length "
         "77.\n"},
        {"ClockTooCoarse", 60, 0.0, 81, 0.002f, 77,
         "In SA_TimeScheduler::WarmingUp: cannot plan the chain length for the time limit, the "
         "measured time of an iteration is 0 s! Keeping the chain length 77.\n"},
        {"EndNegative", 60, 0.0001, 900, -0.1f, 77,
         "In SA_TimeScheduler::WarmingUp: cannot plan the chain length for the time limit, the "
         "end temperature -0.1 is not a positive number! Keeping the chain length 77.\n"},
        {"EndZero", 60, 0.0001, 900, 0.0f, 77,
         "In SA_TimeScheduler::WarmingUp: cannot plan the chain length for the time limit, the "
         "end temperature 0 is not a positive number! Keeping the chain length 77.\n"},
        // Far beyond any chain, but still a number of unsigned long.
        {"Huge", 1000000000000L, 1e-9, 1, 0.002f, 9000000000000000000UL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p;
        p.SetStartT(10.0f);
        p.MaxChainLength = p.MaxChainLength0 = 77;
        p.timelimit = c.limit;
        p.avgitert = c.itert;
        p.ets = c.steps;
        p.EndT = c.end;
        testing::internal::CaptureStdout();
        p.PlanChainLength(true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(p.MaxChainLength0, c.length);
        EXPECT_EQ(p.MaxChainLength, c.length);
        // The relation between the plan, the steps and the limit, exactly.
        const double planned =
            static_cast<double>(c.limit) / c.itert / static_cast<double>(c.steps);
        if (c.out[0] == '\0' && planned < 9.0e18) {
            EXPECT_EQ(p.MaxChainLength0, static_cast<unsigned long>(planned));
        }
        // Not reported: the same plan, no text.
        Probe q;
        q.SetStartT(10.0f);
        q.MaxChainLength = q.MaxChainLength0 = 77;
        q.timelimit = c.limit;
        q.avgitert = c.itert;
        q.ets = c.steps;
        q.EndT = c.end;
        testing::internal::CaptureStdout();
        q.PlanChainLength(false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(q.MaxChainLength0, c.length);
    }
}

TEST_F(TimeTest, MeasurementCoversAHundredIterationsAndAChain)
{
    for (unsigned long chain : {10UL, 250UL}) {
        SCOPED_TRACE(chain);
        Probe p;
        DeltaScriptProblem prob(100.0f, {1.0f, -1.0f}, static_cast<float>(chain));
        SA_Solution* s = prob.CreateSolution();
        SA_Solution* b = prob.CreateSolution();
        std::ostringstream section;
        section << "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 5 } subchainlength "
                << chain << " } }";
        ASSERT_EQ(Read(p, section.str()).result, 1);
        p.SetStartE(100.0f);
        p.MaxChainLength = p.MaxChainLength0 = chain;
        const unsigned long before = p.GetTotalIter();
        p.determineAvgIterTime(&prob, s, b);
        const unsigned long n = p.GetTotalIter() - before;
        EXPECT_EQ(n, std::max(100UL, chain + 1));
        EXPECT_EQ(prob.next, n);  // one proposal per iteration
        EXPECT_DOUBLE_EQ(p.GetAvgDeltaC(), 1.0);
        EXPECT_GE(p.GetAvgIterTime(), 0.0);
        EXPECT_TRUE(std::isfinite(p.GetAvgIterTime()));
        delete s;
        delete b;
    }
}

TEST_F(TimeTest, WarmingUpPlansAndRestartsTheClock)
{
    Probe p;
    // A slow problem, so that the processor clock sees the measurement.
    class Slow : public DeltaScriptProblem {
    public:
        Slow() : DeltaScriptProblem(100.0f, {2.0f, -1.0f}, 50.0f) {}
        void GetNeighbor(SA_Solution& sol, float t) override
        {
            const std::clock_t until = std::clock() + CLOCKS_PER_SEC / 5000;
            while (std::clock() < until) {
            }
            DeltaScriptProblem::GetNeighbor(sol, t);
        }
    } prob;
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    ASSERT_EQ(Read(p, "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 10 timelimit 30 } } }")
                  .result, 1);
    p.SetStartE(100.0f);
    const Captured w = WarmUp(p, prob, *s, *b);
    EXPECT_EQ(w.out, "");
    EXPECT_FLOAT_EQ(p.GetEndT(), 0.002f);
    EXPECT_EQ(p.GetEstimatedSteps(), 81);
    ASSERT_GT(p.GetAvgIterTime(), 0.0);
    EXPECT_EQ(p.GetMaxChainLength0(),
              static_cast<unsigned long>(30.0 / p.GetAvgIterTime() / 81.0));
    EXPECT_EQ(p.GetMaxChainLength(), p.GetMaxChainLength0());
    // About 0.2 ms per iteration: some 1850 iterations per step (a loaded
    // machine measures more time per iteration, never less).
    EXPECT_LE(p.GetMaxChainLength0(), 30.0 / 0.0002 / 81.0 + 1.0);
    EXPECT_GT(p.GetMaxChainLength0(), 50u);
    delete s;
    delete b;
}

TEST_F(TimeTest, TheLimitCountsFromTheEndOfThePlanning)
{
    // A measurement of one chain of 5000 proposals of 0.25 ms of processor
    // time each would take 1.25 s; it ends at the limit of 1 s. Afterwards
    // the clock starts again: the limit is not yet used up.
    class Slow : public DeltaScriptProblem {
    public:
        Slow() : DeltaScriptProblem(100.0f, {2.0f, -1.0f}, 50.0f) {}
        void GetNeighbor(SA_Solution& sol, float t) override
        {
            const std::clock_t until = std::clock() + CLOCKS_PER_SEC / 4000;
            while (std::clock() < until) {
            }
            DeltaScriptProblem::GetNeighbor(sol, t);
        }
    } prob;
    Probe p;
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    ASSERT_EQ(Read(p, "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 10 timelimit 1 } "
                      "subchainlength 5000 } }").result, 1);
    p.SetStartE(100.0f);
    WarmUp(p, prob, *s, *b);
    EXPECT_GE(prob.next, 100u);
    EXPECT_LT(prob.next, 5001u);  // ended by the limit, not by the chain
    EXPECT_GE(p.GetAvgIterTime(), 0.00025);
    EXPECT_EQ(p.TimeExceeded(), 0);
    delete s;
    delete b;
}

TEST_F(TimeTest, NoPlanWithoutLimitOrWithGoal)
{
    struct Case {
        const char* name;
        const char* section;
        const char* out;
    };
    const Case cases[] = {
        {"NoLimit", "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 10 } } }", ""},
        {"NegativeLimit", "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 10 timelimit -5 } } }", ""},
        {"GoalAndLimit",
         "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 10 timelimit 5 } } solutionquality 3 }", ""},
        {"GoalNoLimit", "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 10 } } solutionquality 3 }",
         "WARNING!!! Solution qualtiy goal ist given but no timelimit! Algorithm may not stop!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p;
        DeltaScriptProblem prob(100.0f, {1.0f}, 45.0f);
        SA_Solution* s = prob.CreateSolution();
        SA_Solution* b = prob.CreateSolution();
        ASSERT_EQ(Read(p, c.section).result, 1);
        p.SetStartE(100.0f);
        const Captured w = WarmUp(p, prob, *s, *b);
        EXPECT_EQ(w.out, c.out);
        EXPECT_EQ(p.GetMaxChainLength0(), 45u);  // the geometric schedule's length
        EXPECT_EQ(prob.next, 0u);               // nothing measured
        EXPECT_EQ(p.GetEstimatedSteps(), 0);
        delete s;
        delete b;
    }
}

TEST_F(TimeTest, GoalTest)
{
    struct Case {
        const char* name;
        int opt;
        float best;
        long limit;
        int frozen;
        const char* err;
    };
    const Case cases[] = {
        {"Passed", Opt::MIN, 499.0f, 100, 0, "DBG: Checking SQGoal, 499  500 1\n"},
        {"EqualIsNotPassed", Opt::MIN, 500.0f, 100, 0, "DBG: Checking SQGoal, 500  500 0\n"},
        {"Worse", Opt::MIN, 501.0f, 100, 0, "DBG: Checking SQGoal, 501  500 0\n"},
        {"Maximising", Opt::MAX, 501.0f, 100, 0, "DBG: Checking SQGoal, 501  500 1\n"},
        {"TimeUp", Opt::MIN, 501.0f, 0, 1, "DBG: Checking SQGoal, 501  500 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OptType = c.opt;
        Probe p;
        ASSERT_EQ(Read(p, "{ solutionquality 500 }").result, 1);
        p.timelimit = c.limit;
        p.StartClock();
        p.BestE = c.best;
        // The frozen count alone does not end a run with a goal and a limit.
        p.frozen_count = 1000;
        testing::internal::CaptureStderr();
        const int frozen = p.Frozen();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(frozen, (c.err[std::string(c.err).size() - 2] == '1') ? 1 : c.frozen);
    }
}

TEST_F(TimeTest, WithoutGoalTheGeometricRules)
{
    Probe p;
    ASSERT_EQ(Read(p, "{ SA_EasyScheduler { frozenlimit 3 } }").result, 1);
    p.BestE = 1.0f;
    testing::internal::CaptureStderr();
    p.frozen_count = 2;
    EXPECT_EQ(p.Frozen(), 0);
    p.frozen_count = 3;
    EXPECT_EQ(p.Frozen(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no goal message
}

TEST_F(TimeTest, GoalWithoutLimitEndsByTheFrozenCount)
{
    // Every proposal is worse by 1: nothing is ever better than the goal 0,
    // the acceptance ratio falls as the temperature sinks, and the frozen
    // count must end the run.
    Probe p;
    DeltaScriptProblem prob(100.0f, {1.0f}, 20.0f);
    SA_Solution* s = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    ASSERT_EQ(Read(p, "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 5 } coolingratio 0.5 } "
                      "solutionquality 0 }").result, 1);
    p.StartClock();
    p.SetStartE(100.0f);
    WarmUp(p, prob, *s, *b);
    testing::internal::CaptureStderr();
    const RunRecord rec = DriveChains(p, prob, *s, *b, 1000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(rec.chains, 1000);
    EXPECT_GE(p.frozen_count, 5u);
    EXPECT_NE(err.find("DBG: Checking SQGoal, 100  0 0\n"), std::string::npos);
    delete s;
    delete b;
}

namespace {

// A processor clock that only the problem below moves: one millisecond per
// proposal, so that a run under a time limit is followed exactly.
clock_t fake_ticks = 0;
clock_t FakeClock()
{
    return fake_ticks;
}

class MillisecondProblem : public DeltaScriptProblem {
public:
    using DeltaScriptProblem::DeltaScriptProblem;
    void GetNeighbor(SA_Solution& sol, float rel_temp) override
    {
        fake_ticks += static_cast<clock_t>(CLOCKS_PER_SEC / 1000);
        DeltaScriptProblem::GetNeighbor(sol, rel_temp);
    }
};

}  // namespace

TEST_F(TimeTest, ALimitedRunEndsAtItsLimitAndAnUnlimitedOneByTheFrozenCount)
{
    // Every proposal worsens the cost by 1: the acceptance soon falls below
    // its bound and the frozen count (2 chains) is reached after a few
    // chains. With a limit the run must go on until the limit all the same
    // (the plan gave it all the time); without one the count ends it.
    struct Case {
        const char* name;
        const char* limit;
        bool by_time;
    };
    const Case cases[] = {{"limit 2 s", "timelimit 2", true}, {"no limit", "", false}};
    fake_ticks = 1000;
    SA_Scheduler::SetProcessorClock(FakeClock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe p;
        MillisecondProblem prob(100.0f, {1.0f}, 20.0f);
        SA_Solution* s = prob.CreateSolution();
        SA_Solution* b = prob.CreateSolution();
        const std::string section = std::string("{ SA_EasyScheduler { SA_Scheduler { "
                                                "initialtemperature 5 ") +
                                    c.limit + " } coolingratio 0.5 frozenlimit 2 subchainlength 50 } }";
        ASSERT_EQ(Read(p, section).result, 1);
        p.SetStartE(100.0f);
        WarmUp(p, prob, *s, *b);
        const clock_t start = fake_ticks;  // the limit counts from here
        const RunRecord rec = DriveChains(p, prob, *s, *b, 100000);
        const double used = static_cast<double>(fake_ticks - start) / CLOCKS_PER_SEC;
        EXPECT_LT(rec.chains, 100000);
        EXPECT_GE(p.frozen_count, 2u);
        if (c.by_time) {
            EXPECT_EQ(p.TimeExceeded(), 1);
            EXPECT_GE(used, 2.0);
            // The limit is seen at the end of the chain in which it passed.
            EXPECT_LE(used, 2.0 + 0.001 * static_cast<double>(p.GetMaxChainLength()) + 0.01);
        } else {
            EXPECT_EQ(p.TimeExceeded(), 0);
            EXPECT_LT(used, 1.0);
        }
        delete s;
        delete b;
    }
    SA_Scheduler::SetProcessorClock(nullptr);
}
