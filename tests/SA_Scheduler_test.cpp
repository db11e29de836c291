// The scheduler base class: acceptance rule and its random draws, the
// bookkeeping of energies, temperatures and counters, statistics, the
// "SA_Scheduler" section, the warming-up after Aarts, the picture files, the
// run-log fragment and the trace variables.
#include "SA_Scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "parrandom.h"
#include "rngs.h"
#include "sched_problems.h"

using namespace sched_test;

namespace {

// A concrete schedule that exposes the base class's state.
class Probe : public SA_Scheduler {
public:
    // The three overrides are stubs that make the class instantiable. A schedule built on them
    // holds its temperature: UpdateTemperature hands the present T back to SetNewT, which closes
    // the chain and counts a temperature step without altering the value. The tests below drive
    // the base class directly and do not depend on these answers.
    int Equilibrium() override { return 1; }
    void UpdateTemperature() override { SetNewT(T); }
    int Frozen() override { return 1; }

    using SA_Scheduler::AccRatio;
    using SA_Scheduler::BestE;
    using SA_Scheduler::BestFlag;
    using SA_Scheduler::E;
    using SA_Scheduler::i_subchain;
    using SA_Scheduler::InitAccRatio;
    using SA_Scheduler::n_accepts;
    using SA_Scheduler::n_dT;
    using SA_Scheduler::n_iter;
    using SA_Scheduler::n_updates;
    using SA_Scheduler::opttypename;
    using SA_Scheduler::overall_iter;
    using SA_Scheduler::StartE;
    using SA_Scheduler::StartT;
    using SA_Scheduler::Sum;
    using SA_Scheduler::Sum2;
    using SA_Scheduler::Sum2Run;
    using SA_Scheduler::SumRun;
    using SA_Scheduler::T;
    using SA_Scheduler::ThresholdValue;
    using SA_Scheduler::timelimit;
    using SA_Scheduler::total_accepts;
    using SA_Scheduler::total_iter;
    using SA_Scheduler::total_updates;
    using SA_Scheduler::warminguptype;
    using SA_Scheduler::wt;
};

// OptType is a global that Better, the acceptance test and the log read at call time, and reading
// a section can change it. The fixture therefore restores it on both sides of a test, so a test
// that ends in maximisation cannot affect the next one.
class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OptType = Opt::MIN;
        // A fixed seed makes the draws, and so the generator searches and the accept or reject
        // outcomes, the same on each run.
        init_rand(42);
    }
    void TearDown() override { OptType = Opt::MIN; }
};

// Puts the generator where its next uniform draw satisfies `want`; returns
// that draw without consuming it.
template <class Pred>
float PositionGenerator(Pred want)
{
    // The state is saved before the draw, so putting it back makes the generator deliver the same
    // r again as its next value. The search is bounded so that an unsatisfiable predicate ends in
    // a failure instead of a hang. Draws that did not match stay consumed, so callers must take
    // their "before" state after this call, not ahead of it.
    for (int i = 0; i < 100000; ++i) {
        const long s = GeneratorState();
        const float r = rand_float();
        if (want(r)) {
            Put_Seed(s);
            return r;
        }
    }
    // ADD_FAILURE does not leave the function, so the caller goes on with -1, a value outside the
    // range of a uniform draw, and the test is already marked as failed.
    ADD_FAILURE() << "no suitable draw found";
    return -1.0f;
}

// The text is the return value, so that it can be compared in one expression; the reader's own
// result comes back through the pointer. Callers must look at *result only after the call is
// complete, hence the separate EXPECT lines at the call sites.
std::string Captured(Probe& p, const std::string& section, int* result)
{
    testing::internal::CaptureStdout();
    *result = ReadSection(p, section);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// --- construction -----------------------------------------------------------

TEST_F(SchedulerTest, FreshSchedulerHasDocumentedInitialValues)
{
    Probe p;
    // 1e38 is the starting value of all three energies. It lies near the top of the float range,
    // so under minimisation practically any real energy counts as a new best against it.
    EXPECT_EQ(p.GetE(), 1e38f);
    EXPECT_EQ(p.GetStartE(), 1e38f);
    EXPECT_EQ(p.GetBestE(), 1e38f);
    // -1 marks temperatures, ratios and the time limit as not set. The mode choice and the log
    // fragment show the same value when a section leaves them out.
    EXPECT_EQ(p.GetT(), -1.0f);
    EXPECT_EQ(p.GetStartT(), -1.0f);
    EXPECT_EQ(p.InitAccRatio, -1.0f);
    EXPECT_EQ(p.AccRatio, -1.0f);
    EXPECT_EQ(p.timelimit, -1);
    EXPECT_EQ(p.ThresholdValue, 0.0f);
    EXPECT_EQ(p.BestFlag, 0);
    EXPECT_EQ(p.GetTotalIter(), 0u);
    EXPECT_EQ(p.GetNIter(), 0u);
    EXPECT_EQ(p.overall_iter, 0u);
    // With both temperatures at -1 the quotient T / StartT is 1, so the relative temperature has a
    // sensible value even before a start temperature exists.
    EXPECT_EQ(p.GetRelativeT(), 1.0f);
    EXPECT_EQ(p.TimeExceeded(), 0);
    // Before any configuration the mode is that of an empty section.
    EXPECT_EQ(p.wt, 3);
    // The mode names are padded with blanks to 14 characters, so the trailing spaces belong to the
    // expected value.
    EXPECT_STREQ(p.warminguptype, "FixedAarts    ");
    EXPECT_STREQ(p.opttypename, "MIN");
}

// --- Better ---------------------------------------------------------------------

TEST_F(SchedulerTest, BetterIsStrictAndFollowsOptType)
{
    // Both directions are tried with a smaller, a larger and an equal first argument. The equal
    // pair gives 0 in both, so a tie is not an improvement and does not count as a new best.
    struct Case {
        int opt;
        float a, b;
        int expected;
    };
    const Case cases[] = {
        {Opt::MIN, 1, 2, 1}, {Opt::MIN, 2, 1, 0}, {Opt::MIN, 2, 2, 0},
        {Opt::MAX, 1, 2, 0}, {Opt::MAX, 2, 1, 1}, {Opt::MAX, 2, 2, 0},
    };
    Probe p;
    for (const Case& c : cases) {
        OptType = c.opt;
        EXPECT_EQ(p.Better(c.a, c.b), c.expected) << c.opt << " " << c.a << " " << c.b;
    }
}

// --- acceptance --------------------------------------------------------------

struct AcceptCase {
    // One row of the acceptance table. If draws is false the candidate improves on E, the
    // generator must stay untouched and threshold has no effect; otherwise threshold is exp(-|E -
    // candidate| / T).
    int opt;
    float candidate;
    bool draws;        // reaches the probabilistic branch
    double threshold;  // accepted when the draw is below this (if draws)
};

TEST_F(SchedulerTest, AcceptanceAtEnergyTenAndTemperatureOne)
{
    // E is 10 and T is 1, so a cost that is worse by 2 gives exp(-2), about 0.135, in either
    // direction. An equal cost is no improvement: it takes the probabilistic branch with
    // probability exp(0) = 1.
    const AcceptCase cases[] = {
        {Opt::MIN, 9.0f, false, 1.0},  {Opt::MIN, 10.0f, true, 1.0},
        {Opt::MIN, 12.0f, true, std::exp(-2.0)},
        {Opt::MAX, 11.0f, false, 1.0}, {Opt::MAX, 10.0f, true, 1.0},
        {Opt::MAX, 8.0f, true, std::exp(-2.0)},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "opt " << c.opt << " cost " << c.candidate);
        OptType = c.opt;
        // The pass with below = 0 places the next draw above the threshold and expects a
        // rejection, the other places it beneath and expects an acceptance. For improving
        // candidates both passes are alike, since no draw is involved.
        for (int below = 0; below < 2; ++below) {
            Probe p;
            p.E = 10.0f;
            // StartT is set along with T so that the two stay consistent; the members are written
            // directly to keep the counters at their fresh values, which the checks on n_iter and
            // n_accepts rely on.
            p.T = p.StartT = 1.0f;
            if (c.draws) {
                if (below)
                    PositionGenerator([&](float r) { return r < c.threshold; });
                else if (c.threshold < 1.0)
                    PositionGenerator([&](float r) { return r > c.threshold; });
                else
                    continue;  // every draw is below p = 1
            }
            // Taken after the generator was positioned, so the difference to the state afterwards
            // is what TryAcceptance consumed: one draw in the probabilistic branch, none for an
            // improvement.
            const long before = GeneratorState();
            const int accepted = p.TryAcceptance(c.candidate);
            const long after = GeneratorState();
            EXPECT_EQ(after, StateAfterDraws(before, c.draws ? 1 : 0));
            const int expected = (!c.draws || below) ? 1 : 0;
            EXPECT_EQ(accepted, expected) << "below " << below;
            // n_accepts is advanced by the test itself and not by Accept. A schedule that
            // overrides TryAcceptance without calling the base version thus has to keep this
            // counter on its own.
            EXPECT_EQ(p.n_accepts, static_cast<unsigned long>(expected));
            // The test alone records nothing else.
            EXPECT_EQ(p.n_iter, 0u);
            // E still holds the old energy even after an acceptance; taking over the candidate is
            // the job of Accept.
            EXPECT_EQ(p.GetE(), 10.0f);
        }
    }
}

