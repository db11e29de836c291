// Cost of one call of the cluster synchronizer when nothing was found (the
// common case at low temperatures), for every protocol, in the MPI job it
// is started in. Every process calls the protocol `calls` times with
// nothing found; the master then ends the chain. Prints the mean time per
// call over all processes and the slowest process's mean, in microseconds.
#include <cstdio>
#include <cstdlib>
#include <mpi.h>
#include <string>

#include "SA_Synchronizer.h"
#include "constants.h"

namespace {

enum Protocol { P_GROUP, P_SYNC, P_FIRST, P_NEXT, P_OLD };
const char* const kNames[] = {"Group", "Sync", "First", "Next", "Old"};

bool Call(SA_Synchronizer& s, int p, int found, EXCHANGE_MODE m, int* root)
{
    switch (p) {
    case P_GROUP: return s.ClusterSyncGroup(found, 1.0f, m, root);
    case P_SYNC: return s.ClusterSync(found, 1.0f, m, root);
    case P_FIRST: return s.ClusterSyncFirst(found, 1.0f, m, root);
    case P_NEXT: return s.ClusterSyncNext(found, 1.0f, m, root);
    default: return s.ClusterSyncOld(found, 1.0f, m, root);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    myrank = rank;
    const long calls = argc > 1 ? std::atol(argv[1]) : 200000;
    SA_Synchronizer sync(MPI_COMM_WORLD);
    for (int p = P_GROUP; p <= P_OLD; p++) {
        MPI_Barrier(MPI_COMM_WORLD);
        const double start = MPI_Wtime();
        long made = 0;
        int root = 0;
        if (rank == 0) {
            for (; made < calls; made++) Call(sync, p, 0, FIRST, &root);
        } else {
            // Slaves go on until the end of the chain reaches them.
            for (;;) {
                root = 0;
                const bool won = Call(sync, p, 0, FIRST, &root);
                if (!won && root < 0) break;
                made++;
            }
        }
        const double elapsed = MPI_Wtime() - start;
        if (rank == 0) Call(sync, p, 1, MESSAGE, &root);
        sync.Quiesce();
        double per_call = made > 0 ? elapsed / static_cast<double>(made) * 1e6 : 0.0;
        double sum = 0.0, worst = 0.0;
        MPI_Reduce(&per_call, &sum, 1, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
        MPI_Reduce(&per_call, &worst, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
        if (rank == 0) {
            std::printf("| sync_bench     | P=%-6d | %-40s | %12.4f | %-12s |\n", size,
                        (std::string(kNames[p]) + " call without a find, mean").c_str(),
                        sum / size, "us");
            std::printf("| sync_bench     | P=%-6d | %-40s | %12.4f | %-12s |\n", size,
                        (std::string(kNames[p]) + " call without a find, slowest").c_str(), worst,
                        "us");
        }
    }
    sync.Free();
    MPI_Finalize();
    return 0;
}
