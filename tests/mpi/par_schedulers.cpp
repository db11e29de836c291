// The collective operations of the parallel schedulers, checked inside
// every process of a job: the log reduction (sums, means, best energy,
// counts beyond the float range), the averaged warming-up, the masters'
// subchain statistics, the chief's subchain order and the agreed chain
// length of the parallel geometric schedule.
#include <gtest/gtest.h>

#include <cmath>
#include <mpi.h>
#include <sstream>
#include <string>
#include <vector>

#include "SA_EasyScheduler.h"
#include "SA_Problem.h"
#include "constants.h"
#include "gtest_mpi.h"
#include "stub_problem.h"

namespace {

// Every neighbour is worse by the same amount, from 100; the neighbourhood
// size is given per process.
class StepProblem : public CostStepProblem {
public:
    // The start cost is fixed at 100, so processes differ only in the step and neighbourhood size
    // they pass in.
    StepProblem(float delta, float localn) : CostStepProblem(100.0f, delta, localn) {}
};

// Sets the counters a test needs.
class Probe : public SA_EasyScheduler {
public:
    // Writes the inherited counters directly, so a log can be tested on chosen totals without
    // running a chain.
    void SetCounters(unsigned long total, unsigned long accepts, float start_e, float e, float best)
    {
        total_iter = total;
        total_accepts = accepts;
        StartE = start_e;
        E = e;
        BestE = best;
    }
    // The total and the chain's own iteration count get the same value, as if this were the first
    // chain.
    void SetChain(unsigned long iter, unsigned long accepts, unsigned long updates, double sum,
                  double sum2)
    {
        i_subchain = 0;
        total_iter = iter;
        n_iter = iter;
        n_accepts = accepts;
        n_updates = updates;
        Sum = sum;
        Sum2 = sum2;
    }
    // The temperature is set before the mode is chosen, so that the choice is made with a start
    // temperature already configured.
    void UseConfiguredStartT(float t)
    {
        SetStartT(t);
        ChooseWarmingUpMode();
    }
    // Reads the raw field, because GetMeanAcceptRatio still returns a process's own ratio where no
    // mean was collected.
    double MeanAcceptField() const { return mean_accept_ratio; }
};

// Returns the text between "key=" and the next space, or an empty string if the key is absent. The
// leading space in the search keeps "E" from matching inside "BestE=", and the equals sign keeps
// it from matching "E(0)=". A key at the very start of the log is therefore not found.
std::string Fragment(const std::string& log, const std::string& key)
{
    const size_t at = log.find(" " + key + "=");
    if (at == std::string::npos) return "";
    // Skips the space, the key and the equals sign: for " I=4000" found at 10, the value starts at
    // 13.
    const size_t from = at + key.size() + 2;
    // For the last field find returns npos; the length is then still huge, and substr cuts it at
    // the end of the log.
    return log.substr(from, log.find(' ', from) - from);
}

// The job's ranks, known to the schedulers as myrank.
class ParSchedulers : public testing::Test {
protected:
    // r is initialised when the fixture is constructed, before SetUp runs, so myrank is right
    // before any scheduler is made.
    void SetUp() override { myrank = r; }
    const int np = mpi_test::Size();
    const int r = mpi_test::Rank();
};

TEST_F(ParSchedulers, LogSumsCountsAveragesEnergiesAndTakesTheBest)
{
    Probe s;
    // Each rank gets different values, so a sum, a mean and a minimum cannot be confused. With two
    // processes N_acc is 10 + 11 = 21, E(0) is 100.5 and BestE is 49.
    s.SetCounters(1000 + 2000ul * r, 10 + r, 100.0f + r, 10.0f * (r + 1), 50.0f - r);
    std::ostringstream out;
    s.CreateLog(out, MPI_COMM_WORLD);
    // The other ranks may leave only here, after the collective CreateLog that all of them have to
    // enter.
    if (r != 0) {
        EXPECT_EQ(out.str(), "") << "only rank 0 writes the fragment";
        return;
    }
    unsigned long iter = 0;
    unsigned long acc = 0;
    double start = 0.0;
    double e = 0.0;
    for (int k = 0; k < np; ++k) {
        iter += 1000 + 2000ul * k;
        acc += 10 + k;
        start += 100.0 + k;
        e += 10.0 * (k + 1);
    }
    const std::string log = out.str();
    // Checked with substr because Fragment needs a space before the key, and the first field has
    // none.
    EXPECT_EQ(log.substr(0, 10), "Sched=Easy") << "fragment begins with the schedule";
    EXPECT_EQ(Fragment(log, "I"), std::to_string(iter)) << "I= is the sum";
    EXPECT_EQ(Fragment(log, "N_acc"), std::to_string(acc)) << "N_acc= is the sum";
    EXPECT_NEAR(std::stod(Fragment(log, "E(0)")), start / np, 1e-3) << "E(0)= is the mean";
    EXPECT_NEAR(std::stod(Fragment(log, "E")), e / np, 1e-3) << "E= is the mean";
    EXPECT_EQ(Fragment(log, "BestE"), std::to_string(50 - (np - 1))) << "BestE= is the minimum";
    EXPECT_EQ(Fragment(log, "Short"), "l") << "Short= of the linear rule";
    EXPECT_EQ(log.find("InitialAcceptanceRatio"), std::string::npos) << "no sequential-only fields: " << log;
    EXPECT_EQ(log.find("AllI="), std::string::npos) << "no sequential-only fields: " << log;
    if (np == 2) {
        EXPECT_EQ(Fragment(log, "I"), "4000") << "two processes, 1000 and 3000";
        EXPECT_EQ(Fragment(log, "E"), "15") << "two processes, 10 and 20";
    }
}

TEST_F(ParSchedulers, LogCountsBeyondTwoToThe24StayExact)
{
    Probe s;
    // 2^24 + 1 is the first whole number a float cannot hold; a count passed through one would
    // come out as 16777216.
    s.SetCounters(16777217ul, 16777217ul, 1.0f, 1.0f, 1.0f);
    std::ostringstream out;
    s.CreateLog(out, MPI_COMM_WORLD);
    if (r != 0) return;
    EXPECT_EQ(Fragment(out.str(), "I"), std::to_string(16777217ul * np)) << "large I=";
    EXPECT_EQ(Fragment(out.str(), "N_acc"), std::to_string(16777217ul * np)) << "large N_acc=";
}

TEST_F(ParSchedulers, AveragedWarmingUpStartsEveryProcessAtTheMean)
{
    // Every process walks alone, all start at the mean.
    Probe s;
    // The step grows with the rank, so the estimates differ and a process that kept its own would
    // miss the mean.
    StepProblem p(static_cast<float>(r + 1), 10.0f);
    CostSolution a, b;
    s.SetStartE(100.0f);
    const double t = s.AartsWarmingUp(p, a, b, 50, MPI_COMM_WORLD);
    // Only worsening steps: the estimate is the step over ln(1 / 0.9).
    double mean = 0.0;
    // A step d is accepted with probability exp(-d/t); setting this to 0.9 gives t = d /
    // ln(1/0.9). Steps 1 and 2 give about 9.49 and 18.98, mean 14.24.
    for (int k = 0; k < np; ++k) mean += (k + 1) / std::log(1.0 / 0.9);
    mean /= np;
    EXPECT_NEAR(t, mean, 1e-3 * mean) << "start temperature is the mean of the estimates";
}

TEST_F(ParSchedulers, AgreedChainLengthIsTheMeanNeighbourhoodSize)
{
    Probe s;
    const float sizes[4] = {10.0f, 10.0f, 12.0f, 13.0f};
    // The table is indexed only in a job of four, so larger jobs do not read past its end.
    StepProblem p(1.0f, np == 4 ? sizes[r] : 10.0f + r);
    CostSolution a, b;
    s.UseConfiguredStartT(5.0f);
    s.WarmingUp(p, a, b, MPI_COMM_WORLD);
    unsigned long sum = 0;
    for (int k = 0; k < np; ++k) sum += np == 4 ? static_cast<unsigned long>(sizes[k]) : 10ul + k;
    // The integer division drops the fraction: 45 / 4 gives 11, and sizes 10 and 11 in a job of
    // two give 10.
    EXPECT_EQ(s.GetMaxChainLength0(), sum / np) << "chain length is the mean neighbourhood size";
    if (np == 4) {
        EXPECT_EQ(s.GetMaxChainLength0(), 11ul) << "sizes 10, 10, 12, 13";
    }
    EXPECT_EQ(s.GetStartT(), 5.0f) << "a configured start temperature stays";
}

TEST_F(ParSchedulers, MastersStatisticsAreMeansAtRankZeroOnly)
{
    Probe s;
    // Chain of 9 iterations (ratio denominator 10) with r + 1 accepts;
    // energies 1 and 3 at rank 0, 2 and 2 elsewhere.
    s.SetChain(9, r + 1, r + 1, r == 0 ? 4.0 : 4.0, r == 0 ? 10.0 : 8.0);
    // Sum2 is set to fit the energies: 1 + 9 = 10 at rank 0 and 4 + 4 = 8 elsewhere.
    s.CollectSubchainStatistics(MPI_COMM_WORLD);
    double mean_ratio = 0.0;
    for (int k = 0; k < np; ++k) mean_ratio += (k + 1) / 10.0;
    mean_ratio /= np;
    if (r == 0) {
        EXPECT_NEAR(s.GetMeanAcceptRatio(), mean_ratio, 1e-6) << "root's mean acceptance ratio";
        EXPECT_NEAR(s.GetMeanUpdateRatio(), mean_ratio, 1e-6) << "root's mean update ratio";
        EXPECT_EQ(s.GetNIter(), 9ul * np) << "root's iteration count is the sum";
        // The summed energies are divided by the summed iterations, not by the accepts, so the
        // result is 4/9 for any job size.
        EXPECT_NEAR(s.GetMean(), 4.0 * np / (9.0 * np), 1e-6) << "root's mean energy";
    } else {
        EXPECT_NEAR(s.GetMeanAcceptRatio(), (r + 1) / 10.0, 1e-6) << "a master keeps its own ratio";
        EXPECT_EQ(s.GetNIter(), 9ul) << "a master keeps its own count";
        // A negative value marks a mean that was not collected.
        EXPECT_LT(s.MeanAcceptField(), 0.0) << "a master's mean stays uncollected";
    }
}

TEST_F(ParSchedulers, ChiefsOrderBringsTemperatureLevelAndFlagToEverybody)
{
    Probe s;
    s.SetStartT(8.0f);
    s.SetCoolingRatio(0.5f);
    // Only rank 0 sets the level and the flag, so the other processes can get them only through
    // the broadcast.
    if (r == 0) {
        s.SetActCluster(2);
        s.SetDoClustering(1);
    }
    const int frozen = s.BroadcastSubchainOrder(MPI_COMM_WORLD);
    // One cooling step takes 8 to 8 * 0.5 = 4, which is exact in a float, so EXPECT_EQ is enough.
    EXPECT_EQ(s.GetT(), 4.0f) << "temperature after the order";
    EXPECT_EQ(frozen, 0) << "not frozen after one chain";
    if (np > 1) {
        EXPECT_EQ(s.GetActCluster(), 2ul) << "level after the order";
        EXPECT_EQ(s.GetDoClustering(), 1ul) << "clustering flag after the order";
    }
}

}  // namespace
