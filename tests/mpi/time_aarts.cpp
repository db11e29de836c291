// The parallel Aarts schedule and the time-bounded schedule inside every
// process of a job: the masters' chain statistics combined at the chief
// give the same mean, spread and temperature step as one scheduler fed all
// the energies; the chain length agreed at the warming-up and divided among
// clusters; the iteration time averaged over the world; the goal tested on
// the best of all chains, with every deciding process stopping together.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <mpi.h>
#include <sstream>
#include <string>
#include <vector>

#include "SA_AartsScheduler.h"
#include "SA_Problem.h"
#include "SA_TimeScheduler.h"
#include "constants.h"
#include "gtest_mpi.h"
#include "stub_problem.h"

namespace {

// Neighbours alternate between worse and better by the same step, from
// 100; the neighbourhood size is given per process.
class SwingProblem : public CostStepProblem {
public:
    explicit SwingProblem(float localn) : CostStepProblem(100.0f, 0.0f, localn) {}
    // The parity of calls picks the step: an odd count adds 2 and an even one takes 1 off, so two
    // accepted steps in a row leave the cost 1 higher.
    float Next(float cost) override { return cost + ((calls % 2) ? 2.0f : -1.0f); }
};

// Opens the smoothing state and the iteration counter of the base class, so that a test can set
// the inputs of the temperature formula by hand instead of running a warming-up.
class Aarts : public SA_AartsScheduler {
public:
    void SetSmoothing(float smoothed, float reference)
    {
        SmoothedMean = smoothed;
        MeanbyT0 = reference;
    }
    unsigned long Iter() const { return n_iter; }
};

// Makes avgitert public; it is passed by address to MPI_Allreduce as MPI_DOUBLE, so it has to stay
// a double.
class Timed : public SA_TimeScheduler {
public:
    using SA_TimeScheduler::avgitert;
};

// Reads a section quietly.
int Read(SA_Scheduler& s, const std::string& text)
{
    std::istringstream in(text);
    int r = 0;
    std::string err;
    // The captured error text is dropped, so a section that fails to read shows only in the
    // returned value, which callers compare with 1.
    mpi_test::Captured([&] { r = s.ReadConfig(in); }, &err);
    return r;
}

// The fixed energies of the chain of process r.
std::vector<float> ChainOf(int r)
{
    std::vector<float> e;
    // Process 0 gets 100, 99, 106, 105, 112 and process 1 gets 107, 109, 119, 121, 131, 133.
    // Length, level and spread all differ by rank, so averaging the processes' means without
    // weighting them by chain length would not give the mean of all energies.
    for (int k = 0; k < 5 + r; ++k) e.push_back(100.0f + 7.0f * r + 3.0f * k * (r + 1) - (k % 2) * 4.0f);
    return e;
}

// The job's ranks, known to the schedulers as myrank; minimising.
class TimeAarts : public testing::Test {
protected:
    void SetUp() override
    {
        myrank = r;
        OptType = Opt::MIN;
    }
    // Initialised when the fixture is constructed, which comes before SetUp, so r is valid there.
    const int np = mpi_test::Size();
    const int r = mpi_test::Rank();
};

TEST_F(TimeAarts, MastersStatisticsCombinedEqualOneSchedulerFedThemAll)
{
    Aarts s;
    s.SetStartT(10.0f);
    for (float e : ChainOf(r)) s.SetNewE(e);
    // Every process must make this call; afterwards only rank 0 is expected to hold the combined
    // figures.
    s.CollectSubchainStatistics(MPI_COMM_WORLD);

    // Each process builds this reference from the chains of all ranks, so it can check its
    // temperature locally without further messages.
    Aarts all;
    all.SetStartT(10.0f);
    for (int k = 0; k < np; ++k)
        for (float e : ChainOf(k)) all.SetNewE(e);
    if (r == 0) {
        EXPECT_EQ(s.Iter(), all.Iter()) << "combined iterations";
        EXPECT_NEAR(s.GetMean(), all.GetMean(), 1e-4) << "combined mean";
        EXPECT_NEAR(s.GetSigma(), all.GetSigma(), 1e-4) << "combined spread";
        EXPECT_GT(all.GetSigma(), 0.0f) << "the fixed data have a spread";
    } else {
        EXPECT_EQ(s.Iter(), static_cast<unsigned long>(ChainOf(r).size()))
            << "other masters keep their own count";
    }
    // Both schedulers need the same smoothing inputs before the temperature step, otherwise the
    // results could not be compared.
    s.SetSmoothing(120.0f, 110.0f);
    all.SetSmoothing(120.0f, 110.0f);
    const int frozen = s.BroadcastSubchainOrder(MPI_COMM_WORLD);
    all.UpdateTemperature();
    const int frozen_all = all.Frozen();
    // The processes other than 0 hold statistics of their own chain only, so agreement here shows
    // that the temperature came from the chief.
    EXPECT_NEAR(s.GetT(), all.GetT(), 1e-5) << "every process has the temperature of the formula";
    EXPECT_LT(s.GetT(), 10.0f) << "the temperature sank";
    EXPECT_TRUE(std::isfinite(s.GetT()));
    EXPECT_EQ(frozen, frozen_all) << "the chief's stop decision is the formula's";
    if (r == 0) {
        EXPECT_NEAR(s.GetSmoothedMean(), all.GetSmoothedMean(), 1e-4) << "smoothed mean";
    }
}

TEST_F(TimeAarts, ChainWithEveryProposalRejectedKeepsTheTemperatureAndStops)
{
    Aarts s;
    s.SetStartT(3.0f);
    s.SetStartE(50.0f);
    // No new energy is ever fed in: ten rejections at 50 leave the spread at 0, the case in which
    // a formula dividing by the spread would break down.
    s.LetOldE(10);
    s.CollectSubchainStatistics(MPI_COMM_WORLD);
    s.SetSmoothing(50.0f, 50.0f);
    const int frozen = s.BroadcastSubchainOrder(MPI_COMM_WORLD);
    EXPECT_EQ(s.GetT(), 3.0f) << "a spread of 0 keeps the temperature";
    EXPECT_EQ(frozen, 1) << "and stops the run";
    std::ostringstream log;
    // Called by every process, ahead of the early return for ranks other than 0, because it takes
    // the communicator.
    s.CreateLog(log, MPI_COMM_WORLD);
    const std::string text = log.str();
    if (r != 0) {
        EXPECT_EQ(text, "") << "only rank 0 writes the fragment";
        return;
    }
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(text.rfind("Sched=Aarts LoopFct=1 OT=MIN T(0)=3 T=3 ", 0), 0u) << "fragment: " << text;
    EXPECT_NE(text.find(" d=0.1 eps=0.0001"), std::string::npos) << "fragment ends: " << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << "finite fields: " << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << "finite fields: " << text;
}

TEST_F(TimeAarts, ChainLengthAgreedAtTheWarmingUpThenDivided)
{
    Aarts s;
    EXPECT_EQ(Read(s, "{ initialtemperature 5 subchainfactor 2 }"), 1) << "section read";
    SwingProblem prob(45.0f);
    SA_Solution* a = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    s.WarmingUp(prob, *a, *b, MPI_COMM_WORLD);
    EXPECT_EQ(s.GetChainLength0(), 90ul) << "45 x 2 in every process";
    // The agreed length of 90 stays in GetChainLength0, while GetChainLength gives the share of
    // one cluster, 90 / 3 = 30.
    s.SetClusterNumber(3, 1);
    EXPECT_EQ(s.GetChainLength(), 30ul) << "divided among 3 clusters";
    EXPECT_EQ(s.GetMeanbyT0(), 100.0f) << "no walk: the start cost is the reference";

    Aarts h;
    EXPECT_EQ(Read(h, "{ initialtemperature 5 subchainfactor 0.5 }"), 1) << "section read";
    // Even ranks have 45 neighbours and odd ranks 46; times 0.5 that is 22.5 and 23, so only
    // rounding up gives one length everywhere.
    SwingProblem half(r % 2 ? 46.0f : 45.0f);
    h.WarmingUp(half, *a, *b, MPI_COMM_WORLD);
    EXPECT_EQ(h.GetChainLength0(), 23ul) << "ceil(22.5) and ceil(23) agree on 23";
    delete a;
    delete b;
}

TEST_F(TimeAarts, IterationTimeIsTheSameEverywhereAfterTheMeasurement)
{
    Timed s;
    EXPECT_EQ(Read(s, "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 5 timelimit 50 } } }"), 1)
        << "section read";
    SwingProblem prob(30.0f + r);
    SA_Solution* a = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    s.SetStartE(100.0f);
    // Each process warms up alone on MPI_COMM_SELF, yet the measured time must still be agreed
    // over the whole job.
    mpi_test::Captured([&] { s.WarmingUp(prob, *a, *b, MPI_COMM_SELF); });
    double lo = 0.0;
    double hi = 0.0;
    MPI_Allreduce(&s.avgitert, &lo, 1, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
    MPI_Allreduce(&s.avgitert, &hi, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    // The minimum equals the maximum only when all values are identical, so the comparison is
    // exact on purpose.
    EXPECT_EQ(lo, hi) << "one iteration time in every process";
    EXPECT_GE(prob.calls, 100) << "at least 100 measured iterations";
    EXPECT_EQ(s.GetEstimatedSteps(), 81l) << "steps from 5 down to 0.001";
    delete a;
    delete b;
}

// The goal with independent chains: every process decides, the goal is
// tested on the best of all, and all stop at the same chain end.
class IndependentGoal : public TimeAarts, public testing::WithParamInterface<float> {};

TEST_P(IndependentGoal, TestedOnTheBestOfAllChains)
{
    const float goal = GetParam();
    Timed s;
    std::ostringstream text;
    text << "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 5 timelimit 1000 } } "
            "solutionquality "
         << goal << " }";
    EXPECT_EQ(Read(s, text.str()), 1) << "section read";
    SwingProblem prob(10.0f);
    SA_Solution* a = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    // MPI_COMM_SELF makes each process a chain of its own that decides for itself, unlike the
    // clustered test below, which passes MPI_COMM_WORLD.
    s.WarmingUp(prob, *a, *b, MPI_COMM_SELF);
    s.SetStartE(1000.0f + r);  // only rank 0's best is below 1000.5
    int frozen = -1;
    std::string err;
    mpi_test::Captured([&] { frozen = s.Frozen(); }, &err);
    EXPECT_EQ(frozen, goal > 1000.0f ? 1 : 0) << "independent chains stop together at the goal";
    std::ostringstream expected;
    // Expected in every process: rank 3 starts at 1003 but must still print 1000, the best of all.
    expected << "DBG: Checking SQGoal, 1000  " << goal << " " << (goal > 1000.0f ? 1 : 0) << "\n";
    EXPECT_EQ(err, expected.str()) << "the goal message shows the best of all chains";
    delete a;
    delete b;
}

INSTANTIATE_TEST_SUITE_P(Goals, IndependentGoal, testing::Values(1000.5f, 999.0f),
                         [](const testing::TestParamInfo<float>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the goal value itself, with its decimal point, cannot
                             // serve.
                             return info.param > 1000.0f ? std::string("Reached") : std::string("Missed");
                         });

TEST_F(TimeAarts, ClusteredGoalIsDecidedByTheChiefOnTheBestOfAllMasters)
{
    // The best of all masters is collected with their statistics.
    Timed s;
    EXPECT_EQ(Read(s, "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 5 timelimit 1000 } } "
                      "solutionquality 995 }"),
              1)
        << "section read";
    SwingProblem prob(10.0f);
    SA_Solution* a = prob.CreateSolution();
    SA_Solution* b = prob.CreateSolution();
    s.WarmingUp(prob, *a, *b, MPI_COMM_WORLD);
    // Only the last process is below the goal of 995. With several processes the chief's own 1000
    // would miss it; with one, rank 0 holds the 990 itself.
    s.SetStartE(r == np - 1 ? 990.0f : 1000.0f);
    // Has to come before the broadcast, since it brings the 990 to the chief, which then decides
    // for all.
    s.CollectSubchainStatistics(MPI_COMM_WORLD);
    int frozen = -1;
    std::string err;
    mpi_test::Captured([&] { frozen = s.BroadcastSubchainOrder(MPI_COMM_WORLD); }, &err);
    EXPECT_EQ(frozen, 1) << "every process of the max cluster stops";
    EXPECT_EQ(err, r == 0 ? "DBG: Checking SQGoal, 990  995 1\n" : "") << "only the chief tests";
    delete a;
    delete b;
}

}  // namespace
