#include "SA_Synchronizer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <vector>

#include "MpiJob.h"

namespace {

// Value and rank, the layout of MPI_FLOAT_INT.
struct FloatInt {
    float value;
    int rank;
};

// What a process contributes to the cost gather of ClusterSync.
struct CostFound {
    float cost;
    int found;
};

// Broadcast value of an on-demand synchronisation that ended without a
// winner (only possible if the protocol were misused); -1 is end of chain.
const int kNoWinner = -2;

}  // namespace

SA_Synchronizer::SA_Synchronizer() = default;

SA_Synchronizer::SA_Synchronizer(MPI_Comm comm)
{
    SetCluster(comm);
}

SA_Synchronizer::~SA_Synchronizer() = default;

void SA_Synchronizer::Unbind()
{
    FoundTag = 0;
    reqs.clear();
    costs.clear();
    founds.clear();
    state.clear();
    pending.clear();
    ann_recv.clear();
    notif_sent.clear();
    ann_sent = 0;
    notif_recv = 0;
    cluster = MPI_COMM_NULL;
    owned = false;
    me = 0;
    nproc = 0;
}

void SA_Synchronizer::SetCluster(MPI_Comm comm)
{
    Free();
    int result = MPI_UNEQUAL;
    MPI_Comm_compare(comm, MPI_COMM_SELF, &result);
    if (result == MPI_IDENT || result == MPI_CONGRUENT) {
        cluster = comm;
        owned = false;
        nproc = 1;
        me = 0;
        return;
    }
    MPI_Comm_dup(comm, &cluster);
    owned = true;
    MPI_Comm_size(cluster, &nproc);
    MPI_Comm_rank(cluster, &me);
    if (me == 0) {
        const size_t n = static_cast<size_t>(nproc);
        reqs.assign(n, MPI_REQUEST_NULL);
        costs.assign(n, 0.0f);
        founds.assign(n, 0);
        state.assign(n, NOT_HEARD);
        ann_recv.assign(n, 0);
        notif_sent.assign(n, 0);
        InitReqsCosts();
    }
}

void SA_Synchronizer::Free()
{
    if (owned && cluster != MPI_COMM_NULL) {
        if (MpiJob::Running())
            MPI_Comm_free(&cluster);
    }
    Unbind();
}

void SA_Synchronizer::InitReqsCosts()
{
    if (me != 0)
        return;
    if (costs.empty()) {
        std::cout << "n" << myrank << " in SA_Synchronizer: costs not set up!\n";
        return;
    }
    for (int i = 0; i < nproc; i++) {
        state[static_cast<size_t>(i)] = NOT_HEARD;
        // A request still running belongs to a notification that outlived
        // its synchronisation; it is kept until it completes.
        if (reqs[static_cast<size_t>(i)] != MPI_REQUEST_NULL) {
            pending.push_back(reqs[static_cast<size_t>(i)]);
            reqs[static_cast<size_t>(i)] = MPI_REQUEST_NULL;
        }
    }
}

bool SA_Synchronizer::Better(float a, float b)
{
    return OptType == Opt::MAX ? a > b : a < b;
}

int SA_Synchronizer::GetWinner(EXCHANGE_MODE exch_m)
{
    // state[i] is REPORTED for every rank that found in this
    // synchronisation; the caller guarantees that one did.
    if (exch_m == RANDOM || exch_m == FIRST) {
        for (int i = 0; i < nproc; i++)
            if (state[static_cast<size_t>(i)] == REPORTED)
                return i;
        return kNoWinner;
    }
    int winner = kNoWinner;
    for (int i = nproc - 1; i >= 0; i--) {
        if (state[static_cast<size_t>(i)] != REPORTED)
            continue;
        if (winner == kNoWinner ||
            Better(costs[static_cast<size_t>(i)], costs[static_cast<size_t>(winner)]))
            winner = i;
    }
    return winner;
}

int SA_Synchronizer::GetWinner(EXCHANGE_MODE exch_m, int nfound)
{
    if (nfound <= 0)
        return kNoWinner;
    if (exch_m == FIRST)
        return founds[0];
    if (exch_m == RANDOM)
        return founds[static_cast<size_t>(nfound - 1)];
    int winner = founds[0];
    for (int k = 1; k < nfound; k++) {
        const int rank = founds[static_cast<size_t>(k)];
        if (Better(costs[static_cast<size_t>(rank)], costs[static_cast<size_t>(winner)]))
            winner = rank;
    }
    return winner;
}

