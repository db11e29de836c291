// The cluster hierarchy of the clustering solver, checked inside every
// process of a job: for each level the process's cluster (size, own rank,
// members), the masters communicators, the chiefs and the roles, against
// the rule "a level-i cluster is the block of world ranks that agree from
// bit i upwards", and the worked examples of the hierarchy's description.
// Usage: cluster_hierarchy MAXCLUSTER (a negative value: the default,
// the whole hierarchy).
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <mpi.h>
#include <vector>

#include "SA_ClusteringSolver.h"
#include "SA_Problem.h"
#include "constants.h"
#include "mpi_check.h"
#include "stub_problem.h"

using mpi_check::Check;
using mpi_check::CheckEq;
using mpi_check::Members;
using mpi_check::Str;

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

}  // namespace

int main(int argc, char** argv)
{
    const int requested = argc > 1 ? std::atoi(argv[1]) : -1;
    StubProblem problem(1.0f);
    Probe* solver = new Probe(&argc, &argv, problem);

    int np = 0;
    int r = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &np);
    MPI_Comm_rank(MPI_COMM_WORLD, &r);
    CheckEq(myrank, r, "myrank");

    int nc = 0;
    while ((1 << nc) < np) ++nc;
    CheckEq(solver->GetNCluster(), nc, "ncluster");
    CheckEq(solver->GetMaxCluster(), -1, "maxcluster before it is set");

    solver->SetMaxCluster(requested);
    const int mc = requested < 0 || requested > nc ? nc : requested;
    CheckEq(solver->GetMaxCluster(), mc, "maxcluster");

    const std::vector<int> maxcl = ExpectedCluster(r, mc, np);
    for (int i = 0; i <= nc; ++i) {
        const std::string lvl = " at level " + std::to_string(i);
        const std::vector<int> cl = ExpectedCluster(r, i, np);
        CheckEq(solver->GetNProc(i), static_cast<int>(cl.size()), "nproc" + lvl);
        CheckEq(solver->GetMe(i), r % (1 << i), "me" + lvl);
        CheckEq(Str(Members(solver->GetClusterComm(i))), Str(cl), "cluster members" + lvl);

        const bool master = r % (1 << i) == 0;
        if (i <= mc) {
            CheckEq(Str(Members(solver->GetMastersComm(i))), Str(Select(maxcl, i, master)),
                    "masters within the max cluster" + lvl);
        } else if (i < nc) {
            CheckEq(Str(Members(solver->GetMastersComm(i))), Str(Select(Range(0, np - 1), i, master)),
                    "world-wide masters" + lvl);
        }

        const ROLE expected = !master ? SLAVE : (i <= mc && r % (1 << mc) == 0) ? CHIEF : MASTER;
        CheckEq(static_cast<int>(solver->GetRole(i)), static_cast<int>(expected), "role" + lvl);
    }
    const bool chief = r % (1 << mc) == 0;
    // The chiefs in world-rank order; the others (keyed by their rank in
    // their max cluster) only as a set.
    std::vector<int> chiefs = Members(solver->GetChiefsComm());
    if (!chief) std::sort(chiefs.begin(), chiefs.end());
    CheckEq(Str(chiefs), Str(Select(Range(0, np - 1), mc, chief)), chief ? "chiefs" : "non-chiefs");

    // The groups translate a rank among the masters of a level into the
    // rank in the max cluster.
    if (chief) {
        CheckEq(solver->MastersGroups().size(), static_cast<size_t>(mc), "groups held by the chief");
        for (int j = 0; j < mc; ++j) {
            const std::vector<int> ms = Select(maxcl, j, true);
            for (size_t k = 0; k < ms.size(); ++k) {
                int from = static_cast<int>(k);
                int to = -1;
                MPI_Group_translate_ranks(solver->MastersGroups()[static_cast<size_t>(j)], 1, &from,
                                          solver->ClusterGroup(), &to);
                CheckEq(to, ms[k] - maxcl[0], "translated master rank at level " + std::to_string(j));
            }
        }
    } else {
        CheckEq(solver->MastersGroups().size(), static_cast<size_t>(0), "groups outside the chiefs");
    }

    // The worked examples.
    if (np == 8 && r == 5) {
        const int me_[4] = {0, 1, 1, 5};
        const int nproc_[4] = {1, 2, 4, 8};
        for (int i = 0; i < 4; ++i) {
            CheckEq(solver->GetMe(i), me_[i], "example rank 5 of 8: me");
            CheckEq(solver->GetNProc(i), nproc_[i], "example rank 5 of 8: nproc");
        }
    }
    if (np == 6 && r == 4) {
        CheckEq(solver->GetNProc(2), 2, "example rank 4 of 6: nproc[2]");
        CheckEq(solver->GetMe(2), 0, "example rank 4 of 6: me[2]");
    }
    if (np == 6 && r == 3) CheckEq(solver->GetNProc(2), 4, "example rank 3 of 6: nproc[2]");
    if (np == 8 && mc == 1 && r == 2) {
        CheckEq(Str(Members(solver->GetMastersComm(0))), Str({2, 3}), "example masters[0] of rank 2");
        CheckEq(Str(Members(solver->GetMastersComm(1))), Str({2}), "example masters[1] of rank 2");
        CheckEq(Str(Members(solver->GetChiefsComm())), Str({0, 2, 4, 6}), "example chiefs");
    } else if (np == 8 && mc == 1) {
        // Members() is collective over the communicators it reads.
        Members(solver->GetMastersComm(0));
        Members(solver->GetMastersComm(1));
        Members(solver->GetChiefsComm());
    }
    if (np == 2 && mc == 1 && r == 0) {
        CheckEq(static_cast<int>(solver->GetRole(0)), static_cast<int>(CHIEF), "example rank 0 of 2, level 0");
        CheckEq(static_cast<int>(solver->GetRole(1)), static_cast<int>(CHIEF), "example rank 0 of 2, level 1");
    }

    // The display of every level, in every process.
    for (int i = 0; i <= nc; ++i) {
        std::ostringstream text;
        std::streambuf* old = std::cout.rdbuf(text.rdbuf());
        solver->ShowCluster(i, true);
        std::cout.rdbuf(old);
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
        CheckEq(text.str(), expected.str(), "display of level " + std::to_string(i));
    }

    // The max cluster is fixed once.
    std::cout.flush();
    solver->SetMaxCluster(0);
    CheckEq(solver->GetMaxCluster(), mc, "maxcluster after a second attempt");

    const int status = mpi_check::Verdict("cluster_hierarchy");
    delete solver;  // finalises MPI
    return status;
}
