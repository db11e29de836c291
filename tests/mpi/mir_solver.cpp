// The MIR solver inside the processes of a job: the best of a parallel run
// reaches rank 0 while the other processes contribute nothing to the sums,
// the averages of an experiment, the collected best cost, the fit on
// prescribed averages (a known law, equal means, a user reference), the
// derived run length and the solver's log line. Every process makes the
// same calls; rank 0 checks what only it receives.
#include <gtest/gtest.h>

#include <cmath>
#include <mpi.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "SA_MIRScheduler.h"
#include "SA_MIRSolver.h"
#include "constants.h"
#include "gtest_mpi.h"
#include "stub_problem.h"

namespace {

// Every neighbour is one lower, down to 0: a run of L moves from the start
// s ends at max(s - L, 0).
class DescentProblem : public CostStepProblem {
public:
    explicit DescentProblem(float start, float localn = 20.0f) : CostStepProblem(start, -1.0f, localn) {}
    float Next(float cost) override { return cost > 0.0f ? cost - 1.0f : 0.0f; }
};

class Probe : public SA_MIRSolver {
public:
    Probe(int* argc, char*** argv, SA_Problem& p) : SA_MIRSolver(argc, argv, p) {}
    using SA_MIRSolver::AverageCost;
    using SA_MIRSolver::DeltaCost;
    using SA_MIRSolver::EndCost;
    using SA_MIRSolver::EndSolutionQuality;
    using SA_MIRSolver::Alpha_praxis;
    using SA_MIRSolver::Ebest;
    using SA_MIRSolver::Ebest_user;
    using SA_MIRSolver::Epsilon;
    using SA_MIRSolver::K_praxis;
    using SA_MIRSolver::MIRCooler;
    using SA_MIRSolver::Run_number;
    using SA_MIRSolver::RunLength;

    int Read(const std::string& text)
    {
        std::istringstream in(text);
        return ReadConfig(in);
    }
    void ClearSums()
    {
        for (float& v : EndCost) v = 0.0f;
        for (float& v : AverageCost) v = 0.0f;
    }
};

std::string Fragment(const std::string& log, const std::string& key)
{
    const size_t at = log.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return log.substr(from, log.find(' ', from) - from);
}

// Prescribes, on rank 0, the sums over np processes of mean final costs.
void Prescribe(Probe& s, int np, const std::vector<int>& lengths, const std::vector<double>& means)
{
    if (myrank != 0) return;
    s.Run_number = static_cast<int>(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
        s.RunLength[i] = lengths[i];
        s.AverageCost[i] = static_cast<float>(means[i] * np);
    }
}

// A problem without neighbours, whose temperatures cannot be derived: every
// process refuses the configuration, after rank 0 has said why.
TEST(MirSolverRefusal, EmptyNeighbourhood)
{
    int argc = 0;
    char** argv = nullptr;
    DescentProblem empty(100.0f, 0.0f);
    int read = -1;
    const std::string out = mpi_test::Captured([&] {
        Probe s(&argc, &argv, empty);
        read = s.Read("{ algorithm MIR Minimum_RunLength 10 Maximum_RunLength 30 "
                      "SA_Solver { datafilename none } SA_Scheduler SA_MIRScheduler { } }");
    });
    EXPECT_EQ(read, 0) << "the configuration is refused";
    if (mpi_test::Rank() == 0) {
        EXPECT_NE(out.find("In SA_MIRSolver::ReadConfig: the neighbourhood size 0 is below 1, so the "
                           "warming-up cannot derive temperatures!\n"),
                  std::string::npos)
            << out;
    }
}

// Process r starts its descents at 100 + 10 r.
class MirSolver : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        int argc = 0;
        char** argv = nullptr;
        problem = new DescentProblem(100.0f + 10.0f * mpi_test::Rank());
        myrank = -1;  // the solver sets it
        mpi_test::Captured([&] {
            solver = new Probe(&argc, &argv, *problem);
            read = solver->Read("{ algorithm TestMIRScheduler SA_Solver { datafilename none } SA_Scheduler "
                                "SA_MIRScheduler { SA_Scheduler { initialtemperature 10 } endtemperature 1 } "
                                "Minimum_RunLength 10 Maximum_RunLength 30 Betta_Runtime 1.5 }");
        });
    }
    static void TearDownTestSuite()
    {
        delete solver;
        delete problem;
    }
    // The fit's settings as the fit tests expect them.
    void SetUp() override
    {
        solver->Ebest = 578.0f;
        solver->Ebest_user = 0.0f;
        solver->Epsilon = 0.001f;
    }

    static DescentProblem* problem;
    static Probe* solver;
    static int read;
    const int np = mpi_test::Size();
    const int r = mpi_test::Rank();
};

