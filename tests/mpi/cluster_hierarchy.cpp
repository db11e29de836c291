// The cluster hierarchy of the clustering solver, checked inside every
// process of a job: for each level the process's cluster (size, own rank,
// members), the masters communicators, the chiefs and the roles, against
// the rule "a level-i cluster is the block of world ranks that agree from
// bit i upwards", and the worked examples of the hierarchy's description.
// One test run per max cluster asked for (0, 1, 2 or the default, the
// whole hierarchy); ctest picks the one of each job.
#include <gtest/gtest.h>

#include <algorithm>
#include <mpi.h>
#include <sstream>
#include <string>
#include <vector>

#include "SA_ClusteringSolver.h"
#include "SA_Problem.h"
#include "constants.h"
#include "gtest_mpi.h"
#include "stub_problem.h"

using mpi_test::Members;

namespace {

// Access to the groups, which only the chiefs hold.
class Probe : public SA_ClusteringSolver {
public:
    using SA_ClusteringSolver::SA_ClusteringSolver;
    const std::vector<MPI_Group>& MastersGroups() const { return masters_group; }
    MPI_Group ClusterGroup() const { return cluster_group; }
};

// World ranks of the level-i cluster of rank r among np processes.
std::vector<int> ExpectedCluster(int r, int i, int np)
{
    std::vector<int> v;
    const int first = r & ~((1 << i) - 1);
    for (int k = first; k < first + (1 << i) && k < np; ++k) v.push_back(k);
    return v;
}

// The ranks among `ranks` that are (or are not) level-i masters.
std::vector<int> Select(const std::vector<int>& ranks, int i, bool masters)
{
    std::vector<int> v;
    for (int k : ranks)
        if (((k % (1 << i)) == 0) == masters) v.push_back(k);
    return v;
}

std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int k = from; k <= to; ++k) v.push_back(k);
    return v;
}

// A solver of the job with the max cluster of the test's parameter (a
// negative one: the default) set.
class Hierarchy : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        myrank = -1;  // the solver sets it
        mpi_test::Captured([&] { solver = new Probe(&argc, &argv, problem); });
        while ((1 << nc) < np) ++nc;
        before = solver->GetMaxCluster();
        solver->SetMaxCluster(GetParam());
        mc = GetParam() < 0 || GetParam() > nc ? nc : GetParam();
        maxcl = ExpectedCluster(r, mc, np);
    }
    void TearDown() override { delete solver; }  // collective: frees the communicators

    int argc = 0;
    char** argv = nullptr;
    StubProblem problem{1.0f};
    Probe* solver = nullptr;
    const int np = mpi_test::Size();
    const int r = mpi_test::Rank();
    int nc = 0;           // the number of levels above 0
    int before = 0;       // the max cluster before it was set
    int mc = 0;           // the max cluster expected
    std::vector<int> maxcl;  // the world ranks of the process's max cluster
};

TEST_P(Hierarchy, RankLevelsAndMaxCluster)
{
    EXPECT_EQ(myrank, r);
    EXPECT_EQ(solver->GetNCluster(), nc);
    EXPECT_EQ(before, -1) << "maxcluster before it is set";
    EXPECT_EQ(solver->GetMaxCluster(), mc);
}

TEST_P(Hierarchy, ClustersMastersAndRolesOfEveryLevel)
{
    for (int i = 0; i <= nc; ++i) {
        const std::vector<int> cl = ExpectedCluster(r, i, np);
        EXPECT_EQ(solver->GetNProc(i), static_cast<int>(cl.size())) << "nproc at level " << i;
        EXPECT_EQ(solver->GetMe(i), r % (1 << i)) << "me at level " << i;
        EXPECT_EQ(Members(solver->GetClusterComm(i)), cl) << "cluster members at level " << i;

        const bool master = r % (1 << i) == 0;
        if (i <= mc) {
            EXPECT_EQ(Members(solver->GetMastersComm(i)), Select(maxcl, i, master))
                << "masters within the max cluster at level " << i;
        } else if (i < nc) {
            EXPECT_EQ(Members(solver->GetMastersComm(i)), Select(Range(0, np - 1), i, master))
                << "world-wide masters at level " << i;
        }

        const ROLE expected = !master ? SLAVE : (i <= mc && r % (1 << mc) == 0) ? CHIEF : MASTER;
        EXPECT_EQ(static_cast<int>(solver->GetRole(i)), static_cast<int>(expected)) << "role at level " << i;
    }
}