void SA_Synchronizer::SendEmpty(int dest)
{
    MPI_Request request;
    MPI_Isend(nullptr, 0, MPI_BYTE, dest, FoundTag, cluster, &request);
    MPI_Request_free(&request);
    if (me == 0)
        notif_sent[static_cast<size_t>(dest)]++;
    else
        ann_sent++;
}

void SA_Synchronizer::ReceiveProbed(const MPI_Status& status)
{
    // Announcements and notifications are empty or one float; a float
    // buffer takes either.
    float value = 0.0f;
    MPI_Recv(&value, 1, MPI_FLOAT, status.MPI_SOURCE, status.MPI_TAG, cluster, MPI_STATUS_IGNORE);
    if (me == 0)
        ann_recv[static_cast<size_t>(status.MPI_SOURCE)]++;
    else
        notif_recv++;
}

void SA_Synchronizer::BadTag(int tag)
{
    std::cout << "n" << myrank << " message received with tag=" << tag
              << " expected FoundTag=" << FoundTag + 1 << ". Status: bad error, exiting!\n";
    MpiJob::Fatal(std::cout, "");
}

bool SA_Synchronizer::TakeStale(const MPI_Status& status)
{
    if (status.MPI_TAG == FoundTag + 1)
        return false;
    if (status.MPI_TAG > FoundTag + 1)
        BadTag(status.MPI_TAG);
    ReceiveProbed(status);
    return true;
}

bool SA_Synchronizer::SlavePollNotification(MPI_Status* status)
{
    // The master's messages to one slave arrive in the order they were
    // sent, so stale notifications (of synchronisations this process has
    // already taken part in through its own announcement) come before a
    // current one.
    return MpiJob::ProbeEach(cluster, 0, MPI_ANY_TAG, status,
                             [this](const MPI_Status& s) { return TakeStale(s); });
}

bool SA_Synchronizer::MasterPollAnnouncement(MPI_Status* status)
{
    // A stale announcement comes from a slave that lost the race of an
    // earlier synchronisation (it took part in that one all the same).
    return MpiJob::ProbeEach(cluster, MPI_ANY_SOURCE, MPI_ANY_TAG, status,
                             [this](const MPI_Status& s) { return TakeStale(s); });
}

void SA_Synchronizer::DrainCurrent()
{
    MPI_Status status;
    MpiJob::ProbeEach(cluster, MPI_ANY_SOURCE, FoundTag, &status, [this](const MPI_Status& s) {
        ReceiveProbed(s);
        return true;
    });
}

void SA_Synchronizer::TakeCrossedNotification()
{
    int flag = 0;
    MPI_Status status;
    MPI_Iprobe(0, FoundTag, cluster, &flag, &status);
    if (flag)
        ReceiveProbed(status);
}

void SA_Synchronizer::TestPending()
{
    size_t kept = 0;
    for (size_t k = 0; k < pending.size(); k++) {
        int done = 0;
        MPI_Test(&pending[k], &done, MPI_STATUS_IGNORE);
        if (!done)
            pending[kept++] = pending[k];
    }
    pending.resize(kept);
}

int SA_Synchronizer::GroupReduce(int found, float cost, EXCHANGE_MODE exch_m)
{
    // Two pairs reduced together with minimum-with-location: the first
    // carries the end-of-chain mark (0 from the process that ends the
    // chain, 1 from all others), the second the choice among the processes
    // that found: their rank for FIRST and RANDOM, their cost for the other
    // modes (negated when maximising, so that the minimum is the best).
    // Processes without a find contribute infinity, which no finder's key
    // reaches, so neither mark can be mistaken for a cost.
    const float infinity = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    FloatInt in[2], out[2];
    in[0].value = exch_m == MESSAGE ? 0.0f : 1.0f;
    in[0].rank = me;
    in[1].rank = me;
    if (!found || exch_m == MESSAGE) {
        in[1].value = infinity;
    } else if (exch_m == RANDOM || exch_m == FIRST) {
        in[1].value = static_cast<float>(me);
    } else {
        float key = OptType == Opt::MAX ? -cost : cost;
        if (std::isnan(key) || key > largest)
            key = largest;
        in[1].value = key;
    }
    MPI_Allreduce(in, out, 2, MPI_FLOAT_INT, MPI_MINLOC, cluster);
    if (out[0].value == 0.0f)
        return -1;
    if (out[1].value == infinity)
        return kNoWinner;
    return out[1].rank;
}

