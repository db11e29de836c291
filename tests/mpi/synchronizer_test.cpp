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
// After every chain Quiesce must leave no message behind.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mpi.h>
#include <string>
#include <vector>

#include "SA_Synchronizer.h"
#include "constants.h"
#include "parrandom.h"
#include "rngs.h"

namespace {

int world_rank = 0;
int world_size = 1;
int failures = 0;
int checks = 0;

void Check(bool ok, const std::string& what)
{
    checks++;
    if (!ok) {
        failures++;
        std::printf("FAIL rank %d: %s\n", world_rank, what.c_str());
        std::fflush(stdout);
    }
}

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
               int trials, const std::string& label)
{
    SA_Synchronizer sync(comm);
    int me = 0, size = 1;
    MPI_Comm_rank(comm, &me);
    MPI_Comm_size(comm, &size);
    Check(sync.GetSize() == size && sync.GetRank() == me, label + ": size and rank");
    if (world_rank == 0 && std::getenv("SYNC_TEST_PROGRESS") != nullptr) {
        std::printf("%.3f %s\n", MPI_Wtime(), label.c_str());
        std::fflush(stdout);
    }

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
        Check(sync.GetFoundTag() == 0, label + ": FoundTag back at 0 after Quiesce");
        Check(NothingWaiting(sync.GetComm()), label + ": no message left after Quiesce");
    }
    Check(order_ok, label + ": every process got the same winner and the end of every chain");
    Check(found_ok, label + ": the winner had found");
    Check(choice_ok, label + ": the winner is the one the choice asks for");
    long wins_lo = wins, wins_hi = wins;
    MPI_Allreduce(MPI_IN_PLACE, &wins_lo, 1, MPI_LONG, MPI_MIN, comm);
    MPI_Allreduce(MPI_IN_PLACE, &wins_hi, 1, MPI_LONG, MPI_MAX, comm);
    Check(wins_lo == wins_hi, label + ": same number of synchronisations everywhere");
    unsigned long hash_lo = hash, hash_hi = hash;
    MPI_Allreduce(MPI_IN_PLACE, &hash_lo, 1, MPI_UNSIGNED_LONG, MPI_MIN, comm);
    MPI_Allreduce(MPI_IN_PLACE, &hash_hi, 1, MPI_UNSIGNED_LONG, MPI_MAX, comm);
    Check(hash_lo == hash_hi, label + ": same sequence of winners everywhere");
    // With frequent finds a chain without any synchronisation is all but
    // impossible (rare finds may well give none in a short chain).
    if (p_find > 0.5 && size > 1)
        Check(wins > 0, label + ": some synchronisations took place");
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

void FixedCases(MPI_Comm comm)
{
    int me = 0, size = 1;
    MPI_Comm_rank(comm, &me);
    MPI_Comm_size(comm, &size);
    if (size == 4) {
        SA_Synchronizer sync(comm);
        // Ranks 2 and 3 found: the lowest of them wins.
        int root = OneSync(sync, P_SYNC, me >= 2, 1.0f, FIRST);
        Check(root == 2, "Sync FIRST, ranks 2 and 3 found: winner 2");
        // Costs 5, none, 3, 3 (minimising): the best, ties to the higher rank.
        const float costs[4] = {5.0f, 0.0f, 3.0f, 3.0f};
        root = OneSync(sync, P_SYNC, me != 1, costs[me], BEST);
        Check(root == 3, "Sync BEST, costs 5, -, 3, 3: winner 3");
        root = OneSync(sync, P_NEXT, me != 1, costs[me], BEST);
        Check(root == 0 || root == 2 || root == 3, "Next BEST: a finder wins");
        // Only rank 2 found: every protocol makes it the winner.
        for (int p = P_GROUP; p <= P_OLD; p++) {
            root = OneSync(sync, static_cast<Protocol>(p), me == 2, 7.0f, FIRST);
            Check(root == 2, std::string(kProtocolNames[p]) + ", only rank 2 found: winner 2");
        }
        sync.Quiesce();
        Check(NothingWaiting(sync.GetComm()), "fixed cases of four: nothing left");
        sync.Free();
    }
    if (size == 2) {
        SA_Synchronizer sync(comm);
        // Costs 7 and 4, both found: the 4 wins, and under MAX the 7.
        const float costs[2] = {7.0f, 4.0f};
        int root = OneSync(sync, P_GROUP, 1, costs[me], BEST);
        Check(root == 1, "Group BEST, costs 7 and 4: winner 1");
        OptType = Opt::MAX;
        root = OneSync(sync, P_GROUP, 1, costs[me], BEST);
        Check(root == 0, "Group BEST maximising, costs 7 and 4: winner 0");
        root = OneSync(sync, P_SYNC, 1, costs[me], BEST);
        Check(root == 0, "Sync BEST maximising, costs 7 and 4: winner 0");
        // Negative costs are costs like any other.
        const float negative[2] = {-1.0f, -3.0f};
        root = OneSync(sync, P_GROUP, 1, negative[me], BEST);
        Check(root == 0, "Group BEST maximising, costs -1 and -3: winner 0");
        root = OneSync(sync, P_NEXT, 1, negative[me], BEST);
        Check(root == 0, "Next BEST maximising, costs -1 and -3: winner 0");
        OptType = Opt::MIN;
        root = OneSync(sync, P_GROUP, 1, negative[me], BEST);
        Check(root == 1, "Group BEST, costs -1 and -3: winner 1");
        root = OneSync(sync, P_OLD, 1, negative[me], BEST);
        Check(root == 1, "Old BEST, costs -1 and -3: winner 1");
        // BOLTZMANN in the group protocol is the best choice.
        root = OneSync(sync, P_GROUP, 1, costs[me], BOLTZMANN);
        Check(root == 1, "Group BOLTZMANN, costs 7 and 4: winner 1");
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
            Check(!won && root == -1, std::string(kProtocolNames[p]) + ": end of chain gives -1");
        }
        sync.Quiesce();
        Check(NothingWaiting(sync.GetComm()), "end of chain: nothing left");
        sync.Free();
    }
}

