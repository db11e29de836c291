// The cooling schedule of the multiple-independent-runs solver. The solver
// prescribes the number of trial moves of every run; the schedule fits a
// geometric temperature law from a start temperature Ts down to a final
// temperature Tf into exactly that many moves, in temperature levels
// (subchains) of constant or geometrically growing length. Ts and Tf are
// configured, or derived in a warming-up walk from the largest and the
// smallest cost difference the walk meets.
#ifndef QUENCHEL_SA_MIRSCHEDULER_H
#define QUENCHEL_SA_MIRSCHEDULER_H

#include <iosfwd>
#include <mpi.h>

#include "SA_ParScheduler.h"

class SA_MIRScheduler : public SA_ParScheduler {
public:
    SA_MIRScheduler();

    // --- virtual operations overridden here, in slot order ---
    // 1 at the end of a level (n_iter reached rlakt), at the end of the run
    // (DesiredRunLength moves) or when the time limit is exceeded.
    int Equilibrium() override;
    // T times Alpha; the next level is Run_Betta times longer.
    void UpdateTemperature() override;
    // 1 after DesiredRunLength moves, or when the time limit is exceeded.
    int Frozen() override;
    // Counts the move in IterationNumber, then the base acceptance.
    int Accept(float new_cost) override;
    ~SA_MIRScheduler() override;
    SA_Output* GetSchedulerOutput() override;
    int ReadConfig(std::istream& config) override;
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    // The trace event OutputInit of the chain; nothing else is printed.
    void ShowConfig(std::ostream& out) override;
    // Collective over comm: " Sched=MIR", the parallel fragment, and on
    // rank 0 the schedule's own values.
    void CreateLog(std::ostream& out, MPI_Comm comm) override;
    // Collective over comm (the world) when a temperature is derived: the
    // walk that measures the cost differences and the step times.
    void WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm) override;

    using SA_ParScheduler::CreateLog;
    using SA_ParScheduler::WarmingUp;

    // Prepares a run of rl trial moves: start temperature, number of levels,
    // cooling factor and level lengths, counters cleared. A run makes at
    // least one move, so 0 counts as 1.
    void SetDesiredRunLength(unsigned long rl);
    // Keeps the largest difference in dEmax and the smallest positive one
    // in dEmin.
    void UpdateEminEmax(float CostDiff);
    // Ts and Tf from the configured values or from dEmax and dEmin, both at
    // least 0.01 and finite.
    void UpdateTsTf();
    // Nothing: a run's levels are not reported one by one.
    void OutputSubchainStatistics(std::ostream& output);

    // True when the warming-up has to walk: a temperature is derived.
    bool DerivesTemperatures() const { return initialT == 0.0f || endT == 0.0f; }

    // --- read access for the solver and for tests ---
    float GetTs() const { return Ts; }
    float GetTf() const { return Tf; }
    float GetTsteps() const { return Tsteps; }
    float GetAlpha() const { return Alpha; }
    float GetRunBetta() const { return Run_Betta; }
    float GetRlakt() const { return rlakt; }
    float GetDEmax() const { return dEmax; }
    float GetDEmin() const { return dEmin; }
    unsigned long GetDesiredRunLength() const { return DesiredRunLength; }
    unsigned long GetIterationNumber() const { return IterationNumber; }
    double GetTimeAccept() const { return time_accept; }
    double GetTimeReset() const { return time_reset; }
    // Seconds of processor time a run may take; negative: no limit.
    long GetTimeLimit() const { return timelimit; }

protected:
    SA_Output samiroutput;
    float initialT;  // configured start temperature; 0: derive it
    float endT;      // configured final temperature; 0: derive it
    float Alpha_user;
    float Betta;
    float Ts;
    float Tf;
    float Tsteps;  // temperature levels of a run at the configured factor
    float rlakt;   // moves of the current level
    float Alpha;   // cooling factor in use
    float Run_Betta;
    // Counts of moves: unsigned long, as every iteration counter (a long
    // experiment makes more than 2^31 moves).
    unsigned long DesiredRunLength;
    unsigned long IterationNumber;  // all moves since construction
    float dEmax;
    float dEmin;  // 1e38 until a positive difference was met
    float Treset;
    float Tbest;
    float Temperature_Reset;  // 1 "true", 0 "false"; only reported
    double time_reset;        // mean wall-clock seconds of propose and undo
    double time_accept;       // mean wall-clock seconds of propose, evaluate, accept

private:
    // A derived temperature needs an acceptance ratio strictly between 0
    // and 1; any other value is replaced (once, with a message) by 0.9.
    void CheckDerivationRatio();
    // The warming-up's step times, the means over comm when it has several
    // processes, printed by its root (or without MPI).
    void TellStepTimes(MPI_Comm comm);
};

#endif
