// The processor-time limit of the schedules, on a controllable clock: the
// rule (whole seconds since StartClock against the limit, 0 at once,
// negative never), how soon a run notices the expiry, how seldom the clock
// is read, and that everything asked after the loop hears what the loop
// heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <sstream>
#include <string>
#include <unistd.h>

#include "SA_Scheduler.h"
#include "SA_SeqAartsScheduler.h"
#include "SA_SeqEasyScheduler.h"
#include "SA_SeqSolver.h"
#include "e2e.h"
#include "parrandom.h"
#include "solver_problems.h"

namespace {

// The processor time the tests let pass, in microseconds, and the readings
// of it that the schedules made.
double fake_us = 0.0;
long fake_readings = 0;

clock_t FakeClock()
{
    ++fake_readings;
    return static_cast<clock_t>(fake_us * (CLOCKS_PER_SEC / 1e6));
}

// A schedule that only records; its chains never end by themselves.
class Probe : public SA_Scheduler {
public:
    int Equilibrium() override { return TimeExceeded(); }
    void UpdateTemperature() override { SetNewT(T); }
    int Frozen() override { return TimeExceeded(); }
    using SA_Scheduler::timelimit;
};

class TimeLimitTest : public testing::Test {
protected:
    void SetUp() override
    {
        fake_us = 0.0;
        fake_readings = 0;
        SA_Scheduler::SetProcessorClock(FakeClock);
        init_rand(42);
    }
    void TearDown() override { SA_Scheduler::SetProcessorClock(nullptr); }
};

}  // namespace

// --- the rule ----------------------------------------------------------------

struct RuleCase {
    const char* name;
    long limit;
    double start_us;                // clock at StartClock
    double at_us;                   // clock when asked
    int exceeded;
};

const RuleCase kRuleCases[] = {
    {"ZeroAtOnce", 0, 5e6, 5e6, 1},
    {"ZeroEvenBeforeTheClockMoves", 0, 0.0, 0.0, 1},
    {"NegativeNever", -1, 0.0, 1e12, 0},
    {"FarNegativeNever", -20, 0.0, 1e12, 0},
    {"JustBeforeOneSecond", 1, 2e6, 2e6 + 999999.0, 0},
    {"OneWholeSecond", 1, 2e6, 3e6, 1},
    {"WholeSecondsRoundDown", 3, 0.0, 2999999.0, 0},
    {"ThreeSeconds", 3, 0.0, 3e6, 1},
    {"LongAfter", 3, 0.0, 4e9, 1},
};

class TimeRuleTest : public TimeLimitTest, public testing::WithParamInterface<RuleCase> {};

TEST_P(TimeRuleTest, AnswerAfterOneIteration)
{
    const RuleCase& c = GetParam();
    Probe p;
    p.timelimit = c.limit;
    fake_us = c.start_us;
    p.StartClock();
    p.SetStartE(10.0f);  // one recorded iteration: a reading is due
    fake_us = c.at_us;
    EXPECT_EQ(p.TimeExceeded(), c.exceeded);
    // Asked again without an iteration in between: the same answer.
    fake_us = c.at_us + 1e9;
    EXPECT_EQ(p.TimeExceeded(), c.exceeded);
}