bool SA_Synchronizer::ClusterSyncGroup(int found, float cost, EXCHANGE_MODE exch_m, int* root)
{
    int winner;
    if (nproc <= 1)
        winner = exch_m == MESSAGE ? -1 : (found ? 0 : kNoWinner);
    else
        winner = GroupReduce(found, cost, exch_m);
    return Report(winner, root);
}

bool SA_Synchronizer::Report(int winner, int* root)
{
    if (winner == kNoWinner)
        return false;
    *root = winner;
    return winner >= 0;
}

bool SA_Synchronizer::OnDemandSync(int found, float cost, EXCHANGE_MODE exch_m, int* root,
                                   MiddleStep middle, bool spare_announcer)
{
    if (nproc <= 1)
        return ClusterSyncGroup(found, cost, exch_m, root);
    MPI_Status status;
    int winner;
    if (me != 0) {
        // A slave takes part when the master has opened a synchronisation,
        // or opens one itself by announcing its find.
        const bool notified = SlavePollNotification(&status);
        if (!notified && !found)
            return false;
        FoundTag++;
        if (notified)
            ReceiveProbed(status);
        else
            SendEmpty(0);
        winner = (this->*middle)(found, cost, exch_m, -1);
        // The master may have notified this process before it saw the
        // announcement: that notification belongs to this synchronisation.
        if (!notified)
            TakeCrossedNotification();
    } else {
        const bool announced = MasterPollAnnouncement(&status);
        if (!announced && !found)
            return false;
        FoundTag++;
        int announcer = -1;
        if (announced) {
            ReceiveProbed(status);
            announcer = status.MPI_SOURCE;
        }
        for (int i = 1; i < nproc; i++)
            if (!(spare_announcer && i == announcer))
                SendEmpty(i);
        winner = (this->*middle)(found, cost, exch_m, announcer);
        // Slaves that found at the same time announced with this tag too.
        DrainCurrent();
    }
    return Report(winner, root);
}

int SA_Synchronizer::GatherCosts(int found, float cost, EXCHANGE_MODE exch_m, int)
{
    if (!found)
        cost = OptType == Opt::MAX ? -1e38f : 1e38f;
    CostFound mine = {cost, found ? 1 : 0};
    int winner = kNoWinner;
    if (me != 0) {
        MPI_Gather(&mine, 1, MPI_FLOAT_INT, nullptr, 1, MPI_FLOAT_INT, 0, cluster);
        MPI_Bcast(&winner, 1, MPI_INT, 0, cluster);
        return winner;
    }
    std::vector<CostFound> all(static_cast<size_t>(nproc));
    MPI_Gather(&mine, 1, MPI_FLOAT_INT, all.data(), 1, MPI_FLOAT_INT, 0, cluster);
    for (int i = 0; i < nproc; i++) {
        costs[static_cast<size_t>(i)] = all[static_cast<size_t>(i)].cost;
        state[static_cast<size_t>(i)] = all[static_cast<size_t>(i)].found ? REPORTED : NOT_FOUND;
    }
    winner = exch_m == MESSAGE ? -1 : GetWinner(exch_m);
    MPI_Bcast(&winner, 1, MPI_INT, 0, cluster);
    InitReqsCosts();
    return winner;
}

int SA_Synchronizer::FirstAnnouncer(int, float, EXCHANGE_MODE exch_m, int announcer)
{
    // The first raised hand the master saw, or the master's own find. The
    // winner is already waiting for the broadcast (it was spared the
    // notification); everybody else learnt of the synchronisation from it.
    int winner = kNoWinner;
    if (me == 0)
        winner = exch_m == MESSAGE ? -1 : (announcer >= 0 ? announcer : 0);
    MPI_Bcast(&winner, 1, MPI_INT, 0, cluster);
    return winner;
}