void MasterSignals(MPI_Comm comm, const std::string& label)
{
    SA_Synchronizer sync(comm);
    int me = 0;
    MPI_Comm_rank(comm, &me);
    for (int round = 0; round < 5; round++) {
        if (me == 0) {
            Check(!sync.MasterSync(false), label + ": MasterSync(false) at the master");
            Check(sync.MasterSync(true), label + ": MasterSync(true) at the master");
        } else {
            while (!sync.MasterSync(false)) {
            }
            // The signal is taken once: the next call sees nothing.
            Check(!sync.MasterSync(false), label + ": one signal, one true");
        }
        sync.Quiesce();
        Check(NothingWaiting(sync.GetComm()), label + ": no signal left");
    }
    sync.Free();
}

void SingleProcess()
{
    SA_Synchronizer sync(MPI_COMM_SELF);
    Check(sync.GetSize() == 1 && sync.GetRank() == 0, "self: one process, rank 0");
    Check(sync.GetComm() == MPI_COMM_SELF, "self: the communicator is used as it is");
    Check(sync.MasterSync(true), "self: MasterSync(true)");
    Check(!sync.MasterSync(false), "self: MasterSync(false)");
    for (int p = P_GROUP; p <= P_OLD; p++) {
        int root = 7;
        Check(Call(sync, static_cast<Protocol>(p), 1, 3.0f, BEST, &root) && root == 0,
              std::string(kProtocolNames[p]) + " alone: own find wins");
        root = 7;
        Check(!Call(sync, static_cast<Protocol>(p), 0, 3.0f, BEST, &root) && root == 7,
              std::string(kProtocolNames[p]) + " alone: nothing found, root untouched");
        Check(!Call(sync, static_cast<Protocol>(p), 1, 3.0f, MESSAGE, &root) && root == -1,
              std::string(kProtocolNames[p]) + " alone: end of chain");
    }
    sync.Quiesce();
    sync.Free();
}

}  // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    MPI_Comm_rank(MPI_COMM_WORLD, &world_rank);
    MPI_Comm_size(MPI_COMM_WORLD, &world_size);
    myrank = world_rank;
    init_rand(4711);
    Select_Stream(world_rank);

    SingleProcess();
    FixedCases(MPI_COMM_WORLD);
    if (world_size >= 4) {
        MPI_Comm four;
        MPI_Comm_split(MPI_COMM_WORLD, world_rank / 4, world_rank, &four);
        int n4 = 0;
        MPI_Comm_size(four, &n4);
        // The fixed cases need a whole cluster of four; every world rank
        // takes part in the split, the short last cluster in nothing more.
        if (n4 == 4)
            FixedCases(four);
        MPI_Comm_free(&four);
    }

    // Clusters of several sizes at once, as in the solver's hierarchy: the
    // world, blocks of four, pairs.
    std::vector<MPI_Comm> comms;
    std::vector<std::string> names;
    comms.push_back(MPI_COMM_WORLD);
    names.push_back("world");
    // Pairs only below eight processes: the job of two covers them whole.
    for (int block : {4, 2}) {
        if (world_size <= block || (block == 2 && world_size >= 8))
            continue;
        MPI_Comm c;
        MPI_Comm_split(MPI_COMM_WORLD, world_rank / block, world_rank, &c);
        comms.push_back(c);
        names.push_back("block of " + std::to_string(block));
    }

    const double p_finds[] = {0.05, 0.6};
    for (size_t c = 0; c < comms.size(); c++) {
        MasterSignals(comms[c], names[c] + " MasterSync");
        for (int p = P_GROUP; p <= P_OLD; p++) {
            for (int m = RANDOM; m <= BOLTZMANN; m++) {
                for (int dir = Opt::MIN; dir <= Opt::MAX; dir++) {
                    // The direction matters only where costs are compared.
                    if (dir == Opt::MAX && m != BEST && m != BOLTZMANN)
                        continue;
                    OptType = dir;
                    for (double p_find : p_finds) {
                        const std::string label = names[c] + " " + kProtocolNames[p] + " " +
                                                  kModeNames[m] + (dir ? " MAX" : " MIN") +
                                                  " p=" + std::to_string(p_find);
                        // Every synchronisation and the checks after it are
                        // collectives, which are slow in an oversubscribed job
                        // (and the group protocol meets in one after every
                        // trial): frequent finds get shorter chains.
                        const int trials = p == P_GROUP ? 20 : (p_find > 0.5 ? 30 : 100);
                        RunChains(comms[c], static_cast<Protocol>(p),
                                  static_cast<EXCHANGE_MODE>(m), p_find, 2, trials, label);
                    }
                }
            }
        }
        OptType = Opt::MIN;
    }
    for (size_t c = 1; c < comms.size(); c++)
        MPI_Comm_free(&comms[c]);

    int total_failures = 0, total_checks = 0;
    MPI_Reduce(&failures, &total_failures, 1, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
    MPI_Reduce(&checks, &total_checks, 1, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
    if (world_rank == 0)
        std::printf("processes %d\n%d checks, %d failed\n", world_size, total_checks,
                    total_failures);
    MPI_Bcast(&total_failures, 1, MPI_INT, 0, MPI_COMM_WORLD);
    MPI_Finalize();
    return total_failures == 0 ? 0 : 1;
}
