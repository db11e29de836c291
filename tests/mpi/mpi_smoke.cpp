// The library in an MPI job: every process starts MPI, switches the
// generator to the stream of its rank and draws from it; rank 0 gathers the
// draws and checks each against the stream's start state computed
// independently. Runs as a singleton and under the launcher.
#include <cstdio>
#include <mpi.h>
#include <vector>

#include "SA_SeqEasyScheduler.h"
#include "constants.h"
#include "parrandom.h"
#include "rngs.h"

namespace {

const long long kModulus = 2147483647;

// State of stream `stream` after Randomize(seed): the seed times the jump
// multiplier once per stream, then one step of the generator.
long long ExpectedFirstState(long long seed, int stream)
{
    long long x = seed;
    for (int k = 0; k < stream; ++k) x = x * 22925 % kModulus;
    return x * 48271 % kModulus;
}

}  // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int rank = 0, size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);

    init_rand(42);
    Select_Stream(rank);
    Random();
    long state = 0;
    Get_Seed(&state);

    // A scheduler works in every process: a better cost is always accepted.
    SA_SeqEasyScheduler scheduler;
    scheduler.SetStartT(1.0f);
    scheduler.SetStartE(100.0f);
    const int accepted = scheduler.Accept(99.0f);

    std::vector<long> states(static_cast<size_t>(size));
    std::vector<int> accepts(static_cast<size_t>(size));
    MPI_Gather(&state, 1, MPI_LONG, states.data(), 1, MPI_LONG, 0, MPI_COMM_WORLD);
    MPI_Gather(&accepted, 1, MPI_INT, accepts.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);

    int failed = 0, passed = 0;
    if (rank == 0) {
        for (int r = 0; r < size; ++r) {
            const bool ok = states[static_cast<size_t>(r)] == ExpectedFirstState(42, r) &&
                            accepts[static_cast<size_t>(r)] == 1;
            if (!ok)
                std::printf("rank %d: state %ld, expected %lld, accepted %d\n", r,
                            states[static_cast<size_t>(r)], ExpectedFirstState(42, r),
                            accepts[static_cast<size_t>(r)]);
            ok ? ++passed : ++failed;
        }
        std::printf("processes %d\n%d passed, %d failed\n", size, passed, failed);
    }
    MPI_Bcast(&failed, 1, MPI_INT, 0, MPI_COMM_WORLD);
    MPI_Finalize();
    return failed == 0 ? 0 : 1;
}