TEST_P(Hierarchy, ChiefsAndTheirGroups)
{
    const bool chief = r % (1 << mc) == 0;
    // The chiefs in world-rank order; the others (keyed by their rank in
    // their max cluster) only as a set.
    std::vector<int> chiefs = Members(solver->GetChiefsComm());
    if (!chief) std::sort(chiefs.begin(), chiefs.end());
    EXPECT_EQ(chiefs, Select(Range(0, np - 1), mc, chief)) << (chief ? "chiefs" : "non-chiefs");

    // The groups translate a rank among the masters of a level into the
    // rank in the max cluster.
    if (!chief) {
        EXPECT_EQ(solver->MastersGroups().size(), 0u) << "groups outside the chiefs";
        return;
    }
    ASSERT_EQ(solver->MastersGroups().size(), static_cast<size_t>(mc)) << "groups held by the chief";
    for (int j = 0; j < mc; ++j) {
        const std::vector<int> ms = Select(maxcl, j, true);
        for (size_t k = 0; k < ms.size(); ++k) {
            int from = static_cast<int>(k);
            int to = -1;
            MPI_Group_translate_ranks(solver->MastersGroups()[static_cast<size_t>(j)], 1, &from,
                                      solver->ClusterGroup(), &to);
            EXPECT_EQ(to, ms[k] - maxcl[0]) << "translated master rank at level " << j;
        }
    }
}

TEST_P(Hierarchy, WorkedExamples)
{
    if (np == 8 && r == 5) {
        const int me_[4] = {0, 1, 1, 5};
        const int nproc_[4] = {1, 2, 4, 8};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(solver->GetMe(i), me_[i]) << "example rank 5 of 8: me at level " << i;
            EXPECT_EQ(solver->GetNProc(i), nproc_[i]) << "example rank 5 of 8: nproc at level " << i;
        }
    }
    if (np == 6 && r == 4) {
        EXPECT_EQ(solver->GetNProc(2), 2) << "example rank 4 of 6: nproc[2]";
        EXPECT_EQ(solver->GetMe(2), 0) << "example rank 4 of 6: me[2]";
    }
    if (np == 6 && r == 3) {
        EXPECT_EQ(solver->GetNProc(2), 4) << "example rank 3 of 6: nproc[2]";
    }
    if (np == 8 && mc == 1) {
        // Members() is collective over the communicators it reads.
        const std::vector<int> masters0 = Members(solver->GetMastersComm(0));
        const std::vector<int> masters1 = Members(solver->GetMastersComm(1));
        const std::vector<int> chiefs = Members(solver->GetChiefsComm());
        if (r == 2) {
            EXPECT_EQ(masters0, (std::vector<int>{2, 3})) << "example masters[0] of rank 2";
            EXPECT_EQ(masters1, (std::vector<int>{2})) << "example masters[1] of rank 2";
            EXPECT_EQ(chiefs, (std::vector<int>{0, 2, 4, 6})) << "example chiefs";
        }
    }
    if (np == 2 && mc == 1 && r == 0) {
        EXPECT_EQ(static_cast<int>(solver->GetRole(0)), static_cast<int>(CHIEF)) << "example rank 0 of 2, level 0";
        EXPECT_EQ(static_cast<int>(solver->GetRole(1)), static_cast<int>(CHIEF)) << "example rank 0 of 2, level 1";
    }
}

TEST_P(Hierarchy, DisplayOfEveryLevel)
{
    for (int i = 0; i <= nc; ++i) {
        const std::string text = mpi_test::Captured([&] { solver->ShowCluster(i, true); });
        std::ostringstream expected;
        expected << "Im cluster der Dimension " << i << " des " << r << " sind ";
        for (int k : ExpectedCluster(r, i, np)) expected << k << " ";
        expected << "\nIm masters der Dimension " << i << " des " << r << " sind ";
        if (i <= mc || i < nc) {
            const bool master = r % (1 << i) == 0;
            const std::vector<int> ms =
                i <= mc ? Select(maxcl, i, master) : Select(Range(0, np - 1), i, master);
            for (int k : ms) expected << k << " ";
        }
        expected << "\n";
        EXPECT_EQ(text, expected.str()) << "display of level " << i;
    }
}

TEST_P(Hierarchy, MaxClusterIsFixedOnce)
{
    solver->SetMaxCluster(0);
    EXPECT_EQ(solver->GetMaxCluster(), mc) << "maxcluster after a second attempt";
}

INSTANTIATE_TEST_SUITE_P(MaxCluster, Hierarchy, testing::Values(-1, 0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param < 0 ? std::string("whole") : "mc" + std::to_string(info.param);
                         });

}  // namespace
