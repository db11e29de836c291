// The library in an MPI job: every process starts MPI, switches the
// generator to the stream of its rank and draws from it; rank 0 gathers the
// draws and checks each against the stream's start state computed
// independently. Runs as a singleton and under the launcher.
#include <gtest/gtest.h>

#include <mpi.h>
#include <vector>

#include "SA_SeqEasyScheduler.h"
#include "gtest_mpi.h"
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

TEST(MpiSmoke, EveryProcessDrawsFromTheStreamOfItsRankAndAccepts)
{
    const int rank = mpi_test::Rank();
    const int size = mpi_test::Size();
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
    if (rank != 0) return;
    for (int r = 0; r < size; ++r) {
        EXPECT_EQ(states[static_cast<size_t>(r)], ExpectedFirstState(42, r)) << "rank " << r;
        EXPECT_EQ(accepts[static_cast<size_t>(r)], 1) << "rank " << r;
    }
}

}  // namespace
