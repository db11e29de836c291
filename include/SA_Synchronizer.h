// Agreement of the processes of one communicator on at most one winner after
// every trial of a clustered annealing run.
//
// A process that has found an accepted move raises its hand with a small
// message to rank 0 of the communicator (the master); the master, when it
// sees a raised hand or has found something itself, opens a
// synchronisation, notifies the others, chooses the winner and broadcasts
// it. A process that has found nothing and sees no notification returns
// after one probe. The synchronisation counter FoundTag is the tag of the
// messages of one synchronisation; a message with an older tag belongs to a
// synchronisation that is already over (it lost a race) and is discarded.
//
// The group variant (ClusterSyncGroup) is fully collective instead: every
// process takes part in a reduction after every trial.
//
// Every process of the communicator calls the same operation after each of
// its trials. When a phase of synchronisations is over (the end of a
// subchain), all processes call Quiesce, which receives every message still
// in flight and completes every pending request, so that nothing is left
// over when the communicator is abandoned or the job ends.
#ifndef QUENCHEL_SA_SYNCHRONIZER_H
#define QUENCHEL_SA_SYNCHRONIZER_H

#include <mpi.h>
#include <vector>

#include "constants.h"

class SA_Synchronizer {
public:
    // Binds no communicator.
    SA_Synchronizer();
    // Binds comm (collective over comm).
    explicit SA_Synchronizer(MPI_Comm comm);
    // Releases memory only; makes no MPI call (safe after MPI_Finalize).
    ~SA_Synchronizer();
    SA_Synchronizer(const SA_Synchronizer&) = delete;
    SA_Synchronizer& operator=(const SA_Synchronizer&) = delete;

    // Binds the object to comm: a private duplicate of it, or comm itself
    // when it holds this process alone. FoundTag starts at 0. Collective
    // over comm.
    void SetCluster(MPI_Comm comm);
    // Frees the private duplicate (collective over it); the object is
    // unbound afterwards. Call Quiesce first.
    void Free();

    // The five synchronisations: true when there is a winner, whose rank in
    // the communicator is stored in *root. An end-of-chain message (exch_m
    // MESSAGE, passed by the master alone) returns false with *root = -1.
    // Without a synchronisation, or when nobody found, *root is untouched.
    //
    // Fully collective after every trial; winner by exch_m (BOLTZMANN is
    // taken as BEST), in the optimisation direction.
    bool ClusterSyncGroup(int found, float cost, EXCHANGE_MODE exch_m, int* root);
    // On demand; the costs of all processes gathered at the master.
    bool ClusterSync(int found, float cost, EXCHANGE_MODE exch_m, int* root);
    // On demand; the first raised hand the master sees wins; cost unused.
    bool ClusterSyncFirst(int found, float cost, EXCHANGE_MODE exch_m, int* root);
    // On demand; the costs travel with the raised hands; winner among the
    // announcers in their order of arrival. Reached by no configuration: kept as an entry point of the interface
    // (an older protocol, tested directly).
    bool ClusterSyncNext(int found, float cost, EXCHANGE_MODE exch_m, int* root);
    // On demand, winner chosen by the reduction of the group variant.
    // Reached by no configuration: kept as an entry point of the interface (an older protocol,
    // tested directly).
    bool ClusterSyncOld(int found, float cost, EXCHANGE_MODE exch_m, int* root);

    // One-way signal from the master to all others: the master passes true
    // to signal (and gets true back); another process gets true once the
    // signal has arrived.
    bool MasterSync(bool found);

    // Collective over the communicator, after the last synchronisation of a
    // phase: receives every announcement and notification still in flight,
    // completes the pending requests and starts FoundTag at 0 again.
    void Quiesce();

    MPI_Comm GetComm() const { return cluster; }
    int GetRank() const { return me; }
    int GetSize() const { return nproc; }
    int GetFoundTag() const { return FoundTag; }

private:
    // The two sides of ClusterSyncNext: false when nothing was
    // synchronised; the winner (as the master broadcast it) otherwise.
    bool SlaveSyncNext(int found, float cost, int& winner);
    bool MasterSyncNext(int found, float cost, EXCHANGE_MODE exch_m, int& winner);
    // Per process of the communicator (master only): the state of the
    // current synchronisation of ClusterSyncNext.
    enum SlaveState { NOT_HEARD = 0, NOTIFIED = 1, NOT_FOUND = 2, REPORTED = 3 };