INSTANTIATE_TEST_SUITE_P(Limits, TimeRuleTest, testing::ValuesIn(kRuleCases),
                         [](const testing::TestParamInfo<RuleCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TimeLimitTest, ZeroHoldsBeforeAnyIterationAndNegativeNeverReadsTheClock)
{
    Probe zero;
    zero.timelimit = 0;
    zero.StartClock();
    EXPECT_EQ(zero.TimeExceeded(), 1);

    Probe none;
    none.StartClock();
    const long readings = fake_readings;
    for (int k = 0; k < 1000; k++) {
        fake_us += 1e6;
        none.LetOldE(1);
        EXPECT_EQ(none.TimeExceeded(), 0);
    }
    EXPECT_EQ(fake_readings, readings);
}

TEST_F(TimeLimitTest, ALimitSetAfterTheReadingCountsAtOnce)
{
    Probe p;
    p.StartClock();
    for (int k = 0; k < 100; k++) {
        fake_us += 20000.0;
        p.LetOldE(1);
        p.TimeExceeded();
    }
    // No limit yet: nothing was read. With a limit, the next reading counts
    // the whole two seconds since StartClock.
    p.timelimit = 2;
    p.LetOldE(1);
    EXPECT_EQ(p.TimeExceeded(), 1);
    p.timelimit = 3;
    EXPECT_EQ(p.TimeExceeded(), 0);
}

TEST_F(TimeLimitTest, StartClockStartsOver)
{
    Probe p;
    p.timelimit = 1;
    p.StartClock();
    fake_us = 1.5e6;
    p.LetOldE(1);
    ASSERT_EQ(p.TimeExceeded(), 1);
    p.StartClock();
    EXPECT_EQ(p.TimeExceeded(), 0);
    p.LetOldE(1);
    EXPECT_EQ(p.TimeExceeded(), 0);
    // Within the few iterations of the fresh stride.
    fake_us = 2.5e6;
    int more = 0;
    do {
        p.LetOldE(1);
        ++more;
    } while (!p.TimeExceeded() && more < 10);
    EXPECT_LE(more, 2);
    EXPECT_EQ(p.TimeExceeded(), 1);
}

TEST_F(TimeLimitTest, SameAnswerUntilTheNextIteration)
{
    Probe p;
    p.timelimit = 1;
    p.StartClock();
    while (fake_us < 0.5e6) {
        fake_us += 1.0;
        p.LetOldE(1);
        ASSERT_EQ(p.TimeExceeded(), 0);
    }
    // The limit passes while no iteration is recorded: every caller until
    // the next one hears what the last one heard.
    fake_us = 5e6;
    for (int k = 0; k < 10; k++) {
        EXPECT_EQ(p.TimeExceeded(), 0);
        EXPECT_EQ(p.Frozen(), 0);
    }
    // Iterations go on: the expiry is noticed at the next reading.
    unsigned long more = 0;
    do {
        p.LetOldE(1);
        ++more;
    } while (!p.TimeExceeded() && more < 100000000ul);
    EXPECT_EQ(p.TimeExceeded(), 1);
    EXPECT_EQ(p.Frozen(), 1);
}

// --- runs of the sequential solver -----------------------------------------

namespace {

// Every proposal costs processor time on the fake clock: step_us each,
// slow_factor times as much once slow_after_us have passed.
class ClockedProblem : public ToyProblem {
public:
    ClockedProblem(Mode m, double step, double slow_after, double slow_factor)
        : ToyProblem(m), step_us(step), slow_after_us(slow_after), factor(slow_factor)
    {
    }
    void GetNeighbor(SA_Solution& sol, float rel_temp) override
    {
        fake_us += fake_us >= slow_after_us ? step_us * factor : step_us;
        ToyProblem::GetNeighbor(sol, rel_temp);
    }

    double step_us;
    double slow_after_us;
    double factor;
};

class ProbeSeqSolver : public SA_SeqSolver {
public:
    explicit ProbeSeqSolver(SA_Problem& p) : SA_SeqSolver(p) {}
    using SA_Solver::Cooler;
};

const char kExpired[] = "TIME LIMIT EXPIRED!!! \n Annealing process stoppt! \n";

struct RunCase {
    const char* name;
    const char* scheduler;  // section of the "SA_Scheduler" entry
    long limit;
    double step_us;
    double slow_after_us;
    double slow_factor;
};

const char kEasy[] = "SA_SeqEasyScheduler { SA_Scheduler { timelimit %L initialtemperature 5 } "
                     "subchainlength 1000 coolingratio 0.99999 }";
const char kEasyShortChains[] =
    "SA_SeqEasyScheduler { SA_Scheduler { timelimit %L initialtemperature 5 } "
    "subchainlength 3 coolingratio 0.99999 }";
const char kAarts[] = "SA_SeqAartsScheduler { SA_Scheduler { timelimit %L initialtemperature 5 } "
                      "subchainfactor 1000000 }";

const RunCase kRunCases[] = {
    {"FastSteps", kEasy, 1, 0.2, 1e30, 1.0},
    {"MicrosecondSteps", kEasy, 1, 1.0, 1e30, 1.0},
    {"SlowSteps", kEasy, 1, 700.0, 1e30, 1.0},
    {"StepsLongerThanTheInterval", kEasy, 1, 3000.0, 1e30, 1.0},
    {"ShortChains", kEasyShortChains, 1, 2.0, 1e30, 1.0},
    {"StepsSlowDownEightfold", kEasy, 1, 0.5, 0.6e6, 8.0},
    {"StepsSpeedUp", kEasy, 1, 40.0, 0.3e6, 0.01},
    {"Aarts", kAarts, 1, 1.0, 1e30, 1.0},
    {"TwoSeconds", kEasy, 2, 5.0, 1e30, 1.0},
    {"HundredSeconds", kEasy, 100, 200.0, 1e30, 1.0},
};

std::string WithLimit(const char* scheduler, long limit)
{
    std::string s = scheduler;
    s.replace(s.find("%L"), 2, std::to_string(limit));
    return s;
}

// Solver runs in a directory of their own.
class SolverRunTest : public TimeLimitTest {
protected:
    void SetUp() override
    {
        TimeLimitTest::SetUp();
        ASSERT_NE(getcwd(olddir, sizeof olddir), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(olddir), 0);
        TimeLimitTest::TearDown();
    }

    e2e::TempDir dir;
    char olddir[4096];
};

class TimeLimitRunTest : public SolverRunTest, public testing::WithParamInterface<RunCase> {};

}  // namespace

TEST_P(TimeLimitRunTest, EndsWithinTheSlackAndSaysSo)
{
    const RunCase& c = GetParam();
    ClockedProblem problem(ToyProblem::DESCENT, c.step_us, c.slow_after_us, c.slow_factor);
    ProbeSeqSolver solver(problem);
    std::istringstream config("{ SA_Solver { datafilename toy.dat outputfilename run.log } "
                              "SA_Scheduler " +
                              WithLimit(c.scheduler, c.limit) + " }");
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadConfig(config), 1);
    solver.RunAnnealing();
    const std::string out = testing::internal::GetCapturedStdout();

    // The descent ends between costs 0 and 1, where at a temperature of
    // about 5 most proposals are accepted and change the energy: only the
    // limit ends the run. It ends after the expiry, and soon enough after it.
    const double limit_us = static_cast<double>(c.limit) * 1e6;
    const double slack_us = std::max(10000.0, 0.01 * limit_us);
    EXPECT_GE(fake_us, limit_us);
    EXPECT_LE(fake_us, limit_us + slack_us);
    EXPECT_NE(out.find(kExpired), std::string::npos) << out.substr(0, 2000);
    EXPECT_EQ(solver.Cooler->TimeExceeded(), 1);
    // About one reading per millisecond, and a few while the stride adapts.
    EXPECT_LE(fake_readings, static_cast<long>(2.0 * fake_us / 1000.0) + 64) << fake_us;
}

