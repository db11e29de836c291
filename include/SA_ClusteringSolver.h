// The parallel solver in which the processes of a cluster work together on
// one Markov chain. The processes are arranged in a hierarchy of clusters:
// a cluster of level i is a block of up to 2^i processes with consecutive
// world ranks; level 0 is every process alone, level ncluster all of them.
// A run works at one level at a time and may rise, never beyond
// maxcluster; the cluster of level maxcluster containing a process is its
// max cluster, whose rank-0 process is its chief. The solver also runs
// independent chains in every process ("SeqAlg").
#ifndef QUENCHEL_SA_CLUSTERINGSOLVER_H
#define QUENCHEL_SA_CLUSTERINGSOLVER_H

#include <ctime>
#include <iosfwd>
#include <mpi.h>
#include <vector>

#include "SA_ParSolver.h"
#include "constants.h"

class SA_ClusteringScheduler;
class SA_Synchronizer;
struct ClusteredRunHooks;
struct ClusteringMeasurements;

class SA_ClusteringSolver : public SA_ParSolver {
public:
    // Initialises MPI when it is not yet initialised, stores the world rank
    // in myrank, selects this rank's random stream and builds the hierarchy.
    // A world too large for the streams or the levels ends the job (status 1).
    SA_ClusteringSolver(int* argc, char*** argv, SA_Problem& prb);

    // --- virtual operations overridden here, in slot order ---
    SA_Output* GetSolverOutput() override;
    int ReadConfig(std::istream& config) override;
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    void ShowConfig() override;
    float RunAnnealing() override;
    // The names of its algorithms, in the order of its table.
    static std::vector<std::string> AlgorithmNames();
    // The algorithm table (defined with the dispatch).
    struct AlgorithmTable;
    void CreateLog(std::ostream& output, MPI_Comm comm) override;
    // Frees the communicators; MPI itself ends with the program.
    ~SA_ClusteringSolver() override;

    using SA_ParSolver::CreateLog;

    // --- the hierarchy ---
    void DefineCluster();
    void SetMaxCluster(int mc);
    void DefineMasters();
    void ShowCluster(int act_cl, bool all);
    void ShowClusters();

    // --- read access for tests and diagnostics ---
    int GetNCluster() const { return ncluster; }
    int GetMaxCluster() const { return maxcluster; }
    int GetNProc(int level) const { return nproc[level]; }
    int GetMe(int level) const { return me[level]; }
    MPI_Comm GetClusterComm(int level) const { return cluster[level]; }
    MPI_Comm GetMastersComm(int level) const { return masters[level]; }
    MPI_Comm GetChiefsComm() const { return chiefs; }
    // This process's role at a level: CHIEF (rank 0 of its max cluster, a
    // level not above maxcluster), MASTER (rank 0 of its cluster), SLAVE.
    ROLE GetRole(int level) const;

    // The self-test of the problem, move input and output included.
    int TestProblemImplementation();

    // --- the clustered run ---
    float ClusteredAnn();
    // The cluster communications after every trial: Group, Async and
    // AsyncFirst ("ClusterComm"); CommunicateInClusterOld is reached by no
    // configuration (an older protocol kept as an entry point).
    int CommunicateInCluster(int move_accepted, EXCHANGE_MODE exch_m, COMM_MODE comm_m, int& equilibrium);
    int CommunicateInClusterAsync(int move_accepted, EXCHANGE_MODE exch_m, COMM_MODE comm_m, int& equilibrium);
    int CommunicateInClusterAsyncFirst(int move_accepted, EXCHANGE_MODE exch_m, COMM_MODE comm_m, int& equilibrium);
    int CommunicateInClusterOld(int move_accepted, EXCHANGE_MODE exch_m, COMM_MODE comm_m, int& equilibrium);
    int ExchangeState(int moved, int root, COMM_MODE comm_m);
    int BcastSolution(SA_Solution& sol, int root, MPI_Comm comm, int me_comm);
    int BcastApplyMove(SA_Solution& sol, int root, MPI_Comm comm, int me_comm);
    int BcastSolution_my(SA_Solution& sol, int root, MPI_Comm comm, int me_comm);
    int BcastApplyMove_my(SA_Solution& sol, int root, MPI_Comm comm, int me_comm);
    void DistributeSolutionAfterSubchain();
    void DistributeSolutionAfterClustering();
    void SetMoveSize();
    float Test();

    // --- the clustering decision model ---
    void MeasureCommTimes(int start_cluster, int end_cluster);
    double EstimateT(int clstr, double e_clstr);
    double EstimateDilation(int clstr, double e_one, double e_clstr);
    bool BetterEffSp(int clstr, double e_single, double e_first, double e_second);
    int DoClustering();
    void OutputLambdas(int procnr);
    // Reached by no configuration: kept as an entry point of the interface: prints
    // the levels at which clustering pays, for a chain length.
    void EstimateClusteringPoints();
    float ComputeLoopFactor();