int SA_Synchronizer::ReduceChoice(int found, float cost, EXCHANGE_MODE exch_m, int)
{
    return GroupReduce(found, cost, exch_m);
}

bool SA_Synchronizer::ClusterSync(int found, float cost, EXCHANGE_MODE exch_m, int* root)
{
    return OnDemandSync(found, cost, exch_m, root, &SA_Synchronizer::GatherCosts, false);
}

bool SA_Synchronizer::ClusterSyncFirst(int found, float cost, EXCHANGE_MODE exch_m, int* root)
{
    return OnDemandSync(found, cost, exch_m, root, &SA_Synchronizer::FirstAnnouncer, true);
}

bool SA_Synchronizer::ClusterSyncNext(int found, float cost, EXCHANGE_MODE exch_m, int* root)
{
    if (nproc <= 1)
        return ClusterSyncGroup(found, cost, exch_m, root);
    int winner = kNoWinner;
    const bool synced =
        me != 0 ? SlaveSyncNext(found, cost, winner) : MasterSyncNext(found, cost, exch_m, winner);
    if (!synced)
        return false;
    return Report(winner, root);
}

bool SA_Synchronizer::SlaveSyncNext(int found, float cost, int& winner)
{
    if (found) {
        // Synchronous: returns once the master has taken the cost, which
        // it does only inside the synchronisation of this tag.
        FoundTag++;
        MPI_Ssend(&cost, 1, MPI_FLOAT, 0, FoundTag, cluster);
        ann_sent++;
        MPI_Bcast(&winner, 1, MPI_INT, 0, cluster);
        TakeCrossedNotification();
        return true;
    }
    MPI_Status status;
    if (!SlavePollNotification(&status))
        return false;
    FoundTag++;
    ReceiveProbed(status);
    MPI_Bcast(&winner, 1, MPI_INT, 0, cluster);
    return true;
}

bool SA_Synchronizer::MasterSyncNext(int found, float cost, EXCHANGE_MODE exch_m, int& winner)
{
    TestPending();
    MPI_Status status;
    const bool announced = MasterPollAnnouncement(&status);
    if (!announced && !found)
        return false;
    FoundTag++;
    int nfound = 0, nnotfound = 0;
    if (found) {
        costs[0] = cost;
        founds[static_cast<size_t>(nfound++)] = 0;
    } else {
        nnotfound = 1;
    }
    // Takes every announcement of this synchronisation that is waiting.
    const auto receive_waiting = [&]() {
        MPI_Status st;
        MpiJob::ProbeEach(cluster, MPI_ANY_SOURCE, FoundTag, &st, [&](const MPI_Status& s) {
            float value = 0.0f;
            MPI_Recv(&value, 1, MPI_FLOAT, s.MPI_SOURCE, FoundTag, cluster, MPI_STATUS_IGNORE);
            const size_t src = static_cast<size_t>(s.MPI_SOURCE);
            ann_recv[src]++;
            costs[src] = value;
            state[src] = REPORTED;
            founds[static_cast<size_t>(nfound++)] = s.MPI_SOURCE;
            return true;
        });
    };
    receive_waiting();
    for (int i = 1; i < nproc; i++) {
        receive_waiting();
        const size_t k = static_cast<size_t>(i);
        if (state[k] == NOT_HEARD) {
            MPI_Issend(nullptr, 0, MPI_BYTE, i, FoundTag, cluster, &reqs[k]);
            notif_sent[k]++;
            state[k] = NOTIFIED;
        }
    }
    // A completed notification means the slave received it without a
    // find; a slave that announced instead is counted by its cost.
    while (nfound + nnotfound < nproc) {
        for (int i = 1; i < nproc; i++) {
            const size_t k = static_cast<size_t>(i);
            if (state[k] != NOTIFIED)
                continue;
            int done = 0;
            MPI_Test(&reqs[k], &done, MPI_STATUS_IGNORE);
            if (done) {
                state[k] = NOT_FOUND;
                nnotfound++;
            }
        }
        receive_waiting();
    }
    winner = exch_m == MESSAGE ? -1 : GetWinner(exch_m, nfound);
    MPI_Bcast(&winner, 1, MPI_INT, 0, cluster);
    InitReqsCosts();
    return true;
}