TEST_F(SchedulerTest, EqualCostIsAcceptedWithProbabilityOne)
{
    Probe p;
    p.E = 10.0f;
    // A very low temperature would reject nearly any increase. An equal cost still gives exp(0) =
    // 1, which exceeds each draw below 1, yet the draw must be consumed: skipping it would shift
    // the random sequence of the whole run.
    p.T = p.StartT = 0.001f;
    for (int i = 0; i < 200; ++i) {
        const long before = GeneratorState();
        EXPECT_EQ(p.TryAcceptance(10.0f), 1);
        EXPECT_EQ(GeneratorState(), StateAfterDraws(before, 1));
    }
}

// The probabilistic branch decides exactly as exp(-|E - cost| / T) > r with
// the one draw r, whether the exponential is computed or not: over a range
// of exponents, with draws just below and just above the probability (where
// the cheaper bounds are closest to their limits), at random, and at the
// temperatures of no meaning (0, negative, infinite).
TEST_F(SchedulerTest, ProbabilisticBranchDecidesAsTheExponential)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The finite positive values cover small and large scales. The last three have no physical
    // meaning, but the decision must still agree with what the floating-point formula yields for
    // them.
    const float temperatures[] = {0.37f, 1.0f, 3.0f, 250.0f, 0.0f, -2.0f, inf};
    for (const float t : temperatures) {
        for (int k = 0; k <= 400; ++k) {
            Probe p;
            p.E = 1000.0f;
            p.T = p.StartT = t;
            // Exponents from 0 to 40 in steps of 0.1 at a finite positive
            // temperature.
            const float cost = 1000.0f + 0.1f * static_cast<float>(k) * (t > 0.0f && t < inf ? t : 1.0f);
            // The probability is computed from the rounded float cost, not from 0.1 * k, because
            // near 1000 the float spacing is about 6e-5 and the draws are placed close to the
            // limit. At T = 0 an equal cost gives 0 / 0, so prob is NaN and the expected answer is
            // a rejection; a higher cost gives exp(-inf) = 0. A negative T gives values above 1
            // for higher costs, an infinite T gives 1.
            const double prob =
                std::exp(-std::fabs(static_cast<double>(p.E - cost)) / static_cast<double>(t));
            // 0 takes whatever draw comes next, 1 asks for a draw just under the probability, 2
            // for one at or just over it.
            for (int where = 0; where < 3; ++where) {
                SCOPED_TRACE(testing::Message() << "T " << t << " cost " << cost << " where " << where);
                float r = 0.0f;
                if (where == 0) {
                    // Looks at the next draw and puts the generator back, so TryAcceptance will
                    // receive the same r.
                    const long s = GeneratorState();
                    r = rand_float();
                    Put_Seed(s);
                } else if (where == 1) {
                    // The window below prob must lie inside the range of draws, or the search
                    // could not succeed. Writing the condition in negated form also skips a NaN,
                    // for which both comparisons are false.
                    if (!(prob > 1e-3 && prob <= 1.0)) continue;
                    r = PositionGenerator([&](float d) { return d < prob && d > prob - 1e-3; });
                } else {
                    if (!(prob < 1.0 - 1e-3)) continue;
                    // A draw equal to prob belongs to the rejecting side, since the rule is the
                    // strict prob > r. The window is 1e-3 wide, so about one draw in a thousand
                    // fits and the 100000 tries of the search are ample.
                    r = PositionGenerator([&](float d) { return d >= prob && d < prob + 1e-3; });
                }
                const long before = GeneratorState();
                const int accepted = p.TryAcceptance(cost);
                // One draw is due for each of these costs, even where the probability is 0, NaN or
                // above 1. A shortcut that avoids the exponential may not avoid the draw.
                EXPECT_EQ(GeneratorState(), StateAfterDraws(before, cost == p.E || cost > p.E ? 1 : 0));
                EXPECT_EQ(accepted, prob > static_cast<double>(r) ? 1 : 0) << "draw " << r << " p " << prob;
            }
        }
    }
}

TEST_F(SchedulerTest, ThresholdBranch)
{
    // The threshold puts a limit around the best energy: best * (1 + 0.1) = 110 under
    // minimisation, best * (1 - 0.1) = 90 under maximisation. A candidate beyond the limit is
    // refused outright and costs no draw; one within it goes through the usual rule.
    struct Case {
        int opt;
        float best, energy, candidate;
        bool draws;
        int result;  // -1: depends on the draw
    };
    const Case cases[] = {
        // limit 110: 112 is outside the band, 108 inside, 104 better than E
        {Opt::MIN, 100, 105, 112, false, 0},
        {Opt::MIN, 100, 105, 108, true, -1},
        {Opt::MIN, 100, 105, 104, false, 1},
        // limit 90
        {Opt::MAX, 100, 95, 88, false, 0},
        {Opt::MAX, 100, 95, 92, true, -1},
        {Opt::MAX, 100, 95, 96, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "opt " << c.opt << " cost " << c.candidate);
        OptType = c.opt;
        Probe p;
        ASSERT_EQ(ReadSection(p, "{ thresholdvalue 0.1 }"), 1);
        ASSERT_FLOAT_EQ(p.ThresholdValue, 0.1f);
        // Best and current energy are set apart on purpose: the band is measured from BestE, while
        // improvement and the exponent are measured from E.
        p.BestE = c.best;
        p.E = c.energy;
        p.T = p.StartT = 1.0f;
        const long before = GeneratorState();
        float r = 0.0f;
        // Only the rows that depend on chance look ahead at the draw; the generator is then set
        // back so that the state comparison below starts from the same point.
        if (c.draws) {
            r = rand_float();
            Put_Seed(before);
        }
        const int accepted = p.TryAcceptance(c.candidate);
        EXPECT_EQ(GeneratorState(), StateAfterDraws(before, c.draws ? 1 : 0));
        if (c.result >= 0) {
            EXPECT_EQ(accepted, c.result);
        } else {
            // In both drawing rows the distance to E is 3, so the probability is exp(-3), about
            // 0.05. The distance to the best energy does not enter it.
            const double prob = std::exp(-std::fabs(c.energy - c.candidate) / 1.0);
            EXPECT_EQ(accepted, prob > r ? 1 : 0);
        }
    }
}

