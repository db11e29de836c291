// SA_Synchronizer in an MPI job: every protocol with every winner choice,
// over the world, over clusters of two and of four, and over a single
// process, in both optimisation directions.
//
// The chains below have the shape of the clustered annealing loop: the
// master makes a fixed number of trials and then ends the chain with the
// end-of-chain message; the others keep trying until that message reaches
// them. After every synchronisation with a winner all processes check,
// with collectives of their own, that they agree on the winner, that the
// winner had found, and that it is the one the winner choice asks for.
// After every chain Quiesce must leave no message behind. The tables of
// clusters depend on the size of the job.
#include <gtest/gtest.h>

#include <cmath>
#include <mpi.h>
#include <string>
#include <vector>

#include "SA_Synchronizer.h"
#include "constants.h"
#include "gtest_mpi.h"
#include "parrandom.h"
#include "rngs.h"

namespace {

// Every process draws its finds and costs from a stream of its own.
class Streams : public testing::Environment {
public:
    void SetUp() override
    {
        myrank = mpi_test::Rank();
        init_rand(4711);
        Select_Stream(myrank);
    }
};
testing::Environment* const kStreams = testing::AddGlobalTestEnvironment(new Streams);

enum Protocol { P_GROUP, P_SYNC, P_FIRST, P_NEXT, P_OLD };
const char* const kProtocolNames[] = {"Group", "Sync", "First", "Next", "Old"};
const char* const kModeNames[] = {"RANDOM", "FIRST", "BEST", "BOLTZMANN", "MESSAGE"};

bool Call(SA_Synchronizer& s, Protocol p, int found, float cost, EXCHANGE_MODE m, int* root)
{
    switch (p) {
    case P_GROUP: return s.ClusterSyncGroup(found, cost, m, root);
    case P_SYNC: return s.ClusterSync(found, cost, m, root);
    case P_FIRST: return s.ClusterSyncFirst(found, cost, m, root);
    case P_NEXT: return s.ClusterSyncNext(found, cost, m, root);
    case P_OLD: return s.ClusterSyncOld(found, cost, m, root);
    }
    return false;
}

struct FloatInt {
    float value;
    int rank;
};

// True when nothing at all is waiting on comm (after Quiesce and a barrier
// every message sent has been received, so none can be in flight).
bool NothingWaiting(MPI_Comm comm)
{
    MPI_Barrier(comm);
    int flag = 0;
    MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, comm, &flag, MPI_STATUS_IGNORE);
    int any = 0;
    MPI_Allreduce(&flag, &any, 1, MPI_INT, MPI_LOR, comm);
    return any == 0;
}

