// A schedule for the sequential solver that fills a budget: a number of
// proposals, a span of processor time ("timelimit" of the SA_Scheduler
// section), or both (whichever ends first). Before annealing it samples the
// cost differences of random moves from the start solution and takes a
// start and an end temperature from the positive ones: start = smallest +
// (largest - smallest) / 10; end = where those moves would be accepted with
// a small mean probability (2 %), which may lie below the smallest of them
// (down to a thousandth of it). Then every proposal
// lowers the temperature by T <- T / (1 + beta T), with beta fitted so that
// T reaches the end temperature just when the budget is spent; under a time
// budget the proposal rate is measured again every fraction of a second and
// beta is refitted to the proposals still expected. Once the chain has
// frozen (a few neighbourhoods' worth of proposals rejected in a row), the
// rest of the budget runs at the temperature at which the best state was
// found; optionally a last share of the budget does so in any case. In that
// final phase the chain goes back to its best state, kicked by a few random
// moves, whenever it has gone a while without a new best.
//
// "Chains" here only pace the solver's per-chain work (trace events,
// picture files): one ends every so many proposals.
#ifndef QUENCHEL_SA_SEQBUDGETSCHEDULER_H
#define QUENCHEL_SA_SEQBUDGETSCHEDULER_H

#include <memory>

#include "SA_Scheduler.h"

class BestRestarts;

class SA_SeqBudgetScheduler : public SA_Scheduler {
public:
    SA_SeqBudgetScheduler();

    // Samples the moves, fixes both temperatures and the chain length and
    // plans the cooling. When no sampled move from the start solution
    // worsens the cost, samples along a random walk from it instead (the
    // annealing then starts where the walk ended). Ends the process with
    // status 1 when a temperature it needs cannot be taken from either.
    void WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b) override;
    // Called once after every proposal: cools, keeps the budget, and says
    // whether the chain (or the whole run) is complete.
    int Equilibrium() override;
    void UpdateTemperature() override;
    // 1 once the budget is spent.
    int Frozen() override;
    ~SA_SeqBudgetScheduler() override;
    SA_Output* GetSchedulerOutput() override { return &sabudgetoutput; }
    int ReadConfig(std::istream& config) override;
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    void StateFields(SA_StateFields& fields) override;
    // The restarts of the final phase work on the resumed run's states.
    void Resumed(SA_Problem& P, SA_Solution& s, SA_Solution& b) override;
    void ShowConfig(std::ostream&) override { sabudgetoutput.OutputInit(); }
    void CreateLog(std::ostream& out) override;

    // Starts the cooling plan, as WarmingUp does after its sample: the start
    // temperature (SetStartT), the end temperature (start >= end > 0) and
    // the proposals per second of processor time to assume until the rate
    // is first measured.
    void StartPlan(float start_t, float end_t, double assumed_rate);
    float GetEndT() const { return EndT; }
    double GetBeta() const { return Beta; }
    // Proposals made since the plan started.
    unsigned long GetProposals() const { return n_prop; }
    bool ProposalBudget(unsigned long& made, unsigned long& budget) const override
    {
        made = n_prop;
        budget = MaxIter;
        return true;
    }
    // The proposal budget; 0 when there is none.
    unsigned long GetMaxIter() const { return MaxIter; }

protected:
    friend struct BudgetPlan;
    friend struct BudgetSchedule;
    // The working temperature follows the planned one.
    void ApplyTemperature() { T = static_cast<float>(Td); }
    // After each proposal of the final phase: the restarts from the best
    // state ("restartafter").
    void FinalStep(bool new_best);

    SA_Output sabudgetoutput;
    // --- configuration ---
    unsigned long MaxIter = 0;    // proposal budget; 0: none
    unsigned long Samples = 0;    // moves sampled; 0: from the neighbourhood size
    float ConfStartT = -1.0f;     // -1: taken from the sample
    float ConfEndT = -1.0f;       // -1: taken from the sample
    float FinalPhase = 0.0f;      // share of the budget at the best's temperature
    float subchainfactor = 1.0f;  // chain length = neighbourhood size * factor
    // Mean acceptance of the sampled worsening moves at the end
    // temperature; 0: the end temperature is the smallest of them.
    float EndAcceptance = 0.02f;
    // Rejections in a row, in neighbourhood sizes, after which the rest of
    // the budget runs at the temperature of the best state; 0: never.
    float ReheatAfter = 3.0f;
    // Neighbourhood sizes of proposals without a new best after which the
    // final phase restarts from the best state; 0: never.
    float RestartAfter = 100.0f;
    // The final phase runs at the best state's temperature itself.
    static constexpr double HoldFactor = 1.0;
    // --- the plan ---
    unsigned long ChainLength = 1;
    float EndT = -1.0f;
    double Beta = 0.0;
    double Td = -1.0;          // the current temperature in double precision
    float BestT = -1.0f;       // temperature at which the best state was found
    int final_phase = 0;       // 1 once the final phase has begun
    int spent = 0;             // 1 once the budget is spent
    unsigned long n_prop = 0;  // proposals since the plan started
    unsigned long next_event = 0;
    unsigned long cool_end = 0;  // proposal at which the cooling ends (iteration budget)
    double Rate = 0.0;           // proposals per second of processor time
    double last_time = 0.0;      // processor seconds at the last measurement
    unsigned long last_prop = 0;
    long n_measure = 0;         // measurements of the rate (traced)
    unsigned long next_measure = 0;
    float seen_bestE = static_cast<float>(SA_INFINITY);  // BestE when BestT was last taken
    unsigned long reheat_run = 0;                        // rejections in a row that reheat; 0: none
    unsigned long rejected_run = 0;                      // proposals rejected in a row
    unsigned long seen_accepts = 0;                      // n_accepts after the last proposal
    std::unique_ptr<BestRestarts> restarts;              // the final phase's restarts
    // --- for the log: the whole run's rate and the last usable fit ---
    double FittedBeta = 0.0;      // last beta that reached the end temperature
    double plan_start = 0.0;      // processor seconds when the plan started
    double run_seconds = 0.0;     // processor seconds of the plan at its last checkpoint
    unsigned long run_props = 0;  // proposals of the plan at its last checkpoint
};

#endif