TEST_F(SchedulerTest, AcceptRecordsAcceptedAndRejectedMoves)
{
    // The d_ members are the expected increases of the counters. An accepted move advances
    // overall_iter by 2 but total_iter by 1, so the two drift apart during a run; a rejected one
    // advances both by 1.
    struct Case {
        float candidate;
        int accepted;
        unsigned long d_iter, d_total, d_updates, d_overall, d_accepts;
    };
    // E = 10, T tiny: 9 is accepted, 11 is rejected (p ~ 0).
    const Case cases[] = {
        {9.0f, 1, 1, 1, 1, 2, 1},
        {11.0f, 0, 1, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        Probe p;
        p.SetStartE(10.0f);
        p.SetStartT(1e-6f);
        // The counters are compared as differences because SetStartE and SetStartT have already
        // touched them; overall_iter, for instance, no longer starts at 0.
        const unsigned long iter = p.n_iter, total = p.total_iter, upd = p.n_updates,
                            all = p.overall_iter, acc = p.n_accepts;
        // 7 is a value that Accept would not write itself, so finding it again proves that a
        // rejection did not store anything. An accepted 9 beats the best energy 10 and sets the
        // flag to 1.
        p.BestFlag = 7;  // a rejection leaves the flag alone
        EXPECT_EQ(p.Accept(c.candidate), c.accepted);
        EXPECT_EQ(p.n_iter - iter, c.d_iter);
        EXPECT_EQ(p.total_iter - total, c.d_total);
        EXPECT_EQ(p.n_updates - upd, c.d_updates);
        EXPECT_EQ(p.overall_iter - all, c.d_overall);
        EXPECT_EQ(p.n_accepts - acc, c.d_accepts);
        EXPECT_EQ(p.GetE(), c.accepted ? c.candidate : 10.0f);
        EXPECT_EQ(p.BestFound(), c.accepted ? 1 : 7);
    }
}

// Accept asks the virtual test, so schedules that override it take over.
class AlwaysAccepting : public Probe {
public:
    // The argument is ignored and no draw is taken; n_accepts is not advanced either.
    int TryAcceptance(float) override { return 1; }
};

TEST_F(SchedulerTest, AcceptUsesTheOverriddenTest)
{
    AlwaysAccepting p;
    p.SetStartE(10.0f);
    p.SetStartT(1e-6f);
    // At T = 1e-6 the base rule would refuse an increase of 990, so both the result 1 and the new
    // energy can come only from the override.
    EXPECT_EQ(p.Accept(1000.0f), 1);
    EXPECT_EQ(p.GetE(), 1000.0f);
}

// --- energy and temperature bookkeeping ------------------------------------

TEST_F(SchedulerTest, SetStartEOnAFreshScheduler)
{
    Probe p;
    // The start energy is a recorded state of the run but not a step of a chain: total_iter,
    // overall_iter and i_subchain become 1, while n_iter, n_updates and the sums stay at 0. It
    // therefore does not enter the mean or sigma.
    p.SetStartE(42.0f);
    EXPECT_EQ(p.GetE(), 42.0f);
    EXPECT_EQ(p.GetStartE(), 42.0f);
    EXPECT_EQ(p.GetBestE(), 42.0f);
    // 42 is better than the initial 1e38, so the start state counts as the first best found.
    EXPECT_EQ(p.BestFound(), 1);
    EXPECT_EQ(p.GetNIter(), 0u);
    EXPECT_EQ(p.GetTotalIter(), 1u);
    EXPECT_EQ(p.i_subchain, 1u);
    EXPECT_EQ(p.overall_iter, 1u);
    EXPECT_EQ(p.n_updates, 0u);
    EXPECT_EQ(p.Sum, 0.0);
    EXPECT_EQ(p.SumRun, 0.0);
    EXPECT_EQ(p.GetStartT(), -1.0f);
}

TEST_F(SchedulerTest, SetNewEAndLetOldEAccumulate)
{
    Probe p;
    p.SetStartT(1.0f);
    // SetNewE records the energy once without asking the acceptance rule, and LetOldE(3) records
    // the same energy three more times. Hence 4 iterations but 1 update, Sum = 4 * 2 = 8 and Sum2
    // = 4 * 4 = 16.
    p.SetNewE(2.0f);
    p.LetOldE(3);
    EXPECT_EQ(p.n_iter, 4u);
    EXPECT_EQ(p.total_iter, 4u);
    EXPECT_EQ(p.overall_iter, 4u);
    EXPECT_EQ(p.n_updates, 1u);
    EXPECT_DOUBLE_EQ(p.Sum, 8.0);
    EXPECT_DOUBLE_EQ(p.Sum2, 16.0);
    EXPECT_DOUBLE_EQ(p.SumRun, 8.0);
    EXPECT_DOUBLE_EQ(p.Sum2Run, 16.0);
    EXPECT_FLOAT_EQ(p.GetMean(), 2.0f);
    // A worse energy is no new best.
    p.SetNewE(5.0f);
    // SetNewE rewrites the flag on each call, so BestFound refers to the latest energy and must be
    // asked before the next one is set.
    EXPECT_EQ(p.BestFound(), 0);
    EXPECT_EQ(p.GetBestE(), 2.0f);
}

TEST_F(SchedulerTest, SetNewTStartsANewChain)
{
    Probe p;
    p.SetStartE(10.0f);
    p.SetStartT(2.0f);
    // 9 and 8 both improve on the energy before them, so they are accepted whatever the generator
    // holds. LetOldE then adds an iteration without an update, which makes 3 iterations against 2
    // acceptances and 2 updates.
    p.Accept(9.0f);
    p.Accept(8.0f);
    p.LetOldE(1);
    p.SetNewT(1.5f);
    EXPECT_EQ(p.GetT(), 1.5f);
    EXPECT_EQ(p.GetStartT(), 2.0f);
    // 1.5 / 2: the start temperature stays as the reference while T moves.
    EXPECT_FLOAT_EQ(p.GetRelativeT(), 0.75f);
    EXPECT_EQ(p.n_iter, 0u);
    EXPECT_EQ(p.n_accepts, 0u);
    EXPECT_EQ(p.n_updates, 0u);
    // The chain's acceptances and updates are added to the totals when the chain ends. Until
    // SetNewT is called the totals lack those of the running chain.
    EXPECT_EQ(p.total_accepts, 2u);
    EXPECT_EQ(p.total_updates, 2u);
    EXPECT_EQ(p.n_dT, 1u);
    // i_subchain holds the value of total_iter at which the present chain began.
    EXPECT_EQ(p.i_subchain, p.total_iter);
    // Ratio and mean of an empty chain are 0, so asking for them right after a temperature step
    // causes no division by zero.
    EXPECT_EQ(p.GetAcceptRatio(), 0.0f);
    EXPECT_EQ(p.GetMean(), 0.0f);
    EXPECT_EQ(p.Sum, 0.0);
    EXPECT_NE(p.SumRun, 0.0);  // run sums survive a chain end
}

TEST_F(SchedulerTest, ResetClearsRunCountersOnly)
{
    Probe p;
    p.SetStartE(10.0f);
    p.SetStartT(2.0f);
    p.Accept(9.0f);
    // Leaves something in the totals and in the running chain alike, so that Reset has both kinds
    // of counters to clear.
    p.SetNewT(1.0f);
    p.Accept(8.0f);
    // The values that must survive Reset are noted first: the overall count, the chain mark and
    // the run sum. Temperatures and energies survive as well, so Reset does not return the object
    // to its fresh state.
    const unsigned long all = p.overall_iter, sub = p.i_subchain;
    const double run = p.SumRun;
    p.Reset();
    EXPECT_EQ(p.BestFlag, 0);
    EXPECT_EQ(p.n_dT, 0u);
    EXPECT_EQ(p.total_updates, 0u);
    EXPECT_EQ(p.total_accepts, 0u);
    EXPECT_EQ(p.total_iter, 0u);
    EXPECT_EQ(p.n_updates, 0u);
    EXPECT_EQ(p.n_accepts, 0u);
    EXPECT_EQ(p.n_iter, 0u);
    EXPECT_EQ(p.AccRatio, -1.0f);
    EXPECT_EQ(p.Sum, 0.0);
    EXPECT_EQ(p.Sum2, 0.0);
    EXPECT_EQ(p.overall_iter, all);
    EXPECT_EQ(p.i_subchain, sub);
    EXPECT_EQ(p.SumRun, run);
    EXPECT_EQ(p.GetT(), 1.0f);
    EXPECT_EQ(p.GetE(), 8.0f);
    EXPECT_EQ(p.GetBestE(), 8.0f);
}

TEST_F(SchedulerTest, ResetBestEFollowsOptType)
{
    Probe p;
    p.SetStartE(5.0f);
    p.ResetBestE();
    // The reset value is the poor end for the current direction: 1e38 for minimisation, 0 for
    // maximisation. OptType must be set before the call, as the value is not adapted when the
    // direction changes later.
    EXPECT_EQ(p.GetBestE(), 1e38f);
    OptType = Opt::MAX;
    p.ResetBestE();
    EXPECT_EQ(p.GetBestE(), 0.0f);
    // With only negative costs no state is a new best under maximisation.
    p.SetNewE(-3.0f);
    EXPECT_EQ(p.BestFound(), 0);
}

// --- statistics ----------------------------------------------------------------

TEST_F(SchedulerTest, MeanAndSigma)
{
    Probe p;
    // SetStartT begins an empty chain; the energies are then fed in with SetNewE, so chance plays
    // no part.
    p.SetStartT(1.0f);
    p.SetNewE(1.0f);
    // Sigma divides by n - 1, which would be 0 here; a single value is defined to have no spread.
    EXPECT_EQ(p.GetSigma(), 0.0f);  // one iteration
    p.SetNewE(2.0f);
    p.SetNewE(3.0f);
    EXPECT_FLOAT_EQ(p.GetMean(), 2.0f);
    // For 1, 2, 3 the squared deviations add up to 2, and 2 / (3 - 1) = 1.
    EXPECT_FLOAT_EQ(p.GetSigma(), 1.0f);
    EXPECT_FLOAT_EQ(p.GetRunMean(), 2.0f);
    EXPECT_FLOAT_EQ(p.GetRunSigma(), 1.0f);
    // The run statistics span chains; the chain statistics restart.
    p.SetNewT(0.5f);
    p.SetNewE(4.0f);
    p.SetNewE(5.0f);
    EXPECT_FLOAT_EQ(p.GetMean(), 4.5f);
    // The chain now holds 4 and 5: squared deviations 0.25 + 0.25 = 0.5, divided by 1. The run
    // holds 1 to 5 with mean 3, giving 10 / 4 = 2.5.
    EXPECT_FLOAT_EQ(p.GetSigma(), std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(p.GetRunMean(), 3.0f);
    EXPECT_FLOAT_EQ(p.GetRunSigma(), std::sqrt(2.5f));
}

TEST_F(SchedulerTest, SigmaOfEqualEnergiesIsZeroDespiteRounding)
{
    Probe p;
    p.SetStartT(1.0f);
    // 0.1 has no exact binary form, so the difference between the sum of squares and the squared
    // sum may come out slightly below zero after many additions. Its square root would be NaN and
    // would spread into any schedule that uses sigma.
    for (int i = 0; i < 1000; ++i) p.SetNewE(0.1f);
    const float s = p.GetSigma();
    EXPECT_FALSE(std::isnan(s));
    EXPECT_LT(s, 1e-3f);
}

TEST_F(SchedulerTest, AcceptAndUpdateRatios)
{
    Probe p;
    p.SetStartE(10.0f);
    p.SetStartT(1e-6f);
    EXPECT_EQ(p.GetAcceptRatio(), 0.0f);
    EXPECT_EQ(p.GetUpdateRatio(), 0.0f);
    // T is so small that an increase cannot pass, so the 9 is accepted as an improvement and the
    // 100 below is rejected.
    ASSERT_EQ(p.Accept(9.0f), 1);
    // one acceptance over one iteration plus one
    EXPECT_FLOAT_EQ(p.GetAcceptRatio(), 0.5f);
    EXPECT_FLOAT_EQ(p.AccRatio, 0.5f);
    EXPECT_FLOAT_EQ(p.GetUpdateRatio(), 0.5f);
    ASSERT_EQ(p.Accept(100.0f), 0);
    // One acceptance over two iterations plus one. The extra one in the denominator keeps the
    // ratio below 1 and defined for an empty chain.
    EXPECT_FLOAT_EQ(p.GetAcceptRatio(), 1.0f / 3.0f);
    // LetOldE computes the ratio before total_iter advances.
    EXPECT_FLOAT_EQ(p.AccRatio, 0.5f);
}

// --- configuration -----------------------------------------------------------

TEST_F(SchedulerTest, WarmingUpModeChoice)
{
    // An acceptance ratio wins over a start temperature when both are given: the temperature is
    // then measured by the warming-up walk. A start temperature by itself switches the walk off,
    // and an empty section falls back to mode 3.
    struct Case {
        const char* section;
        int wt;
        const char* name;
        int recommended;
    };
    const Case cases[] = {
        {"{ }", 3, "FixedAarts    ", 1},
        {"{ initialtemperature 5 }", 1, "StartT        ", 0},
        {"{ initaccratio 0.8 }", 2, "Aarts         ", 1},
        {"{ initialtemperature 5 initaccratio 0.8 }", 2, "Aarts         ", 1},
    };
    for (const Case& c : cases) {
        Probe p;
        EXPECT_EQ(ReadSection(p, c.section), 1) << c.section;
        EXPECT_EQ(p.wt, c.wt) << c.section;
        EXPECT_STREQ(p.warminguptype, c.name) << c.section;
        // Equal lengths keep the name in a fixed width where it is printed.
        EXPECT_EQ(std::strlen(p.warminguptype), 14u);
        EXPECT_EQ(p.AartsRecommended(), c.recommended) << c.section;
    }
}

TEST_F(SchedulerTest, InitialTemperatureSetsStartAndCurrentTemperature)
{
    Probe p;
    ASSERT_EQ(ReadSection(p, "{ initialtemperature 5 }"), 1);
    EXPECT_EQ(p.GetStartT(), 5.0f);
    EXPECT_EQ(p.GetT(), 5.0f);
    // The base warming-up does nothing in mode 1.
    DeltaScriptProblem prob(10.0f, {1.0f});
    CostSolution s(10.0f), b(10.0f);
    testing::internal::CaptureStdout();
    p.WarmingUp(prob, s, b);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(prob.next, 0u);
    EXPECT_EQ(p.GetStartT(), 5.0f);
}

TEST_F(SchedulerTest, OptTypeKeyword)
{
    Probe p;
    int r = 0;
    // A word outside the set is reported and refuses the section.
    EXPECT_EQ(Captured(p, "{ OptType max }", &r),
              "In SA_Scheduler::ReadConfig unrecognized keyword \"max\" for OptType; let default "
              "MIN\n");
    // Although the message speaks of a default, the section as a whole fails and the caller has to
    // look at the result. Direction and best energy stay as they were; the words are
    // case-sensitive.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(OptType, Opt::MIN);
    EXPECT_EQ(p.GetBestE(), 1e38f);

    EXPECT_EQ(Captured(p, "{ OptType MAX }", &r), "");
    EXPECT_EQ(OptType, Opt::MAX);
    // Choosing the direction also resets the best energy to the poor end of that direction.
    // Without this the initial 1e38 would be an unbeatable best under maximisation.
    EXPECT_EQ(p.GetBestE(), 0.0f);
    EXPECT_STREQ(p.opttypename, "MAX");

    EXPECT_EQ(Captured(p, "{ OptType MIN }", &r), "");
    EXPECT_EQ(OptType, Opt::MIN);
    EXPECT_EQ(p.GetBestE(), 1e38f);
    EXPECT_STREQ(p.opttypename, "MIN");
}

TEST_F(SchedulerTest, ThresholdValueRange)
{
    // Both ends of the range are allowed. A number followed by other characters is refused as a
    // whole, and its leading digits are not used, which is why 0.25xyz leaves the threshold at 0.
    struct Case {
        const char* value;
        int result;
        float expected;
        const char* out;
    };
    const Case cases[] = {
        {"0.5", 1, 0.5f, ""},
        {"1", 1, 1.0f, ""},
        {"0", 1, 0.0f, ""},
        // Outside [0, 1], or no number: refused, the threshold stays off.
        {"1.5", 0, 0.0f, "In SA_Scheduler::ReadConfig: bad value 1.5 for thresholdvalue specified!\n"},
        {"2", 0, 0.0f, "In SA_Scheduler::ReadConfig: bad value 2 for thresholdvalue specified!\n"},
        {"-0.1", 0, 0.0f, "In SA_Scheduler::ReadConfig: bad value -0.1 for thresholdvalue specified!\n"},
        {"abc", 0, 0.0f, "In SA_Scheduler::ReadConfig: bad value abc for thresholdvalue specified!\n"},
        {"0.25xyz", 0, 0.0f,
         "In SA_Scheduler::ReadConfig: bad value 0.25xyz for thresholdvalue specified!\n"},
    };
    for (const Case& c : cases) {
        Probe p;
        int r = -1;
        EXPECT_EQ(Captured(p, std::string("{ thresholdvalue ") + c.value + " }", &r), c.out)
            << c.value;
        EXPECT_EQ(r, c.result) << c.value;
        EXPECT_EQ(p.ThresholdValue, c.expected) << c.value;
    }
    // Without a threshold a worse candidate draws.
    Probe p;
    // A zero threshold means that the test is off, not a band of zero width around the best. With
    // such a band the limit would be 100 and the cost 1000 would be refused without a draw.
    ReadSection(p, "{ thresholdvalue 0 }");
    p.BestE = 100;
    p.E = 105;
    p.T = p.StartT = 1;
    const long before = GeneratorState();
    p.TryAcceptance(1000.0f);
    EXPECT_EQ(GeneratorState(), StateAfterDraws(before, 1));
}

TEST_F(SchedulerTest, TimeLimit)
{
    // A limit of 0 is used up as soon as the clock starts, while a negative one means no limit at
    // all and is stored as given.
    struct Case {
        const char* section;
        long limit;
        int exceeded;
    };
    const Case cases[] = {
        {"{ timelimit 0 }", 0, 1},
        {"{ timelimit -1 }", -1, 0},
        {"{ timelimit -20 }", -20, 0},
        {"{ }", -1, 0},
        {"{ timelimit 100000 }", 100000, 0},
    };
    for (const Case& c : cases) {
        Probe p;
        ASSERT_EQ(ReadSection(p, c.section), 1);
        EXPECT_EQ(p.timelimit, c.limit) << c.section;
        // The clock must be started before TimeExceeded is asked, since the limit is measured from
        // that moment.
        p.StartClock();
        EXPECT_EQ(p.TimeExceeded(), c.exceeded) << c.section;
    }
}

TEST_F(SchedulerTest, ReaderMessagesAndResults)
{
    // The two lengths lie on either side of the longest token allowed: 255 characters are still
    // read, and then rejected as an unknown keyword, while 256 are refused for their length.
    const std::string long255(255, 'k');
    const std::string long256(256, 'k');
    const std::string tooLong =
        "In SA_Scheduler::ReadConfig: token of 256 characters refused (at most 255 allowed): \"" +
        std::string(40, 'k') + "...\"!\n";
    struct Case {
        std::string section;
        std::string out;
        int result;
    };
    const std::string nobrace = "Config file section for SA_Scheduler does not begin with {!\n";
    // Tokens are separated by white space, so a brace glued to a keyword is not an opening brace.
    // Input that ends before the closing brace fails without a message. In the comment row the
    // first } is part of the comment, and the one on the next line closes the section. An overlong
    // first token gives two messages: its length, then the missing brace.
    const Case cases[] = {
        {"", nobrace, 0},
        {"x }", nobrace, 0},
        {"{initaccratio 0.5 }", nobrace, 0},
        {"{ }", "", 1},
        {"{\n\tinitaccratio   0.5\n}\n", "", 1},
        // An unknown keyword (a typo) refuses the section at once.
        {"{ foo }", "In SA_Scheduler::ReadConfig unrecognized keyword \"foo\"\n", 0},
        {"{ timelimitt 5 }", "In SA_Scheduler::ReadConfig unrecognized keyword \"timelimitt\"\n",
         0},
        // the value is read whatever it is: "}" is no number
        {"{ timelimit }", "In SA_Scheduler::ReadConfig: bad value } for timelimit specified!\n", 0},
        {"{ initaccratio 0.5", "", 0},
        {"{ " + long255 + " }",
         "In SA_Scheduler::ReadConfig unrecognized keyword \"" + long255 + "\"\n", 0},
        // A comment runs to the end of its line, also against a word.
        {"{ # initaccratio x\n initaccratio 0.5#x }\n}", "", 1},
        {"{ " + long256 + " }", tooLong, 0},
        {"{ picturedirectory " + long256 + " }", tooLong, 0},
        {long256, tooLong + "Config file section for SA_Scheduler does not begin with {!\n", 0},
    };
    for (const Case& c : cases) {
        Probe p;
        int r = -1;
        // The label is cut to 40 characters to keep a failure report readable when the section
        // holds a token of 256.
        EXPECT_EQ(Captured(p, c.section, &r), c.out) << c.section.substr(0, 40);
        EXPECT_EQ(r, c.result) << c.section.substr(0, 40);
    }
}

TEST_F(SchedulerTest, InputEndingEarlyStillChoosesTheMode)
{
    Probe p;
    // The result is 0, yet the values read up to that point are in force. A caller that ignores
    // the result therefore runs with a partly configured scheduler.
    EXPECT_EQ(ReadSection(p, "{ initialtemperature 5"), 0);
    EXPECT_EQ(p.wt, 1);
    EXPECT_EQ(p.GetStartT(), 5.0f);
}

TEST_F(SchedulerTest, NumbersOfTheKeywordsTypeAndRepeatedKeywords)
{
    Probe p;
    // A repeated keyword is no error; the later value, 0.6, replaces the earlier one.
    ASSERT_EQ(ReadSection(p, "{ initaccratio 0.7 timelimit 12 initaccratio 0.6 }"), 1);
    EXPECT_FLOAT_EQ(p.InitAccRatio, 0.6f);
    EXPECT_EQ(p.timelimit, 12);
    // Text where a number belongs, or a number beyond its type, is refused.
    struct Case {
        const char* section;
        const char* out;
    };
    // timelimit and verboselevel take whole numbers, so 1.5 is refused instead of being cut to 1.
    // 99999999999 has eleven digits and exceeds a 32-bit integer; the twenty digits given for
    // timelimit exceed a 64-bit one. inf and nan are refused even though the standard conversion
    // routines accept those words.
    const Case cases[] = {
        {"{ initaccratio 0.7abc }", "In SA_Scheduler::ReadConfig: bad value 0.7abc for initaccratio specified!\n"},
        {"{ timelimit 12s }", "In SA_Scheduler::ReadConfig: bad value 12s for timelimit specified!\n"},
        {"{ timelimit abc }", "In SA_Scheduler::ReadConfig: bad value abc for timelimit specified!\n"},
        {"{ timelimit 1.5 }", "In SA_Scheduler::ReadConfig: bad value 1.5 for timelimit specified!\n"},
        {"{ initialtemperature hot }",
         "In SA_Scheduler::ReadConfig: bad value hot for initialtemperature specified!\n"},
        {"{ timelimit 99999999999999999999 }",
         "In SA_Scheduler::ReadConfig: bad value 99999999999999999999 for timelimit specified!\n"},
        {"{ verboselevel 99999999999 }",
         "In SA_Scheduler::ReadConfig: bad value 99999999999 for verboselevel specified!\n"},
        {"{ walltime 10s }", "In SA_Scheduler::ReadConfig: bad value 10s for walltime specified!\n"},
        {"{ walltime inf }", "In SA_Scheduler::ReadConfig: bad value inf for walltime specified!\n"},
        {"{ targetcost low }",
         "In SA_Scheduler::ReadConfig: bad value low for targetcost specified!\n"},
        {"{ targetcost nan }",
         "In SA_Scheduler::ReadConfig: bad value nan for targetcost specified!\n"},
    };
    for (const Case& c : cases) {
        // A new object for each row, so that no value from an earlier section can hide a refusal.
        Probe q;
        int r = -1;
        EXPECT_EQ(Captured(q, c.section, &r), c.out) << c.section;
        EXPECT_EQ(r, 0) << c.section;
    }
}

// --- picture files -----------------------------------------------------------

TEST_F(SchedulerTest, PictureFilesHoldExactLines)
{
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string cost = dir.File("CostFunction");
    const std::string best = dir.File("BestCostFunktion");
    const std::string temp = dir.File("Temperature");
    {
        // The object lives in an inner block so that its destructor runs before the last checks,
        // which look for the line still held back at that time.
        Probe p;
        testing::internal::CaptureStdout();
        ASSERT_EQ(ReadSection(p, "{ picturedirectory " + dir.path + " initialtemperature 2 }"),
                  1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Under each energy stands the count overall_iter. Line "2" is absent from the expected
        // text because an accepted move raises that count by 2 and is written with the later
        // value; the rejected move repeats the old energy 40 under count 4.
        p.SetStartE(50.0f);   // overall 1
        p.Accept(40.0f);      // overall 3, new best
        p.Accept(1000.0f);    // rejected: overall 4
        // Collected until the chain ends.
        EXPECT_EQ(FileText(cost), "");
        EXPECT_EQ(FileText(best), "");
        // The temperature file uses total_iter as its first column, while the two cost files use
        // overall_iter, so the same moment reads 3 in one and 4 in the other.
        p.SetNewT(1.5f);      // total_iter 3; the end of a chain writes all files
        EXPECT_EQ(FileText(cost), "1 50\n3 40\n4 40\n");
        EXPECT_EQ(FileText(best), "1 50\n3 40\n");
        EXPECT_EQ(FileText(temp), "3 1.5\n");
        p.SetNewE(45.0f);     // overall 5
        // Numbers are written with six significant digits, so 0.123456789 appears as 0.123457.
        p.SetNewE(0.123456789f);  // overall 6, new best
        EXPECT_EQ(FileText(cost), "1 50\n3 40\n4 40\n");
        // Writes out what was collected without ending the chain, so a reader of the files can be
        // brought up to date in the middle of one.
        p.FlushPictureFiles();
        EXPECT_EQ(FileText(cost), "1 50\n3 40\n4 40\n5 45\n6 0.123457\n");
        p.SetNewE(46.0f);     // overall 7: written by the destructor
    }
    EXPECT_EQ(FileText(cost), "1 50\n3 40\n4 40\n5 45\n6 0.123457\n7 46\n");
    // 45 and 46 are missing here because neither beat the best energy of its time; this file gets
    // a line just for a new best.
    EXPECT_EQ(FileText(best), "1 50\n3 40\n6 0.123457\n");
    EXPECT_EQ(FileText(temp), "3 1.5\n");
}

TEST_F(SchedulerTest, PictureDirectoryThatDoesNotExist)
{
    Probe p;
    testing::internal::CaptureStdout();
    // The section is still accepted: a directory that cannot be written costs the pictures, not
    // the optimisation. The three messages name the files in the order in which they are opened.
    ASSERT_EQ(ReadSection(p, "{ picturedirectory /nonexistent/quenchel/pics }"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Cannot create output file /nonexistent/quenchel/pics/CostFunction!\n"
              "Cannot create output file /nonexistent/quenchel/pics/Temperature!\n"
              "Cannot create output file /nonexistent/quenchel/pics/BestCostFunktion!\n");
    // The run goes on; writes are lost silently.
    p.SetStartE(3.0f);
    p.SetNewT(1.0f);
    EXPECT_EQ(p.GetE(), 3.0f);
}

// --- run-log fragment --------------------------------------------------------

TEST_F(SchedulerTest, CreateLogFragment)
{
    Probe p;
    ASSERT_EQ(ReadSection(p, "{ initialtemperature 2 }"), 1);
    p.SetStartE(50.0f);
    p.Accept(40.0f);
    p.Accept(1000.0f);
    p.SetNewT(1.5f);
    p.SetNewE(45.0f);
    std::ostringstream log;
    p.CreateLog(log);
    EXPECT_EQ(log.str(),
              " OT=MIN T(0)=2 InitialAcceptanceRatio=-1 T=1.5 I=4 AllI=5 N_dT=1 N_acc=1 N_upd=1 "
              "E(0)=50 E=45 BestE=40");
    // The fragment takes the direction from the global OptType when it is written, not from the
    // name stored while the section was read.
    OptType = Opt::MAX;
    std::ostringstream log2;
    p.CreateLog(log2);
    EXPECT_EQ(log2.str().substr(0, 8), " OT=MAX ");
}

// --- warming-up after Aarts -------------------------------------------------

TEST_F(SchedulerTest, AartsWarmingUpFormulaExample)
{
    // One improvement, then nine increases of 2: m1 = 1, m2 = 9, mean 2.
    std::vector<float> script = {-1.0f};
    for (int i = 0; i < 9; ++i) script.push_back(2.0f);
    // The script lists the cost change of each proposal in turn, which fixes the counts of
    // improvements and increases in advance.
    DeltaScriptProblem prob(100.0f, script);
    CostSolution s(100.0f), b(100.0f);
    Probe p;
    ASSERT_EQ(ReadSection(p, "{ initaccratio 0.9 }"), 1);
    const long before = GeneratorState();
    testing::internal::CaptureStdout();
    const double T0 = p.AartsWarmingUp(prob, s, b, 10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Doing AartsWarmingUp()0.9\n");
    // The estimate is mean / ln(m2 / (m2 * x - m1 * (1 - x))) with x the wanted ratio: 9 * 0.9 - 1
    // * 0.1 = 8, so the temperature is 2 / ln(9 / 8), about 16.98. The tolerance allows for the
    // ratio being kept as a float.
    EXPECT_NEAR(T0, 2.0 / std::log(9.0 / 8.0), 1e-3);
    EXPECT_NEAR(T0, 16.98, 0.01);
    // one draw per non-improving proposal
    EXPECT_EQ(GeneratorState(), StateAfterDraws(before, 9));
    EXPECT_EQ(prob.next, 10u);
    // Each proposal must be settled by either an update or a reset; one left open would put the
    // solution and its recorded energy out of step.
    EXPECT_EQ(prob.updates + prob.resets, 10);
    // every step is recorded through SetNewE, plus the start energy
    EXPECT_EQ(p.GetTotalIter(), 11u);
    EXPECT_EQ(p.GetStartE(), 100.0f);
    // the best state (99, after the improvement) was copied into b
    EXPECT_EQ(b.cost, 99.0f);
    EXPECT_EQ(p.GetBestE(), 99.0f);
    EXPECT_EQ(p.GetE(), s.cost);
}

// The walk stops at the time limit, however long it was asked to be.
TEST_F(SchedulerTest, AartsWarmingUpEndsAtTheTimeLimit)
{
    DeltaScriptProblem prob(100.0f, {-1.0f, 2.0f});
    CostSolution s(100.0f), b(100.0f);
    Probe p;
    ASSERT_EQ(ReadSection(p, "{ timelimit 0 }"), 1);
    p.StartClock();
    testing::internal::CaptureStdout();
    // The huge length would not finish in reasonable time, so the test can pass only if the limit
    // is checked within the walk, and before the first proposal. With no increase measured, the
    // tiny default temperature is returned.
    const double T0 = p.AartsWarmingUp(prob, s, b, 1L << 40);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(prob.next, 0u);
    EXPECT_EQ(T0, 1e-10);

    Probe q;  // without a limit the whole walk is made
    testing::internal::CaptureStdout();
    q.AartsWarmingUp(prob, s, b, 30);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(prob.next, 30u);
}

// Real values that are not finite numbers fail the section.
TEST_F(SchedulerTest, NonFiniteRealValuesAreRefused)
{
    for (const char* keyword : {"thresholdvalue", "initialtemperature", "initaccratio"}) {
        for (const char* value : {"nan", "inf", "-inf", "1e39"}) {
            Probe p;
            testing::internal::CaptureStdout();
            const int result =
                ReadSection(p, std::string("{ ") + keyword + " " + value + " }");
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(result, 0) << keyword << " " << value;
            // 1e39 is too large for a float and turns into infinity before the check, so the
            // message shows inf instead of the text that was written.
            const std::string shown = std::string(value) == "1e39" ? "inf" : value;
            EXPECT_EQ(out, "In SA_Scheduler::ReadConfig: bad value " + shown + " for " + keyword +
                               " specified!\n");
        }
    }
}

TEST_F(SchedulerTest, AartsWarmingUpWithOnlyImprovementsGivesTheTinyStart)
{
    DeltaScriptProblem prob(0.0f, {-1.0f});
    CostSolution s(0.0f), b(0.0f);
    Probe p;
    const long before = GeneratorState();
    testing::internal::CaptureStdout();
    const double T0 = p.AartsWarmingUp(prob, s, b, 50);
    // The ratio is printed before the default replaces it, hence the -1 here and the 0.9 in the
    // member afterwards.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Doing AartsWarmingUp()-1\n");
    // Without any increase there is no mean to build a temperature from. The result is a tiny
    // positive number and not 0, because later steps divide by the temperature.
    EXPECT_EQ(T0, 1e-10);
    EXPECT_FLOAT_EQ(p.InitAccRatio, 0.9f);  // the default ratio is kept
    EXPECT_EQ(GeneratorState(), before);    // no draw at all
    EXPECT_EQ(s.cost, -50.0f);
    EXPECT_EQ(b.cost, -50.0f);
    EXPECT_EQ(prob.copies, 50);  // every step found a new best
}

TEST_F(SchedulerTest, AartsWarmingUpKeepsTheLastUsableEstimate)
{
    struct Case {
        const char* ratio;
        std::vector<float> script;
        double expected;
    };
    std::vector<float> up_then_down = {2.0f};
    for (int i = 0; i < 9; ++i) up_then_down.push_back(-1.0f);
    // In the first row, step 1 has m1 = 0 and m2 = 1, so d = 0.5 and the estimate is 2 / ln(2),
    // about 2.89. The next improvement brings d to 0.5 - 0.5 = 0 and further ones make it
    // negative, where the logarithm is of no use; the earlier estimate is kept.
    const Case cases[] = {
        // d < 0 after the improvements: the estimate of step 1 stays
        {"0.5", up_then_down, 2.0 / std::log(2.0)},
        // ratio 1: ln(m2/d) = 0
        {"1", {2.0f}, 1e-10},
        // ratio above 1: ln(m2/d) < 0
        {"1.5", {2.0f, -1.0f}, 1e-10},
        // no cost increase at all: the mean increase is 0
        {"0.9", {0.0f}, 1e-10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        DeltaScriptProblem prob(100.0f, c.script);
        CostSolution s(100.0f), b(100.0f);
        Probe p;
        ASSERT_EQ(ReadSection(p, std::string("{ initaccratio ") + c.ratio + " }"), 1);
        testing::internal::CaptureStdout();
        const double T0 = p.AartsWarmingUp(prob, s, b, 10);
        testing::internal::GetCapturedStdout();
        // The tolerance is relative, since the expected values range from about 3 down to 1e-10,
        // where a fixed one would accept nearly anything.
        EXPECT_NEAR(T0, c.expected, c.expected * 1e-5);
        EXPECT_GT(T0, 0.0);
        EXPECT_TRUE(std::isfinite(T0));
        // The start temperature is stored as a float, so the value must not vanish in that
        // conversion.
        EXPECT_GT(static_cast<float>(T0), 0.0f);
    }
}

TEST_F(SchedulerTest, BaseWarmingUpSetsTheStartTemperatureInAartsModes)
{
    std::vector<float> script = {-1.0f};
    for (int i = 0; i < 9; ++i) script.push_back(2.0f);
    // The second section also names a start temperature; the ratio takes precedence and the
    // measured value replaces the 5.
    for (const char* section : {"{ initaccratio 0.9 }", "{ initialtemperature 5 initaccratio 0.9 }"}) {
        DeltaScriptProblem prob(100.0f, script);
        CostSolution s(100.0f), b(100.0f);
        Probe p;
        ASSERT_EQ(ReadSection(p, section), 1);
        p.SetStartE(100.0f);
        testing::internal::CaptureStdout();
        p.WarmingUp(prob, s, b);
        testing::internal::GetCapturedStdout();
        // The script of 10 entries is repeated ten times. The counts grow in proportion, 90 / (81
        // - 1) = 9 / 8, so the result equals that of the short walk.
        EXPECT_EQ(prob.next, 100u);  // chain length 100
        // 10 improvements and 90 increases of 2 over the whole walk
        const double expected = 2.0 / std::log(90.0 / (90 * 0.9 - 0.1 * 10));
        EXPECT_NEAR(p.GetStartT(), expected, 1e-3) << section;
        EXPECT_EQ(p.GetT(), p.GetStartT());
        // SetStartT cleared the walk's statistics
        EXPECT_EQ(p.GetNIter(), 0u);
        EXPECT_EQ(p.GetTotalAccepts(), 0u);
    }
}

// --- trace variables -----------------------------------------------------------

TEST_F(SchedulerTest, TraceVariablesAndEvents)
{
    TempDir dir;
    const std::string rsc = dir.File("SA_Output.rsc");
    {
        std::ofstream out(rsc);
        // A description of the output: a line starts with its level, and #n stands for the value
        // of variable n. The letters in front serve as labels to tell the values apart.
        out << "SA_Scheduler\n"
               "SA_OUT_INIT\n"
               "1 a#1 b#2 c#3 d#4 e#5 f#6 g#7 h#8 i#9 j#10 k#11 l#12 m#13\n"
               "2 n#14 o#15 p#16 q#17 r#18 s#19 t#20 u#21 v#22 w#23 x#24 y#25 z#26\n"
               "SA_OUT_EQUIYES\n"
               "1 chain #6\n"
               "SA_Scheduler END\n";
    }
    // The description file is looked up in the working directory, so the change of directory has
    // to come before the first output.
    InDirectory in(dir.path);
    Probe p;
    // Most values carry the number of their variable, such as 6 for variable 6 or 15.5 for
    // variable 15, so two registrations that were swapped would show up in the printed line.
    p.BestFlag = 1;
    p.StartT = 2.5f;
    p.T = 3.5f;
    p.InitAccRatio = 0.25f;
    p.AccRatio = 0.5f;
    p.n_iter = 6;
    p.n_accepts = 7;
    p.n_updates = 8;
    p.n_dT = 9;
    p.total_iter = 10;
    p.i_subchain = 11;
    p.total_accepts = 12;
    p.total_updates = 13;
    p.overall_iter = 14;
    p.E = 15.5f;
    p.StartE = 16.5f;
    p.BestE = 17.5f;
    p.ThresholdValue = 0.125f;
    p.Sum = 19.25;
    p.Sum2 = 20.25;
    p.SumRun = 21.25;
    p.Sum2Run = 22.25;
    p.timelimit = 25;
    std::ostringstream unused;
    testing::internal::CaptureStdout();
    p.ShowConfig(unused);
    // Variable 23 is registered only by the configuration reader.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SA_Scheduler OUTPUT:\n"
              " a1 b2.5 c3.5 d0.25 e0.5 f6 g7 h8 i9 j10 k11 l12 m13\n"
              " n14 o15.5 p16.5 q17.5 r0.125 s19.25 t20.25 u21.25 v22.25 w#?? xMIN y25 "
              "zFixedAarts    \n");
    // The trace goes to standard output; the stream passed in stays empty.
    EXPECT_EQ(unused.str(), "");

    testing::internal::CaptureStdout();
    // The section gives just a start temperature, but InitAccRatio still holds the 0.25 set above.
    // The mode is chosen from the members and not from the keywords seen, which is why the name
    // becomes Aarts.
    ReadSection(p, "{ picturedirectory /nonexistent/q timelimit 25 initialtemperature 2.5 }");
    testing::internal::GetCapturedStdout();
    // Reading the start temperature also set T to 2.5, so the distinct value is put back.
    p.T = 3.5f;
    testing::internal::CaptureStdout();
    p.ShowConfig(unused);
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find(" w/nonexistent/q xMIN y25 zAarts         \n"), std::string::npos)
        << shown;

    testing::internal::CaptureStdout();
    p.OutputSubchainStatistics(unused);
    // Variable 6 is n_iter. It was 6 before, and reading initialtemperature began a new chain and
    // cleared it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SA_Scheduler OUTPUT:\n chain 0\n");

    // verboselevel 0 silences every level line
    ReadSection(p, "{ verboselevel 0 }");
    testing::internal::CaptureStdout();
    p.OutputSubchainStatistics(unused);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// --- target cost ------------------------------------------------------------

// The target is reached by a best as good as it or better, in the
// direction of OptType; never without a target.
TEST_F(SchedulerTest, TargetIsReachedByABestAsGoodOrBetter)
{
    // Each section is paired with the one energy that is recorded after it, which then is the best
    // found so far.
    struct Case {
        const char* section;
        float best;
        bool reached;
    };
    const Case cases[] = {
        {"{ targetcost 10 }", 10.0f, true},        {"{ targetcost 10 }", 9.5f, true},
        {"{ targetcost 10 }", 10.5f, false},       {"{ OptType MAX targetcost 10 }", 10.0f, true},
        {"{ OptType MAX targetcost 10 }", 11.0f, true}, {"{ OptType MAX targetcost 10 }", 9.0f, false},
        {"{ }", -1e30f, false},
    };
    for (const Case& c : cases) {
        // A row with OptType MAX changes the global, so the direction is set back before the next
        // section is read.
        OptType = Opt::MIN;
        Probe p;
        ASSERT_EQ(ReadSection(p, c.section), 1) << c.section;
        // Gives the best energy the poor end for the direction just read. Under maximisation it is
        // then 0, so 9, 10 and 11 all become the best and are what the target is compared with.
        p.ResetBestE();
        p.SetNewE(c.best);
        // The last row has an extremely good energy and no target, which shows that an unset
        // target is not treated as some default number.
        EXPECT_EQ(p.TargetReached(), c.reached) << c.section << " best " << c.best;
    }
}
