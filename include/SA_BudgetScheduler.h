// The budget schedule of the clustering solver: the cooling of
// SA_SeqBudgetScheduler for runs of several processes. It spends a span of
// processor time ("timelimit" of the SA_Scheduler section), a number of
// proposals, or both, whichever ends first: the start and end temperatures
// come from a sample of moves, then every proposal lowers the temperature
// by T <- T / (1 + beta T), beta fitted (again and again under a time
// budget, from the measured proposal rate) so that T reaches the end
// temperature as the budget runs out. Once the chain has frozen (a few
// neighbourhoods' worth of proposals rejected in a row) the rest of the
// budget runs at the temperature at which the best state was found.
//
// The processes of the warming-up communicator sample on their own and
// agree on the temperatures and the chain length (the means); each process
// then keeps its own plan by its own clock. In a clustered run the chief's
// plan decides, as for every clustering schedule, and the other processes
// follow its temperature at each chain end.
//
// A temperature factor scales the planned temperature of this process: the
// exchange algorithm of the clustering solver runs its chains on a ladder of
// factors.
#ifndef QUENCHEL_SA_BUDGETSCHEDULER_H
#define QUENCHEL_SA_BUDGETSCHEDULER_H

#include <iosfwd>
#include <mpi.h>
#include <string>
#include <vector>

#include "SA_ClusteringScheduler.h"

class SA_BudgetScheduler : public SA_ClusteringScheduler {
public:
    SA_BudgetScheduler();

    // Called once after every proposal of a process that decides chain
    // ends: cools, keeps the budget, and says whether the chain (or the
    // whole run) is complete.
    int Equilibrium() override;
    void UpdateTemperature() override;
    // 1 once the budget is spent.
    int Frozen() override;
    ~SA_BudgetScheduler() override = default;
    SA_Output* GetSchedulerOutput() override { return &sabudgetoutput; }
    int ReadConfig(std::istream& config) override;
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    void StateFields(SA_StateFields& fields) override;
    void ShowConfig(std::ostream&) override { sabudgetoutput.OutputInit(); }
    void CreateLog(std::ostream& out, MPI_Comm comm) override;
    // Collective over comm: every process samples moves from its start
    // solution (along a random walk when none of them worsens the cost);
    // the start and end temperatures and the chain length are the means
    // over comm. Ends the job (status 1, after the message) when no process
    // found a temperature in its sample, or the start is below the end.
    void WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm) override;
    void SetClusterNumber(unsigned long n_clu, unsigned long clu_size) override;
    SA_BudgetScheduler* ExchangeSchedule() override { return this; }

    using SA_ParScheduler::CreateLog;
    using SA_ParScheduler::WarmingUp;

    // The temperature of this process is the planned one times f (f > 0,
    // else ignored), from now on.
    void SetTemperatureFactor(double f);
    double GetTemperatureFactor() const { return Factor; }
    // The share of the budget spent so far, 0 to 1, read from the clock
    // (time budget) and the proposal count (proposal budget).
    double GetProgress() const;
    // Proposals per second of processor time, as last measured.
    double GetRate() const { return Rate; }
    float GetEndT() const { return EndT; }
    double GetBeta() const { return Beta; }
    unsigned long GetChainLength() const { return ChainLength; }
    // The proposal budget; 0: none.
    unsigned long GetMaxIter() const { return MaxIter; }
    unsigned long GetChainLength0() const { return ChainLength0; }
    // The exchange algorithm's ladder: the factor of the warmest rung over
    // the coldest; and its meetings per budget.
    float GetLadder() const { return Ladder; }
    unsigned long GetMeetings() const { return Meetings; }
    // ExchangeAlg: meetings per budget at which the worse half adopts the
    // job's best state; 0: none.
    unsigned long GetAdoptions() const { return Adoptions; }
    // Proposals counted by the plan since it started (Equilibrium calls).
    unsigned long GetProposals() const { return n_prop; }
    bool ProposalBudget(unsigned long& made, unsigned long& budget) const override
    {
        made = n_prop;
        budget = MaxIter;
        return true;
    }

protected:
    friend struct BudgetPlan;
    friend struct BudgetSchedule;
    // The temperature in use: the planned one times the factor.
    // The final phase of a parallel chain has no restarts.
    void FinalStep(bool) {}
    void ApplyTemperature() { T = static_cast<float>(Td * Factor); }

    SA_Output sabudgetoutput;
    // --- configuration ---
    unsigned long MaxIter = 0;    // proposal budget; 0: none
    unsigned long Samples = 0;    // moves sampled; 0: from the neighbourhood size
    float ConfStartT = -1.0f;     // -1: taken from the sample
    float ConfEndT = -1.0f;       // -1: taken from the sample
    float FinalPhase = 0.0f;      // share of the budget at the best's temperature
    float subchainfactor = 1.0f;  // chain length = neighbourhood size * factor
    float EndAcceptance = 0.02f;  // mean acceptance of the sample at the end temperature
    // Rejections in a row, in neighbourhood sizes, after which the rest of
    // the budget runs at the temperature of the best state; 0: never.
    float ReheatAfter = 3.0f;
    // The final phase runs at the best state's temperature times this.
    float HoldFactor = 1.0f;
    float Ladder = 1.5f;            // ExchangeAlg: warmest factor over the coldest
    unsigned long Meetings = 1000;  // ExchangeAlg: meetings per budget
    unsigned long Adoptions = 0;    // ExchangeAlg: adoption meetings per budget; 0: none
    // --- the plan ---
    unsigned long ChainLength0 = 1;  // undivided chain length
    unsigned long ChainLength = 1;   // this cluster's share
    float EndT = -1.0f;
    double Beta = 0.0;
    double Td = -1.0;     // planned temperature in double precision
    double Factor = 1.0;  // this process's factor on the planned temperature
    float BestT = -1.0f;  // planned temperature at which the best state was found
    int final_phase = 0;
    int spent = 0;
    unsigned long n_prop = 0;
    unsigned long next_event = 0;
    unsigned long cool_end = 0;  // proposal at which the cooling ends (proposal budget)
    double Rate = 0.0;
    double last_time = 0.0;
    unsigned long last_prop = 0;
    long n_measure = 0;
    unsigned long next_measure = 0;
    float seen_bestE = static_cast<float>(SA_INFINITY);
    unsigned long reheat_run = 0;    // rejections in a row that reheat; 0: none
    unsigned long rejected_run = 0;  // proposals rejected in a row
    unsigned long seen_accepts = 0;  // n_accepts after the last proposal
    // --- for the log: the whole run's rate and the last usable fit ---
    double FittedBeta = 0.0;      // last beta that reached the end temperature
    double plan_start = 0.0;      // processor seconds when the plan started
    double run_seconds = 0.0;     // processor seconds of the plan at its last checkpoint
    unsigned long run_props = 0;  // proposals of the plan at its last checkpoint
};

#endif