// Runs `chains` chains of `trials` master trials over comm with the given
// protocol and winner choice; a process finds with probability `p_find`.
void RunChains(MPI_Comm comm, Protocol protocol, EXCHANGE_MODE mode, double p_find, int chains,
               int trials)
{
    SA_Synchronizer sync(comm);
    const int me = mpi_test::Rank(comm);
    const int size = mpi_test::Size(comm);
    EXPECT_EQ(sync.GetSize(), size);
    EXPECT_EQ(sync.GetRank(), me);

    long wins = 0;
    unsigned long hash = 1469598103934665603ul;
    bool order_ok = true, found_ok = true, choice_ok = true;
    for (int chain = 0; chain < chains; chain++) {
        bool end = false;
        int t = 0;
        while (!end) {
            const bool master_ends = me == 0 && t >= trials;
            const int found = master_ends ? 1 : (rand_double() < p_find ? 1 : 0);
            // Distinct costs, so that the best is unique.
            const float cost = static_cast<float>(rand_int(1000) * size + me) * 0.5f;
            int root = 12345;
            const bool won =
                Call(sync, protocol, found, cost, master_ends ? MESSAGE : mode, &root);
            t++;
            if (!won) {
                if (root == -1)
                    end = true;
                else if (root != 12345)
                    order_ok = false;  // no winner, yet root changed
                if (master_ends && root != -1)
                    order_ok = false;
                continue;
            }
            wins++;
            // Everybody learns the winner's find and cost from the winner.
            float record[2] = {static_cast<float>(found), cost};
            MPI_Bcast(record, 2, MPI_FLOAT, root, comm);
            if (record[0] != 1.0f)
                found_ok = false;
            hash = (hash ^ static_cast<unsigned long>(root * 1000003 + static_cast<long>(record[1]))) *
                   1099511628211ul;
            // Agreement on the winner.
            int lo = root, hi = root;
            MPI_Allreduce(MPI_IN_PLACE, &lo, 1, MPI_INT, MPI_MIN, comm);
            MPI_Allreduce(MPI_IN_PLACE, &hi, 1, MPI_INT, MPI_MAX, comm);
            if (lo != hi)
                order_ok = false;
            // The choice asked for, among those that found in this call.
            // Every protocol but the first-come one sees every find of
            // the synchronisation; the first-come one takes any finder.
            const bool costed = mode == BEST || mode == BOLTZMANN;
            FloatInt mine;
            mine.rank = me;
            if (!found)
                mine.value = INFINITY;
            else if (costed)
                mine.value = OptType == Opt::MAX ? -cost : cost;
            else
                mine.value = static_cast<float>(me);
            FloatInt best;
            MPI_Allreduce(&mine, &best, 1, MPI_FLOAT_INT, MPI_MINLOC, comm);
            if (protocol != P_FIRST) {
                if (costed && best.rank != root)
                    choice_ok = false;
                if (!costed && protocol != P_NEXT && best.rank != root)
                    choice_ok = false;  // the lowest finder
            }
        }
        sync.Quiesce();
        EXPECT_EQ(sync.GetFoundTag(), 0) << "FoundTag back at 0 after Quiesce, chain " << chain;
        EXPECT_TRUE(NothingWaiting(sync.GetComm())) << "no message left after Quiesce, chain " << chain;
    }
    EXPECT_TRUE(order_ok) << "every process got the same winner and the end of every chain";
    EXPECT_TRUE(found_ok) << "the winner had found";
    EXPECT_TRUE(choice_ok) << "the winner is the one the choice asks for";
    long wins_lo = wins, wins_hi = wins;
    MPI_Allreduce(MPI_IN_PLACE, &wins_lo, 1, MPI_LONG, MPI_MIN, comm);
    MPI_Allreduce(MPI_IN_PLACE, &wins_hi, 1, MPI_LONG, MPI_MAX, comm);
    EXPECT_EQ(wins_lo, wins_hi) << "same number of synchronisations everywhere";
    unsigned long hash_lo = hash, hash_hi = hash;
    MPI_Allreduce(MPI_IN_PLACE, &hash_lo, 1, MPI_UNSIGNED_LONG, MPI_MIN, comm);
    MPI_Allreduce(MPI_IN_PLACE, &hash_hi, 1, MPI_UNSIGNED_LONG, MPI_MAX, comm);
    EXPECT_EQ(hash_lo, hash_hi) << "same sequence of winners everywhere";
    // With frequent finds a chain without any synchronisation is all but
    // impossible (rare finds may well give none in a short chain).
    if (p_find > 0.5 && size > 1) {
        EXPECT_GT(wins, 0) << "some synchronisations took place";
    }
    sync.Free();
}

// One synchronisation with fixed finds: finders call once, the others keep
// calling with nothing found until the synchronisation has reached them.
int OneSync(SA_Synchronizer& sync, Protocol protocol, int found, float cost, EXCHANGE_MODE mode)
{
    int root = 12345;
    bool done = false;
    bool first = true;
    while (!done) {
        const bool won = Call(sync, protocol, first ? found : 0, cost, mode, &root);
        done = won || root == -1;
        first = false;
    }
    return root;
}