    // Which broadcast functions move states: the solver's own text-based
    // ones, or the problem's.
    enum IMPL { I = 0, PROBLEM = 1 };

    // The cluster communication after every trial.
    typedef int (SA_ClusteringSolver::*CommunicateFct)(int move_accepted, EXCHANGE_MODE exch_m,
                                                        COMM_MODE comm_m, int& equilibrium);

protected:
    // The scheduler as the clustering schedule it always is.
    SA_ClusteringScheduler* ClusterCooler();

    SA_Output saclustsolvoutput;
    // Reserved text buffers, not used.
    char choosemovestr[9];
    char commincluststr[6];
    char commmodestr[9];
    char globalequistr[7];
    char clusteringstr[30];
    char distribstr[8];
    char constmovesizestr[4];
    char processor_name[MPI_MAX_PROCESSOR_NAME];
    int ncluster;    // highest level; -1 until the hierarchy is defined
    int maxcluster;  // highest level a run may use; -1 until set
    int nproc[MAXGROUPS];
    int me[MAXGROUPS];
    int actual_cluster;
    MPI_Comm cluster[MAXGROUPS];
    MPI_Comm masters[MAXGROUPS];
    MPI_Comm chiefs;
    // Only in a chief: the groups of masters[0..maxcluster-1] and of the
    // max cluster, to translate ranks between them.
    std::vector<MPI_Group> masters_group;
    MPI_Group cluster_group;
    // Per level: the synchronizer over cluster[i] that picks the winning
    // move after each trial, and the one over masters[i] that ends a
    // subchain. Owned; bound by BindSync and BindEndChain.
    SA_Synchronizer* sync[MAXGROUPS];
    SA_Synchronizer* end_chain[MAXGROUPS];
    SYNC_MODE GlobalEquilibrium;
    double MinEff;
    double time_trans;
    double time_reset;
    double time_update;
    double mes_comm_time[2];
    double comm_times[2][MAXGROUPS];
    SA_Move* move;
    SA_Solution* StateBuffer;
    int ConstantSizeMove;
    COMM_MODE CommunicationMode;
    EXCHANGE_MODE ChooseMove;
    CommunicateFct CommunicateInCluster_fp;
    EXCHANGE_MODE DoDistrSolAfterSubchain;
    IMPL BcastFkt;

private:
    // "TestProblem": the self-test in every process; one failed is a failed
    // run.
    float RunSelfTest();
    // The constructor's start of this process in the MPI job.
    void StartProcess(int* argc, char*** argv);
    // Binds the synchronizer of a level to its communicator (collective
    // over that communicator); called in the same order in every process.
    void BindSync(int level);
    void BindEndChain(int level);
    // Releases the synchronizers (no MPI call).
    void DeleteSynchronizers();
    // The clustered run's helpers: the start-up check of the exchange, the
    // state check of the checking mode, taking over a committed state, and
    // the common body of the cluster communications.
    bool CheckExchange();
    void CheckClusterState(const char* where, bool whole);
    void TakeNewState();
    // The clustered run in its phases: the start (the exchange checked once
    // the states are set up),
    // the beginning of a subchain (distribution, a rise of the level), its
    // trials, a move taken over by the cluster, a master's end of the
    // subchain, the end of a subchain (timings, statistics, the decision,
    // the chief's order) and the end of the run (log and solution).
    struct SubchainClock;
    bool PrepareClusteredRun();
    void BeginSubchain();
    unsigned long RunSubchain(SubchainClock& clock);
    void TakeClusterMove(SubchainClock& clock);
    bool MasterEndsSubchain();
    int EndSubchain(const SubchainClock& clock);
    void ChooseNextLevel();
    float FinishClusteredRun(double anneal_wtime, unsigned long trials);
    // The decision model's view of the measured times.
    ClusteringMeasurements Measurements() const;
    typedef bool (SA_Synchronizer::*SyncFct)(int found, float cost, EXCHANGE_MODE exch_m, int* root);
    int CommunicateWith(SyncFct op, int move_accepted, EXCHANGE_MODE exch_m, COMM_MODE comm_m,
                        int& equilibrium);
    // Start of the current clustered run (wall clock) and its test and
    // bench hooks (set while the run lasts).
    double run_wtime = 0.0;
    ClusteredRunHooks* hooks = nullptr;
    // The reading of the section without the agreement of the processes.
    int ReadSection(std::istream& config);

    // "MaxCluster" as read; the communicators are built once every process
    // has read its configuration successfully. -1: not given.
    int requested_maxcluster;
};

// Process-wide accumulators of the clustered loop: time, iterations and
// number of moves of the current subchain.
extern double measured_t0;
extern double measured_e0;
extern int measured_n;

#endif
