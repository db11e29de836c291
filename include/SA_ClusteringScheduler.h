// Base of the schedules of the clustering solver. In a clustered run every
// process has its own scheduler; the processes form clusters that share one
// Markov chain and the chain of one temperature is divided among the
// clusters. This class keeps the clustering level, the number and size of
// the clusters, combines the chain statistics of the cluster masters, and
// carries the chief's decisions (next temperature, frozen, level,
// clustering flag) to every process of its max cluster.
#ifndef QUENCHEL_SA_CLUSTERINGSCHEDULER_H
#define QUENCHEL_SA_CLUSTERINGSCHEDULER_H

#include <iosfwd>
#include <mpi.h>

#include "SA_ParScheduler.h"

class SA_AartsScheduler;

class SA_ClusteringScheduler : public SA_ParScheduler {
public:
    SA_ClusteringScheduler();

    // --- virtual operations overridden here ---
    ~SA_ClusteringScheduler() override;
    SA_Output* GetSchedulerOutput() override;

    // --- virtual operations added here ---
    // Collective over comm (the masters of the current level): the chain
    // statistics of all masters combined at rank 0 of comm.
    virtual void CollectSubchainStatistics(MPI_Comm comm);
    // Collective over comm (the max cluster): rank 0 ends the subchain by
    // its schedule and sends its decisions; the frozen flag everywhere.
    virtual int BroadcastSubchainOrder(MPI_Comm comm);
    // n_clu clusters of clu_size processes share the chain from now on.
    virtual void SetClusterNumber(unsigned long n_clu, unsigned long clu_size);
    void StateFields(SA_StateFields& fields) override;
    // The schedule whose loop factor "ComputeLoopFactor" searches: the
    // parallel Aarts schedule itself; null for every other schedule.
    virtual SA_AartsScheduler* LoopFactorSchedule() { return nullptr; }

    void SetActCluster(unsigned long a) { act_cluster = a; }
    unsigned long GetActCluster() { return act_cluster; }
    void SetDoClustering(unsigned long d) { do_clustering = d; }
    unsigned long GetDoClustering() { return do_clustering; }

    // The masters' mean ratios once collected, else this process's own.
    double GetMeanAcceptRatio();
    double GetMeanUpdateRatio();
    // Stores the mean ratios and raises the end-of-chain trace event; hides
    // the base operation for callers holding a clustering scheduler.
    void OutputSubchainStatistics(std::ostream& output);

protected:
    SA_Output saclustoutput;
    unsigned long act_cluster;
    unsigned long do_clustering;
    unsigned long n_cluster;
    unsigned int cluster_size;
    double mean_update_ratio;  // negative: not collected
    double mean_accept_ratio;  // negative: not collected
};

#endif