void RunFixedCases(MPI_Comm comm)
{
    const int me = mpi_test::Rank(comm);
    const int size = mpi_test::Size(comm);
    if (size == 4) {
        SA_Synchronizer sync(comm);
        // Ranks 2 and 3 found: the lowest of them wins.
        int root = OneSync(sync, P_SYNC, me >= 2, 1.0f, FIRST);
        EXPECT_EQ(root, 2) << "Sync FIRST, ranks 2 and 3 found";
        // Costs 5, none, 3, 3 (minimising): the best, ties to the higher rank.
        const float costs[4] = {5.0f, 0.0f, 3.0f, 3.0f};
        root = OneSync(sync, P_SYNC, me != 1, costs[me], BEST);
        EXPECT_EQ(root, 3) << "Sync BEST, costs 5, -, 3, 3";
        root = OneSync(sync, P_NEXT, me != 1, costs[me], BEST);
        EXPECT_TRUE(root == 0 || root == 2 || root == 3) << "Next BEST: a finder wins, not " << root;
        // Only rank 2 found: every protocol makes it the winner.
        for (int p = P_GROUP; p <= P_OLD; p++) {
            root = OneSync(sync, static_cast<Protocol>(p), me == 2, 7.0f, FIRST);
            EXPECT_EQ(root, 2) << kProtocolNames[p] << ", only rank 2 found";
        }
        sync.Quiesce();
        EXPECT_TRUE(NothingWaiting(sync.GetComm())) << "fixed cases of four: nothing left";
        sync.Free();
    }
    if (size == 2) {
        SA_Synchronizer sync(comm);
        // Costs 7 and 4, both found: the 4 wins, and under MAX the 7.
        const float costs[2] = {7.0f, 4.0f};
        int root = OneSync(sync, P_GROUP, 1, costs[me], BEST);
        EXPECT_EQ(root, 1) << "Group BEST, costs 7 and 4";
        OptType = Opt::MAX;
        root = OneSync(sync, P_GROUP, 1, costs[me], BEST);
        EXPECT_EQ(root, 0) << "Group BEST maximising, costs 7 and 4";
        root = OneSync(sync, P_SYNC, 1, costs[me], BEST);
        EXPECT_EQ(root, 0) << "Sync BEST maximising, costs 7 and 4";
        // Negative costs are costs like any other.
        const float negative[2] = {-1.0f, -3.0f};
        root = OneSync(sync, P_GROUP, 1, negative[me], BEST);
        EXPECT_EQ(root, 0) << "Group BEST maximising, costs -1 and -3";
        root = OneSync(sync, P_NEXT, 1, negative[me], BEST);
        EXPECT_EQ(root, 0) << "Next BEST maximising, costs -1 and -3";
        OptType = Opt::MIN;
        root = OneSync(sync, P_GROUP, 1, negative[me], BEST);
        EXPECT_EQ(root, 1) << "Group BEST, costs -1 and -3";
        root = OneSync(sync, P_OLD, 1, negative[me], BEST);
        EXPECT_EQ(root, 1) << "Old BEST, costs -1 and -3";
        // BOLTZMANN in the group protocol is the best choice.
        root = OneSync(sync, P_GROUP, 1, costs[me], BOLTZMANN);
        EXPECT_EQ(root, 1) << "Group BOLTZMANN, costs 7 and 4";
        sync.Quiesce();
        sync.Free();
    }
    // The end-of-chain message in every variant: false and root -1 everywhere.
    {
        SA_Synchronizer sync(comm);
        for (int p = P_GROUP; p <= P_OLD; p++) {
            int root = 12345;
            bool won = false;
            if (me == 0) {
                won = Call(sync, static_cast<Protocol>(p), 1, 1.0f, MESSAGE, &root);
            } else {
                while (root == 12345 && !won)
                    won = Call(sync, static_cast<Protocol>(p), 0, 1.0f, FIRST, &root);
            }
            EXPECT_FALSE(won) << kProtocolNames[p] << ": end of chain";
            EXPECT_EQ(root, -1) << kProtocolNames[p] << ": end of chain";
        }
        sync.Quiesce();
        EXPECT_TRUE(NothingWaiting(sync.GetComm())) << "end of chain: nothing left";
        sync.Free();
    }
}

void RunMasterSignals(MPI_Comm comm)
{
    SA_Synchronizer sync(comm);
    const int me = mpi_test::Rank(comm);
    for (int round = 0; round < 5; round++) {
        if (me == 0) {
            EXPECT_FALSE(sync.MasterSync(false)) << "MasterSync(false) at the master";
            EXPECT_TRUE(sync.MasterSync(true)) << "MasterSync(true) at the master";
        } else {
            while (!sync.MasterSync(false)) {
            }
            // The signal is taken once: the next call sees nothing.
            EXPECT_FALSE(sync.MasterSync(false)) << "one signal, one true";
        }
        sync.Quiesce();
        EXPECT_TRUE(NothingWaiting(sync.GetComm())) << "no signal left, round " << round;
    }
    sync.Free();
}

TEST(Synchronizer, AloneInTheSelfCommunicator)
{
    SA_Synchronizer sync(MPI_COMM_SELF);
    EXPECT_EQ(sync.GetSize(), 1);
    EXPECT_EQ(sync.GetRank(), 0);
    EXPECT_TRUE(sync.GetComm() == MPI_COMM_SELF) << "the communicator is used as it is";
    EXPECT_TRUE(sync.MasterSync(true));
    EXPECT_FALSE(sync.MasterSync(false));
    for (int p = P_GROUP; p <= P_OLD; p++) {
        int root = 7;
        EXPECT_TRUE(Call(sync, static_cast<Protocol>(p), 1, 3.0f, BEST, &root))
            << kProtocolNames[p] << " alone: own find wins";
        EXPECT_EQ(root, 0) << kProtocolNames[p] << " alone: own find wins";
        root = 7;
        EXPECT_FALSE(Call(sync, static_cast<Protocol>(p), 0, 3.0f, BEST, &root))
            << kProtocolNames[p] << " alone: nothing found";
        EXPECT_EQ(root, 7) << kProtocolNames[p] << " alone: nothing found, root untouched";
        EXPECT_FALSE(Call(sync, static_cast<Protocol>(p), 1, 3.0f, MESSAGE, &root))
            << kProtocolNames[p] << " alone: end of chain";
        EXPECT_EQ(root, -1) << kProtocolNames[p] << " alone: end of chain";
    }
    sync.Quiesce();
    sync.Free();
}

