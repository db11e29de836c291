// The budget schedule of the clustering solver: the cooling of
// SA_SeqBudgetScheduler (temperatures from a sample of moves, then
// T <- T / (1 + beta T) after every proposal, beta fitted so that the end
// temperature is reached as the budget runs out) for runs of several
// processes. The processes of the warming-up communicator agree on the
// temperatures and the chain length; each process keeps its own plan from
// its own clock. In a clustered run the chief's plan decides, as for every
// clustering schedule.
//
// A temperature factor scales the planned temperature of this process: the
// exchange algorithm of the clustering solver runs its chains on a ladder
// of factors and swaps them between processes.
#ifndef QUENCHEL_SA_BUDGETSCHEDULER_H
#define QUENCHEL_SA_BUDGETSCHEDULER_H

#include <iosfwd>
#include <mpi.h>
#include <vector>

#include "SA_ClusteringScheduler.h"

class SA_BudgetScheduler : public SA_ClusteringScheduler {
public:
    SA_BudgetScheduler();

    int Equilibrium() override;
    void UpdateTemperature() override;
    int Frozen() override;
    ~SA_BudgetScheduler() override;
    SA_Output* GetSchedulerOutput() override;
    int ReadConfig(std::istream& config) override;
    void ShowConfig(std::ostream& out) override;
    void CreateLog(std::ostream& out, MPI_Comm comm) override;
    // Collective over comm: every process samples moves from its start
    // solution; the temperatures and the chain length are the means over
    // comm. Ends the job (status 1, after the message) when no temperature
    // can be taken from the samples of any process.
    void WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm) override;
    void SetClusterNumber(unsigned long n_clu, unsigned long clu_size) override;

    using SA_ParScheduler::CreateLog;
    using SA_ParScheduler::WarmingUp;

    // The temperature of this process is the planned one times f (f > 0);
    // takes effect at once.
    void SetTemperatureFactor(double f);
    double GetTemperatureFactor() const;
    // Share of the budget spent, 0 to 1 (as far as the plan can tell).
    double GetProgress() const;
    // Proposals per second of processor time, as last measured.
    double GetRate() const;
    // 1 once the budget is spent.
    int BudgetSpent() const;
    float GetEndT() const;
    unsigned long GetChainLength() const { return ChainLength; }
    // Proposals counted by the plan (one per Equilibrium call).
    unsigned long GetProposals() const;

protected:
    struct Plan;
    SA_Output sabudgetoutput;
    unsigned long ChainLength0;  // undivided chain length
    unsigned long ChainLength;   // this cluster's share
    Plan* plan;
};

#endif