DescentProblem* MirSolver::problem = nullptr;
Probe* MirSolver::solver = nullptr;
int MirSolver::read = -1;

TEST_F(MirSolver, KnowsTheJobAndReadsItsSection)
{
    EXPECT_EQ(myrank, r) << "the solver knows the world rank";
    EXPECT_EQ(solver->GetNumberOfProcessors(), np) << "the solver knows the world size";
    EXPECT_EQ(read, 1) << "the section is read";
    EXPECT_NE(solver->MIRCooler(), nullptr) << "the schedule is the MIR schedule";
}

TEST_F(MirSolver, ExperimentOfThreeRunLengths)
{
    Probe& s = *solver;
    // Lengths 10, 15, 23; two samples of each.
    float best = 0.0f;
    mpi_test::Captured([&] { best = s.ParallelRuns(10, 30, 1.5f, 2); });
    EXPECT_EQ(s.Run_number, 3) << "three run lengths";
    const int lengths[] = {10, 15, 23};
    for (int i = 0; i < 3; ++i) {
        // The best of a parallel run is rank 0's: 100 - L; the other
        // processes add nothing to their sums.
        const float expected = r == 0 ? 100.0f - lengths[i] : 0.0f;
        EXPECT_NEAR(s.EndCost[i], expected, 1e-3) << "EndCost of length " << lengths[i];
        if (r == 0) {
            EXPECT_EQ(s.RunLength[i], lengths[i]) << "run length " << i;
            EXPECT_NEAR(s.AverageCost[i], 100.0 - lengths[i], 1e-3) << "average of length " << lengths[i];
        }
    }
    // Every process's best is from its longest run.
    EXPECT_EQ(best, 100.0f + 10 * r - 23) << "the own best cost";
    if (r == 0) {
        EXPECT_EQ(s.Ebest, 77.0f) << "the collected best cost is the best of all";
    }
    float run = 0.0f;
    mpi_test::Captured([&] { run = s.ParallelRun(40); });
    EXPECT_EQ(run, r == 0 ? 60.0f : 0.0f) << "a parallel run's result";
    // A run starts from the start solution with the schedule's energy
    // taken from it, not from where the last run ended: every descent step
    // is then an improvement.
    mpi_test::Captured([&] { run = s.SARun(5); });
    EXPECT_EQ(run, 95.0f + 10 * r) << "a run after others descends from its start";
    EXPECT_EQ(s.MIRCooler()->GetStartE(), 100.0f + 10 * r) << "the start energy of a run";
}

TEST_F(MirSolver, FitOfAKnownLaw)
{
    // dC(N) = (5000 / N)^0.5 above 578.
    Probe& s = *solver;
    s.ClearSums();
    const std::vector<int> lengths = SA_MIRSolver::RunLengths(66, 330, 1.1f);
    std::vector<double> means;
    for (int n : lengths) means.push_back(578.0 + std::pow(5000.0 / n, 0.5));
    Prescribe(s, np, lengths, means);
    s.ComputeDeltaCost();
    s.ComputePowerLawFit();
    const unsigned long n1 = s.ComputeN1_MIR(s.Alpha_praxis, s.K_praxis);
    if (r != 0) {
        EXPECT_EQ(n1, 0ul) << "N1 is known on rank 0 only";
        return;
    }
    EXPECT_NEAR(s.Alpha_praxis, 0.5, 2e-3) << "the exponent";
    EXPECT_NEAR(std::log(s.K_praxis), std::log(5000.0), 2e-2) << "the constant";
    const double q = 0.001f * 578.0f;
    const double expected = 5000.0 * std::pow(q, -2.0);
    EXPECT_NEAR(static_cast<double>(n1), expected, 0.05 * expected) << "the run length N1";
    EXPECT_NEAR(s.EndSolutionQuality, 0.001, 1e-4) << "the quality at N1";
}

