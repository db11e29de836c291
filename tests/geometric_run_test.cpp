// A whole geometric schedule on the QAP example, driven by hand: start
// energy, warming-up after Aarts, chains of swaps with the reference step
// protocol, cooling, and the frozen test after five unproductive chains.
#include "SA_SeqEasyScheduler.h"
#include "SA_QAPProblem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "parrandom.h"
#include "sched_problems.h"

using namespace sched_test;

namespace {

const std::string kNug12 = std::string(QUENCHEL_QAPLIB_DIR) + "/nug12.dat";
const float kNug12Optimum = 578.0f;

struct ChainRecord {
    unsigned long iterations = 0;
    float temperature = 0.0f;
    float accept_ratio = 0.0f;
    unsigned long moved = 0;  // accepted moves that changed the energy
};

class Schedule : public SA_SeqEasyScheduler {
public:
    using SA_Scheduler::n_moved;
};

// Anneals nug12 from the identity with the given schedule section, the way
// the sequential solver does, and records every chain.
struct RunResult {
    std::vector<ChainRecord> chains;
    float start_cost = 0.0f;
    float T0 = 0.0f;
    float best_cost = 0.0f;
    unsigned long total_iter = 0;
    int best_is_consistent = 0;
};

void Anneal(const std::string& section, RunResult& run)
{
    OptType = Opt::MIN;
    // The seed governs the acceptance tests and the swaps alike.
    init_rand(42);
    SA_QAPProblem prob;
    ASSERT_NE(prob.ReadProblemData(kNug12.c_str()), 0);
    std::unique_ptr<SA_Solution> state(prob.CreateSolution());
    std::unique_ptr<SA_Solution> best(prob.CreateSolution());
    prob.GetInitialSolution(*state);
    prob.Copy(*state, *best);
    run.start_cost = prob.GetCost(*state);

    Schedule sched;
    ASSERT_EQ(ReadSection(sched, section), 1);
    ASSERT_EQ(sched.AartsRecommended(), 1);

    // The solver's order: clock, start energy, best reset, warming-up.
    sched.StartClock();
    sched.SetStartE(run.start_cost);
    sched.ResetBestE();
    testing::internal::CaptureStdout();
    sched.WarmingUp(prob, *state, *best);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Doing AartsWarmingUp()-1\n");
    run.T0 = sched.GetStartT();
    ASSERT_TRUE(std::isfinite(run.T0));
    ASSERT_GT(run.T0, 1e-10f);  // nug12 has cost increases: a real estimate
    EXPECT_EQ(sched.GetT(), run.T0);
    EXPECT_EQ(sched.GetNIter(), 0u);
    // the walk's best state went to `best`
    EXPECT_EQ(prob.GetCost(*best), sched.GetBestE());

    do {
        ChainRecord rec;
        rec.temperature = sched.GetT();
        do {
            prob.GetNeighbor(*state, sched.GetRelativeT());
            if (sched.Accept(prob.GetCost(*state))) {
                prob.UpdateSolution(*state);
                if (sched.BestFound()) prob.Copy(*state, *best);
            } else {
                prob.ResetSolution(*state);
            }
            ++rec.iterations;
            ASSERT_EQ(sched.GetE(), prob.GetCost(*state));
        } while (!sched.Equilibrium());
        rec.accept_ratio = sched.GetAcceptRatio();
        rec.moved = sched.n_moved;
        run.chains.push_back(rec);
        sched.UpdateTemperature();
        ASSERT_LT(run.chains.size(), 5000u) << "the schedule does not freeze";
    } while (!sched.Frozen());

    const SA_QAPSolution& b = static_cast<SA_QAPSolution&>(*best);
    run.best_cost = sched.GetBestE();
    run.best_is_consistent = static_cast<float>(prob.FullCost(b.p)) == run.best_cost;
    run.total_iter = sched.GetTotalIter();
}

void ExpectCommonShape(const RunResult& run, float cooling)
{
    // chain length: neighbourhood 12 * 11 / 2 = 66, chains of 67
    for (const ChainRecord& c : run.chains) EXPECT_EQ(c.iterations, 67u);
    // geometric cooling from the warm-up's estimate
    EXPECT_FLOAT_EQ(run.chains[0].temperature, run.T0);
    for (std::size_t i = 1; i < run.chains.size(); ++i)
        ASSERT_FLOAT_EQ(run.chains[i].temperature, run.chains[i - 1].temperature * cooling) << i;
    // the warm start accepts much
    EXPECT_GT(run.chains[0].accept_ratio, 0.5f);
    // start energy, the walk (its start plus 66 steps), then the chains
    EXPECT_EQ(run.total_iter, 1u + 1u + 66u + 67u * run.chains.size());
    // the best state is consistent and good
    EXPECT_TRUE(run.best_is_consistent);
    EXPECT_GE(run.best_cost, kNug12Optimum);
    EXPECT_LT(run.best_cost, run.start_cost);
    EXPECT_LE(run.best_cost, kNug12Optimum * 1.1f);
}

}  // namespace

// A high minimum acceptance ratio: the acceptance test freezes the run
// after five unproductive chains in a row.
TEST(GeometricRun, Nug12FreezesThroughTheAcceptanceTest)
{
    RunResult run;
    Anneal("{ SA_Scheduler { OptType MIN } coolingratio 0.9 frozenlimit 5 minaccratio 0.25 "
           "subchainfactor 1.0 }",
           run);
    if (HasFatalFailure()) return;
    ExpectCommonShape(run, 0.9f);
    const std::vector<ChainRecord>& c = run.chains;
    ASSERT_GE(c.size(), 5u);
    EXPECT_LT(c.size(), 200u);
    for (std::size_t i = c.size() - 5; i < c.size(); ++i)
        EXPECT_LT(c[i].accept_ratio, 0.25f) << "chain " << i;
    if (c.size() > 5) {
        EXPECT_GE(c[c.size() - 6].accept_ratio, 0.25f);
    }
    // still a meaningful temperature: not the end of the float range
    EXPECT_GT(c.back().temperature, 1e-3f);
}

// With the default minimum of 2 %: every swap moves, so the chains whose
// acceptances all stayed on one energy (or that accepted too little) are
// the unproductive ones; five of them in a row end the run at a
// temperature well above the end of the float range, soon after the last
// improvement.
TEST(GeometricRun, Nug12WithDefaultMinimumFreezesWhenChainsStopMoving)
{
    RunResult run;
    Anneal("{ SA_Scheduler { OptType MIN } coolingratio 0.9 frozenlimit 5 subchainfactor 1.0 }",
           run);
    if (HasFatalFailure()) return;
    ExpectCommonShape(run, 0.9f);
    const std::vector<ChainRecord>& c = run.chains;
    ASSERT_GE(c.size(), 6u);
    for (std::size_t i = c.size() - 5; i < c.size(); ++i)
        EXPECT_TRUE(c[i].moved == 0 || c[i].accept_ratio < 0.02f) << "chain " << i;
    const ChainRecord& before = c[c.size() - 6];
    EXPECT_TRUE(before.moved > 0 && before.accept_ratio >= 0.02f);
    // the cooling did not run into the smallest floats
    EXPECT_GT(c.back().temperature, 1e-6f);
    EXPECT_NE(c.back().temperature * 0.9f, c.back().temperature);
    EXPECT_LT(c.size(), 200u);
}
