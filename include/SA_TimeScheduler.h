// Geometric cooling schedule fitted to a budget of processor time: before
// the annealing starts it measures how long one iteration takes, estimates
// how many temperature steps the geometric cooling needs from the start
// temperature down to an end temperature, and sets the chain length so that
// all chains together fill the time limit. Alternatively the run ends when a
// given solution quality (a cost) is passed. Everything else is the parallel
// geometric schedule's.
#ifndef QUENCHEL_SA_TIMESCHEDULER_H
#define QUENCHEL_SA_TIMESCHEDULER_H

#include <iosfwd>
#include <mpi.h>

#include "SA_EasyScheduler.h"

class SA_TimeScheduler : public SA_EasyScheduler {
public:
    SA_TimeScheduler();

    // Without a goal: with a time limit 1 once it is exceeded (the run works
    // until its limit, however frozen the chain); without one the geometric
    // schedule's test. With a goal: the goal test.
    int Frozen() override;
    ~SA_TimeScheduler() override;
    int ReadConfig(std::istream& config) override;
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    void StateFields(SA_StateFields& fields) override;
    // The geometric warming-up over comm, then the time planning. Every
    // process of the world takes part (the iteration time is averaged over
    // the world, and with a goal the deciding processes are found).
    void WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm) override;
    // The masters' chain statistics; with a goal also their best energy,
    // so that the goal is tested on the best of all chains.
    void CollectSubchainStatistics(MPI_Comm comm) override;
    // With a goal the deciding processes stop at the same chain end.
    bool CouplesChainEnds() const override { return sqset == 1; }

    using SA_ParScheduler::WarmingUp;

    double GetAvgIterTime() { return avgitert; }
    double GetAvgDeltaC() { return avgdeltac; }
    long GetEstimatedSteps() { return ets; }
    float GetEndT() { return EndT; }
    float GetSQGoal() { return SQGoal; }
    int GoalSet() { return sqset; }

protected:
    double avgitert;   // processor seconds per iteration, averaged over the world
    double avgdeltac;  // mean |cost difference| of a proposal during the measurement
    long ets;          // estimated number of temperature steps
    float EndT;        // end temperature of the estimate; negative: derived
    float SQGoal;      // solution-quality goal: a cost to be passed
    int sqset;         // 1 when a goal is configured

    // Multiplications by factor that bring startvalue to a value not above
    // endvalue; -1 when factor is not below 1.
    int iterate(float startvalue, float endvalue, float factor);
    // Real annealing iterations at the current temperature, at least 100
    // and at least one chain; sets avgitert and avgdeltac.
    void determineAvgIterTime(SA_Problem* P, SA_Solution* State, SA_Solution* BestSolution);
    // EndT (derived when negative) and ets.
    void eastimateTempSteps();
    // The chain length that fills the time limit with ets steps of
    // avgitert per iteration; keeps the present one (with a warning) when
    // no plan can be made. report: print the warnings.
    void PlanChainLength(bool report);

private:
    MPI_Comm deciders;  // with a goal: the processes that evaluate Frozen
    float collected_best;  // best energy of the other masters, collected at the chief
    int have_collected;
};

#endif
