// The clustering decision model of the clustering solver in a job of four
// processes (two levels above level 0): the time per move, the dilation,
// the decision with each criterion and its refusals, the diagnostics, and
// the guard of the communication-time measurement. The model's arithmetic
// alone is checked without MPI in clustering_model_test; here the solver
// feeds it its own measurements and acts as a chief or not.
#include <gtest/gtest.h>

#include <iostream>
#include <mpi.h>
#include <sstream>
#include <string>

#include "SA_ClusteringSolver.h"
#include "SA_EasyScheduler.h"
#include "constants.h"
#include "gtest_mpi.h"
#include "stub_problem.h"

namespace {

// The masters' mean ratios as if collected.
class Ratios : public SA_EasyScheduler {
public:
    void Set(double update, double accept)
    {
        mean_update_ratio = update;
        mean_accept_ratio = accept;
    }
};

// The measured times and settings of the model, set directly.
class Model : public SA_ClusteringSolver {
public:
    using SA_ClusteringSolver::SA_ClusteringSolver;
    void Times(double trans, double reset, double comm)
    {
        time_trans = trans;
        time_reset = reset;
        for (int k = 0; k < 2; ++k) {
            mes_comm_time[k] = comm;
            for (int l = 0; l < MAXGROUPS; ++l) comm_times[k][l] = comm;
        }
    }
    void Level(int l) { actual_cluster = l; }
    void Efficiency(double e) { MinEff = e; }
};

using mpi_test::Captured;

// One solver for all tests of the job, at the full hierarchy.
class DecisionModel : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        int argc = 0;
        char** argv = nullptr;
        Captured([&] { solver = new Model(&argc, &argv, problem); });
        cooler = new Ratios;
        solver->SetScheduler(cooler);
        solver->SetMaxCluster(solver->GetNCluster());
    }
    static void TearDownTestSuite()
    {
        delete solver;  // collective: frees the communicators
        solver = nullptr;
    }
    void SetUp() override
    {
        solver->Times(1.0, 1.0, 0.0);
        solver->Level(0);
        solver->Efficiency(0.0);
    }
    static int Rank() { return mpi_test::Rank(); }
    static int Size() { return mpi_test::Size(); }
    // The decision at rank 0, the chief of the whole job; what it printed.
    static int Decide(std::string& out)
    {
        int d = -1;
        out = Captured([&] { d = solver->DoClustering(); });
        return d;
    }

    static StubProblem problem;
    static Model* solver;
    static Ratios* cooler;
};

StubProblem DecisionModel::problem;
Model* DecisionModel::solver = nullptr;
Ratios* DecisionModel::cooler = nullptr;

// Every process: wrong bounds are reported and nothing is measured (no
// collective is entered, so nothing can block).
TEST_F(DecisionModel, MeasurementWithWrongBoundsIsRefused)
{
    EXPECT_EQ(Captured([&] { solver->MeasureCommTimes(2, 1); }),
              "Internal error in SA_ClusteringSolver::MeasureCommTimes - boundaries error!\n");
}

TEST_F(DecisionModel, EstimatesFromTheSolversMeasurements)
{
    ASSERT_EQ(Size(), 4);
    EXPECT_NEAR(solver->EstimateT(0, 10.0), 19.0, 1e-9);
    const double e1 = 1.0 / (1.0 - 0.81);
    EXPECT_NEAR(solver->EstimateT(1, e1), e1 + (e1 - 1.0), 1e-9);
    double dilation = 0.0;
    const std::string out = Captured([&] { dilation = solver->EstimateDilation(1, 10.0, e1); });
    EXPECT_NEAR(dilation, 1.1, 1e-9);
    EXPECT_EQ(out.rfind("Bei Clusterlevel 1 eff_r 0.909091 wait_r 0 dilation_r 1.1\n", 0), 0u)
        << out;
}

struct ChiefCase {
    const char* name;
    double update, accept, min_eff, comm;
    int level;  // -1: the max cluster
    int decision;
    const char* printed;  // a part of what the chief prints ("" for nothing at all)
};

// Rank 0 is the chief of the job; u = a = 0.1 unless said otherwise.
const ChiefCase kChiefCases[] = {
    // The time per move falls at the next level, and two processes are
    // not more than 1 / a = 10.
    {"TimePerMoveFalls", 0.1, 0.1, 0.0, 0.0, 0, 1, " t1= 9.52632 e1= 5.26316"},
    // More processes than trials per acceptance.
    {"TooEarly", 0.1, 0.6, 0.0, 0.0, 0, 0, "Don't cluster too early!\n"},
    // No move, or nearly every step a move: no decision, nothing printed.
    {"NoMove", 0.0, 0.1, 0.0, 0.0, 0, 0, ""},
    {"AlmostEveryStepMoves", 0.95, 0.95, 0.0, 0.0, 0, 0, ""},
    // An efficiency bound of 0.5: rise while the dilation stays below 2.
    {"DilationBelowTwo", 0.1, 0.1, 0.5, 0.0, 0, 1, "Bei Clusterlevel 1 "},
    {"CommunicationFarDearer", 0.1, 0.1, 0.5, 100.0, 0, 0, "Bei Clusterlevel 1 "},
    // Speed-up times efficiency.
    {"SpeedUpTimesEfficiency", 0.1, 0.1, 1.1, 0.0, 0, 1, "E1 "},
    // At the top level: no decision, the fixed values, no criterion about
    // a level that does not exist.
    {"TopLevel", 0.1, 0.1, 0.5, 0.0, -1, 0, " t1= 0 e1= 1 e1u= 1 e1a= 1 e_single= 10\n"},
};

class ChiefDecision : public DecisionModel, public testing::WithParamInterface<ChiefCase> {};

TEST_P(ChiefDecision, AtRankZero)
{
    const ChiefCase& c = GetParam();
    solver->Times(1.0, 1.0, c.comm);
    solver->Level(c.level < 0 ? solver->GetMaxCluster() : c.level);
    solver->Efficiency(c.min_eff);
    cooler->Set(c.update, c.accept);
    std::string out;
    const int d = Decide(out);
    if (Rank() != 0) {
        // A process that is no chief never decides.
        EXPECT_EQ(d, 0);
        return;
    }
    EXPECT_EQ(d, c.decision) << out;
    if (std::string(c.printed).empty()) {
        EXPECT_EQ(out, "");
    } else {
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
    if (c.level < 0) {
        EXPECT_EQ(out.find("Bei Clusterlevel 3"), std::string::npos) << out;
    }
    if (c.decision == 1 && c.min_eff == 0.0) {
        EXPECT_NE(out.find(" Clstr 0 "), std::string::npos) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChiefDecision, testing::ValuesIn(kChiefCases),
                         [](const testing::TestParamInfo<ChiefCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DecisionModel, RatiosOfDistributionToTransitionTimes)
{
    solver->Times(1.0, 1.0, 0.5);
    const std::string out = Captured([&] { solver->OutputLambdas(0); });
    if (Rank() != 0) {
        EXPECT_EQ(out, "");
        return;
    }
    EXPECT_EQ(out.rfind("n0: Verhaeltnisse von der Verteilungs- zu Uebergangszeiten sind:\n"
                        "In Cluster[1]=0.333333\t bzw 0.2 fuer nicht-akzeptierten Uebergang\n",
                        0),
              0u)
        << out;
}

}  // namespace