bool SA_Synchronizer::ClusterSyncOld(int found, float cost, EXCHANGE_MODE exch_m, int* root)
{
    return OnDemandSync(found, cost, exch_m, root, &SA_Synchronizer::ReduceChoice, false);
}

bool SA_Synchronizer::MasterSync(bool found)
{
    if (nproc <= 1)
        return found;
    if (me == 0) {
        TestPending();
        if (found) {
            FoundTag++;
            for (int i = 1; i < nproc; i++) {
                MPI_Request request;
                MPI_Issend(nullptr, 0, MPI_BYTE, i, FoundTag, cluster, &request);
                pending.push_back(request);
                notif_sent[static_cast<size_t>(i)]++;
            }
        }
        return found;
    }
    int flag = 0;
    MPI_Status status;
    MPI_Iprobe(0, MPI_ANY_TAG, cluster, &flag, &status);
    if (!flag)
        return false;
    FoundTag++;
    ReceiveProbed(status);
    return true;
}

void SA_Synchronizer::Quiesce()
{
    if (nproc <= 1) {
        FoundTag = 0;
        return;
    }
    // Every message of this object goes between the master and one slave;
    // comparing what each side sent with what the other received tells
    // exactly how many are still in flight, and blocking receives of that
    // many cannot wait for anything that was not sent.
    long mine[2] = {ann_sent, notif_recv};
    std::vector<long> all;
    std::vector<long> missing;
    if (me == 0) {
        all.assign(2 * static_cast<size_t>(nproc), 0);
        missing.assign(static_cast<size_t>(nproc), 0);
    }
    MPI_Gather(mine, 2, MPI_LONG, me == 0 ? all.data() : nullptr, 2, MPI_LONG, 0, cluster);
    if (me == 0) {
        for (int i = 1; i < nproc; i++) {
            const size_t k = static_cast<size_t>(i);
            for (long left = all[2 * k] - ann_recv[k]; left > 0; left--) {
                float value = 0.0f;
                MPI_Recv(&value, 1, MPI_FLOAT, i, MPI_ANY_TAG, cluster, MPI_STATUS_IGNORE);
            }
            missing[k] = notif_sent[k] - all[2 * k + 1];
        }
    }
    long to_receive = 0;
    MPI_Scatter(me == 0 ? missing.data() : nullptr, 1, MPI_LONG, &to_receive, 1, MPI_LONG, 0,
                cluster);
    if (me != 0) {
        for (; to_receive > 0; to_receive--) {
            float value = 0.0f;
            MPI_Recv(&value, 1, MPI_FLOAT, 0, MPI_ANY_TAG, cluster, MPI_STATUS_IGNORE);
        }
    } else {
        InitReqsCosts();
        if (!pending.empty())
            MPI_Waitall(static_cast<int>(pending.size()), pending.data(), MPI_STATUSES_IGNORE);
        pending.clear();
        for (int i = 0; i < nproc; i++) {
            ann_recv[static_cast<size_t>(i)] = 0;
            notif_sent[static_cast<size_t>(i)] = 0;
        }
    }
    ann_sent = 0;
    notif_recv = 0;
    FoundTag = 0;
}

void TestIprobe()
{
    const int rank = MpiJob::Rank(MPI_COMM_WORLD);
    const int size = MpiJob::Size(MPI_COMM_WORLD);
    if (size < 2)
        return;
    if (rank == 0) {
        float value = 2.0f;
        if (MPI_Ssend(&value, 1, MPI_FLOAT, 1, 17, MPI_COMM_WORLD) == MPI_SUCCESS)
            std::cout << "At Master: completed!\n";
    } else if (rank == 1) {
        long probes = 0;
        int flag = 0;
        MPI_Status status;
        while (!flag) {
            MPI_Iprobe(MPI_ANY_SOURCE, 17, MPI_COMM_WORLD, &flag, &status);
            probes++;
        }
        float value = 0.0f;
        const int rc = MPI_Recv(&value, 1, MPI_FLOAT, status.MPI_SOURCE, 17, MPI_COMM_WORLD,
                                MPI_STATUS_IGNORE);
        std::cout << "At Slave : after " << probes << " Iprobs Recv gets " << rc << std::endl;
    }
}