TEST_F(MirSolver, MeansEqualToTheBestCostLeaveNoGap)
{
    // Means equal to the best cost, as float sums leave them.
    Probe& s = *solver;
    s.ClearSums();
    const std::vector<int> lengths{20, 22, 25, 28};
    const float third = 578.0f / 3.0f;
    std::vector<double> means(lengths.size(), static_cast<double>(third + third + third));
    Prescribe(s, np, lengths, means);
    s.ComputeDeltaCost();
    s.ComputePowerLawFit();
    const unsigned long n1 = s.ComputeN1_MIR(s.Alpha_praxis, s.K_praxis);
    if (r != 0) return;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.DeltaCost[i], 0.0f) << "no gap " << i;
    EXPECT_EQ(s.Alpha_praxis, 0.0f) << "no exponent without points";
    EXPECT_EQ(n1, 20ul) << "N1 falls back to the neighbourhood size";
}

TEST_F(MirSolver, GapsAgainstAUserReference)
{
    // Means that beat the reference are left out of the fit.
    Probe& s = *solver;
    s.ClearSums();
    const std::vector<int> lengths{20, 40, 80, 160};
    Prescribe(s, np, lengths, {640.0, 620.0, 610.0, 590.0});
    s.Ebest_user = 600.0f;
    s.ComputeDeltaCost();
    s.ComputePowerLawFit();
    if (r != 0) return;
    EXPECT_NEAR(s.DeltaCost[0], 40.0, 1e-3) << "gap against the user reference";
    EXPECT_NEAR(s.DeltaCost[3], -10.0, 1e-3) << "a mean that beats the reference";
    // ln 40, ln 20, ln 10 over ln 20, ln 40, ln 80: exponent 1.
    EXPECT_NEAR(s.Alpha_praxis, 1.0, 1e-4) << "the exponent without the last point";
}

TEST_F(MirSolver, LogLineShowsMeanEnergyQualityAndFit)
{
    Probe& s = *solver;
    s.MIRCooler()->SetCurrentE(600.0f + 10.0f * r);
    std::ostringstream out;
    s.CreateLog(out, MPI_COMM_WORLD);
    if (r == 0) {
        const std::string log = out.str();
        static const std::regex shape(
            "Solv=MIR NPROC=[0-9]+ F=none Z=[0-9]+/[0-9]+/[0-9]+/[0-9]+ StrtSl=Init "
            "Samples=10 Epsilon=0.001 Derivation=0 TargetSolQual=[0-9.e+-]+ "
            "SolQual=[0-9.e+-]+ MinRL=10 MaxRL=30 RunB=1.5 Alpha_MIR=[0-9.e+-]+ "
            "K_MIR=[0-9.e+-]+ N1_MIR=[0-9]+ Frac=1  Sched=MIR OT=MIN .* T_Reset=false\n");
        EXPECT_TRUE(std::regex_match(log, shape)) << "log line shape: " << log;
        EXPECT_EQ(Fragment(log, "NPROC"), std::to_string(np)) << "NPROC";
        const double mean = 600.0 + 5.0 * (np - 1);
        EXPECT_NEAR(std::stod(Fragment(log, "SolQual")), (mean - 578.0) / 578.0, 1e-5) << "SolQual";
    } else {
        EXPECT_EQ(out.str(), "") << "other ranks write no log line";
    }
    // Against a reference of 0 there is no quality.
    if (r == 0) s.Ebest = 0.0f;
    std::ostringstream zero;
    s.CreateLog(zero, MPI_COMM_WORLD);
    if (r == 0) {
        EXPECT_EQ(Fragment(zero.str(), "SolQual"), "-1") << "SolQual without reference";
    }
}

}  // namespace