INSTANTIATE_TEST_SUITE_P(Runs, TimeLimitRunTest, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SolverRunTest, FrozenRunBeforeTheLimitSaysNothing)
{
    // The descent freezes long before its 100 s; no expiry is reported, and
    // the clock moving on after the run changes no answer.
    ClockedProblem problem(ToyProblem::DESCENT, 1.0, 1e30, 1.0);
    ProbeSeqSolver solver(problem);
    std::istringstream config(
        "{ SA_Solver { datafilename toy.dat outputfilename run.log } SA_Scheduler " +
        WithLimit("SA_SeqEasyScheduler { SA_Scheduler { timelimit %L initialtemperature 5 } }",
                  100) +
        " }");
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadConfig(config), 1);
    solver.RunAnnealing();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(fake_us, 100e6);
    EXPECT_EQ(out.find(kExpired), std::string::npos);
    fake_us = 1e9;
    EXPECT_EQ(solver.Cooler->TimeExceeded(), 0);
    EXPECT_EQ(solver.Cooler->Frozen(), 1);
}

// --- the wall-clock limit ----------------------------------------------------

// On the fake processor clock a proposal costs almost no processor time: a
// processor-time limit of 100 s would take for ever, the wall limit ends
// the run after its wall seconds, and says so.
TEST_F(SolverRunTest, WallTimeEndsARunWhoseProcessorTimeHardlyMoves)
{
    ClockedProblem problem(ToyProblem::DESCENT, 1e-3, 1e30, 1.0);
    ProbeSeqSolver solver(problem);
    std::istringstream config(
        "{ SA_Solver { datafilename toy.dat outputfilename run.log } SA_Scheduler "
        "SA_SeqEasyScheduler { SA_Scheduler { timelimit 100 walltime 0.3 initialtemperature 5 } "
        "subchainlength 1000 coolingratio 0.99999 } }");
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadConfig(config), 1);
    const auto begin = std::chrono::steady_clock::now();
    solver.RunAnnealing();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(wall, 0.29);
    EXPECT_LT(fake_us, 100e6);
    EXPECT_NE(out.find("Wall time limit of 0.3 s reached! Annealing process stopped.\n"),
              std::string::npos)
        << out.substr(0, 2000);
    EXPECT_EQ(out.find(kExpired), std::string::npos);
    EXPECT_EQ(solver.Cooler->TimeExceeded(), 1);
    EXPECT_TRUE(solver.Cooler->WallLimitReached());
    EXPECT_NE(out.find(" WallTime=0.3 "), std::string::npos) << out.substr(0, 2000);
}

// Whichever limit comes first ends the run: here the processor time.
TEST_F(SolverRunTest, TheProcessorLimitStillEndsARunBeforeALongWallLimit)
{
    ClockedProblem problem(ToyProblem::DESCENT, 5.0, 1e30, 1.0);
    ProbeSeqSolver solver(problem);
    std::istringstream config(
        "{ SA_Solver { datafilename toy.dat outputfilename run.log } SA_Scheduler "
        "SA_SeqEasyScheduler { SA_Scheduler { timelimit 1 walltime 1000 initialtemperature 5 } "
        "subchainlength 1000 coolingratio 0.99999 } }");
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadConfig(config), 1);
    solver.RunAnnealing();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(fake_us, 1e6);
    EXPECT_NE(out.find(kExpired), std::string::npos) << out.substr(0, 2000);
    EXPECT_FALSE(solver.Cooler->WallLimitReached());
}
