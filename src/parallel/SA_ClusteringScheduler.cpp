// The clustering scheduler base: level bookkeeping, the masters' subchain
// statistics and the chief's subchain order.
#include "SA_ClusteringScheduler.h"

#include <cstdint>
#include <cstring>
#include <iostream>

#include "MpiJob.h"
#include "SA_StateFields.h"

namespace {

// The chief's decisions at the end of a subchain, sent as 16 raw bytes.
struct SubchainOrder {
    // The bytes are sent without conversion, so all processes must represent these fields alike.
    float t;     // next temperature
    uint32_t f;  // frozen
    uint32_t a;  // clustering level
    uint32_t d;  // clustering flag
};
static_assert(sizeof(SubchainOrder) == 16, "the order record is 16 bytes without padding");

// The masters' chain statistics, reduced by summing.
struct SubchainStatistics {
    // The five doubles are reduced as one array: a field added here needs the count in MPI_Reduce
    // raised too. For the same reason n is a double, though it carries the integer n_iter.
    double S;
    double S2;
    double n;
    double acc_r;
    double upd_r;
};

}  // namespace

// The two ratios start at -1, a value no ratio can take, to mark that none has been collected; the
// getters then fall back on the process's own ratio.
SA_ClusteringScheduler::SA_ClusteringScheduler()
    : SA_ParScheduler(),
      saclustoutput("SA_ClusteringScheduler", "SA_Output.rsc"),
      act_cluster(0),
      do_clustering(0),
      n_cluster(1),
      cluster_size(1),
      mean_update_ratio(-1.0),
      mean_accept_ratio(-1.0)
{
    saclustoutput.EnableLevelNumbers(0);
    saclustoutput.EnableIdentifier(1);
    saclustoutput.SetOutputLevel(10);
    saclustoutput.AddVariable(1, SA_LONG, &act_cluster);
    saclustoutput.AddVariable(2, SA_LONG, &do_clustering);
    saclustoutput.AddVariable(3, SA_LONG, &n_cluster);
    // An unsigned int is traced as an int of the same width, never as a
    // wider type that would read past it.
    saclustoutput.AddVariable(4, SA_INT, &cluster_size);
    saclustoutput.AddVariable(5, SA_DOUBLE, &mean_update_ratio);
    saclustoutput.AddVariable(6, SA_DOUBLE, &mean_accept_ratio);
    saclustoutput.SetPreviousOutput(SA_ParScheduler::GetSchedulerOutput());
}

SA_ClusteringScheduler::~SA_ClusteringScheduler() = default;

SA_Output* SA_ClusteringScheduler::GetSchedulerOutput()
{
    return &saclustoutput;
}

void SA_ClusteringScheduler::SetClusterNumber(unsigned long n_clu, unsigned long clu_size)
{
    n_cluster = n_clu;
    cluster_size = static_cast<unsigned int>(clu_size);
}

double SA_ClusteringScheduler::GetMeanAcceptRatio()
{
    return mean_accept_ratio >= 0.0 ? mean_accept_ratio : GetAcceptRatio();
}

double SA_ClusteringScheduler::GetMeanUpdateRatio()
{
    return mean_update_ratio >= 0.0 ? mean_update_ratio : GetUpdateRatio();
}

// Every process of comm has to call this, but only the root gets the result. There Sum, Sum2 and
// n_iter are overwritten by the totals, so a second call for the same subchain would add the other
// masters' figures again.
void SA_ClusteringScheduler::CollectSubchainStatistics(MPI_Comm comm)
{
    const int size = MpiJob::Size(comm);
    if (size == 1) {
        mean_accept_ratio = GetAcceptRatio();
        mean_update_ratio = GetUpdateRatio();
        return;
    }
    SubchainStatistics mine = {Sum, Sum2, static_cast<double>(n_iter), GetAcceptRatio(),
                               GetUpdateRatio()};
    SubchainStatistics sums = {0.0, 0.0, 0.0, 0.0, 0.0};
    MPI_Reduce(&mine, &sums, 5, MPI_DOUBLE, MPI_SUM, 0, comm);
    if (!MpiJob::IsRoot(comm)) return;
    Sum = sums.S;
    Sum2 = sums.S2;
    n_iter = static_cast<unsigned long>(sums.n);
    // Each master counts alike, however long its chain: ratios of 0.1, 0.2, 0.3 and 0.4 give 0.25.
    mean_accept_ratio = sums.acc_r / size;
    mean_update_ratio = sums.upd_r / size;
}

void SA_ClusteringScheduler::OutputSubchainStatistics(std::ostream&)
{
    // The trace holds the addresses of these members, so the fallback values have to be stored in
    // them before the output.
    mean_accept_ratio = GetMeanAcceptRatio();
    mean_update_ratio = GetMeanUpdateRatio();
    saclustoutput.OutputEquiYes();
}

// Every process of comm has to call this, after CollectSubchainStatistics, so that the chief
// decides from the sums. All return the same frozen flag.
int SA_ClusteringScheduler::BroadcastSubchainOrder(MPI_Comm comm)
{
    if (MpiJob::Size(comm) == 1) {
        UpdateTemperature();
        return Frozen();
    }
    const int rank = MpiJob::Rank(comm);
    SubchainOrder order;
    std::memset(&order, 0, sizeof order);
    if (rank == 0) {
        // The temperature is updated before T is copied and Frozen is asked, so both reflect the
        // new step.
        UpdateTemperature();
        order.t = T;
        order.f = static_cast<uint32_t>(Frozen());
        order.a = static_cast<uint32_t>(GetActCluster());
        order.d = static_cast<uint32_t>(GetDoClustering());
    }
    MPI_Bcast(&order, static_cast<int>(sizeof order), MPI_BYTE, 0, comm);
    if (rank != 0) {
        // The others take over the chief's temperature instead of computing one, since their own
        // statistics cover a single chain.
        SetNewT(order.t);
        SetActCluster(order.a);
        SetDoClustering(order.d);
    }
    return static_cast<int>(order.f);
}

void SA_ClusteringScheduler::StateFields(SA_StateFields& fields)
{
    SA_ParScheduler::StateFields(fields);
    fields.Field("act_cluster", act_cluster);
    fields.Field("do_clustering", do_clustering);
    fields.Field("n_cluster", n_cluster);
    // The field is passed as an unsigned long, wider than the member on some platforms, so it goes
    // through a local copy. The copy is written back so that a restored value reaches the member.
    unsigned long size = cluster_size;
    fields.Field("cluster_size", size);
    cluster_size = static_cast<unsigned int>(size);
    fields.Field("mean_update_ratio", mean_update_ratio);
    fields.Field("mean_accept_ratio", mean_accept_ratio);
}