// The clusters of a test: the world (block 0) or the world split into
// blocks of consecutive ranks, as in the solver's hierarchy.
struct Scope {
    const char* name;
    int block;
};

// A communicator of the scope for the process, freed at the end.
class ScopeComm {
public:
    explicit ScopeComm(const Scope& scope)
    {
        if (scope.block == 0) return;
        MPI_Comm_split(MPI_COMM_WORLD, mpi_test::Rank() / scope.block, mpi_test::Rank(), &comm);
    }
    ~ScopeComm()
    {
        if (comm != MPI_COMM_WORLD) MPI_Comm_free(&comm);
    }
    ScopeComm(const ScopeComm&) = delete;
    ScopeComm& operator=(const ScopeComm&) = delete;
    MPI_Comm comm = MPI_COMM_WORLD;
};

std::string ScopeName(const testing::TestParamInfo<Scope>& info) { return info.param.name; }

// The fixed cases over the world and, in a job of four and more, over
// blocks of four; of these only whole blocks take part (every world rank
// takes part in the split, the short last block in nothing more).
std::vector<Scope> FixedScopes()
{
    std::vector<Scope> scopes{{"world", 0}};
    if (mpi_test::Size() >= 4) scopes.push_back({"blocks_of_four", 4});
    return scopes;
}

class FixedCases : public testing::TestWithParam<Scope> {};

TEST_P(FixedCases, WinnersOfPrescribedFinds)
{
    ScopeComm scope(GetParam());
    if (GetParam().block == 0 || mpi_test::Size(scope.comm) == GetParam().block)
        RunFixedCases(scope.comm);
}

INSTANTIATE_TEST_SUITE_P(Synchronizer, FixedCases, testing::ValuesIn(FixedScopes()), ScopeName);

// The clusters of the chains: the world, blocks of four below the world,
// pairs below the world and only below eight processes (the job of two
// covers them whole).
std::vector<Scope> ChainScopes()
{
    const int size = mpi_test::Size();
    std::vector<Scope> scopes{{"world", 0}};
    if (size > 4) scopes.push_back({"blocks_of_four", 4});
    if (size > 2 && size < 8) scopes.push_back({"pairs", 2});
    return scopes;
}

class MasterSignals : public testing::TestWithParam<Scope> {};

TEST_P(MasterSignals, EachSignalReachesEverySlaveOnce)
{
    ScopeComm scope(GetParam());
    RunMasterSignals(scope.comm);
}

INSTANTIATE_TEST_SUITE_P(Synchronizer, MasterSignals, testing::ValuesIn(ChainScopes()), ScopeName);

struct ChainCase {
    Scope scope;
    Protocol protocol;
    EXCHANGE_MODE mode;
    int direction;
    double p_find;
};

// Every protocol, winner choice and find probability over every scope; the
// direction matters only where costs are compared.
std::vector<ChainCase> ChainCases()
{
    std::vector<ChainCase> cases;
    for (const Scope& scope : ChainScopes())
        for (int p = P_GROUP; p <= P_OLD; p++)
            for (int m = RANDOM; m <= BOLTZMANN; m++)
                for (int dir = Opt::MIN; dir <= Opt::MAX; dir++) {
                    if (dir == Opt::MAX && m != BEST && m != BOLTZMANN) continue;
                    for (double p_find : {0.05, 0.6})
                        cases.push_back({scope, static_cast<Protocol>(p), static_cast<EXCHANGE_MODE>(m),
                                         dir, p_find});
                }
    return cases;
}

std::string ChainName(const testing::TestParamInfo<ChainCase>& info)
{
    const ChainCase& c = info.param;
    return std::string(c.scope.name) + "_" + kProtocolNames[c.protocol] + "_" + kModeNames[c.mode] +
           (c.direction == Opt::MAX ? "_MAX" : "_MIN") + (c.p_find > 0.5 ? "_frequent" : "_rare");
}

class Chains : public testing::TestWithParam<ChainCase> {
protected:
    void TearDown() override { OptType = Opt::MIN; }
};

TEST_P(Chains, AgreeOnTheChosenWinnerAndLeaveNothingBehind)
{
    const ChainCase& c = GetParam();
    ScopeComm scope(c.scope);
    OptType = c.direction;
    // Every synchronisation and the checks after it are collectives, which
    // are slow in an oversubscribed job (and the group protocol meets in
    // one after every trial): frequent finds get shorter chains.
    const int trials = c.protocol == P_GROUP ? 20 : (c.p_find > 0.5 ? 30 : 100);
    RunChains(scope.comm, c.protocol, c.mode, c.p_find, 2, trials);
}

INSTANTIATE_TEST_SUITE_P(Synchronizer, Chains, testing::ValuesIn(ChainCases()), ChainName);

}  // namespace