    void Unbind();
    void InitReqsCosts();
    // Winner of ClusterSync: by rank over the gathered costs.
    int GetWinner(EXCHANGE_MODE exch_m);
    // Winner of ClusterSyncNext: over the first nfound announcers.
    int GetWinner(EXCHANGE_MODE exch_m, int nfound);
    // True when a is strictly better than b in the optimisation direction.
    static bool Better(float a, float b);

    // Fire-and-forget zero-byte message (request freed at once).
    void SendEmpty(int dest);
    // Receives the message that status describes, counting it.
    void ReceiveProbed(const MPI_Status& status);
    // The middle step of an on-demand synchronisation, run by every process
    // of the communicator once the handshake has told all of them of it:
    // chooses the winner (a rank, -1 for end of chain, -2 for none). At the
    // master, announcer is the slave whose announcement opened it (-1: the
    // master's own find); -1 elsewhere.
    typedef int (SA_Synchronizer::*MiddleStep)(int found, float cost, EXCHANGE_MODE exch_m,
                                               int announcer);
    // The handshake of the on-demand synchronisations around their middle
    // step: a slave's announcement or the master's notifications open it,
    // stale messages are discarded, late announcements drained. With
    // spare_announcer the announcer gets no notification (it already waits
    // in the middle step).
    bool OnDemandSync(int found, float cost, EXCHANGE_MODE exch_m, int* root, MiddleStep middle,
                      bool spare_announcer);
    // The middle steps of ClusterSync, ClusterSyncFirst and ClusterSyncOld.
    int GatherCosts(int found, float cost, EXCHANGE_MODE exch_m, int announcer);
    int FirstAnnouncer(int found, float cost, EXCHANGE_MODE exch_m, int announcer);
    int ReduceChoice(int found, float cost, EXCHANGE_MODE exch_m, int announcer);
    // The result of a synchronisation from its winner, as the operations
    // above describe it.
    static bool Report(int winner, int* root);
    // A probed message of an earlier synchronisation is received and
    // discarded (true); one of the next synchronisation is left waiting
    // (false); one from a later one is a fatal protocol error.
    bool TakeStale(const MPI_Status& status);
    // Slave: receives every notification with a tag below FoundTag + 1
    // that is waiting; true and its status when one of the current
    // synchronisation (tag FoundTag + 1) is waiting behind them.
    bool SlavePollNotification(MPI_Status* status);
    // Master: receives every waiting announcement with a tag below
    // FoundTag + 1; true and its status when a current one is waiting.
    bool MasterPollAnnouncement(MPI_Status* status);
    // Master: receives every waiting message with tag FoundTag.
    void DrainCurrent();
    // Slave, after its own announcement: receives the notification of the
    // synchronisation just done if it has arrived.
    void TakeCrossedNotification();
    // The reduction of the group variants; returns the winner or -1 for
    // end of chain, or -2 when nobody found.
    int GroupReduce(int found, float cost, EXCHANGE_MODE exch_m);
    // Fatal protocol error: message, then the whole job ends.
    [[noreturn]] void BadTag(int tag);
    // Completes the finished requests of pending (master only).
    void TestPending();

    MPI_Comm cluster = MPI_COMM_NULL;
    bool owned = false;  // cluster is a duplicate this object made
    int me = 0;
    int nproc = 0;
    int ClusterSync_ready = 0;
    int MasterSlave = 17;
    int SlaveMaster = 23;
    int FoundTag = 0;

    // Master only, one entry per rank.
    std::vector<MPI_Request> reqs;  // synchronous notifications of ClusterSyncNext
    std::vector<float> costs;
    std::vector<int> founds;
    std::vector<int> state;  // SlaveState per rank (ClusterSyncNext)
    // Synchronous notifications not yet known to be received (MasterSync,
    // and those of ClusterSyncNext that outlived their synchronisation).
    std::vector<MPI_Request> pending;

    // Message counts since the last Quiesce. Slave: announcements sent,
    // notifications received. Master, per rank: announcements received,
    // notifications sent.
    long ann_sent = 0;
    long notif_recv = 0;
    std::vector<long> ann_recv;
    std::vector<long> notif_sent;
};

// A check of probing between world ranks 0 and 1: rank 0 sends one float
// in synchronous mode, rank 1 probes until it is there and reports the
// number of probes.
void TestIprobe();

#endif
