// Base of the schedules that run in several MPI processes at once: every
// process owns its own scheduler, and the schedulers of a communicator meet
// in two places, the run-log fragment (counters and energies combined at
// rank 0) and the warming-up (start-temperature estimates averaged).
#ifndef QUENCHEL_SA_PARSCHEDULER_H
#define QUENCHEL_SA_PARSCHEDULER_H

#include <iosfwd>
#include <mpi.h>

#include "SA_Scheduler.h"

class SA_BudgetScheduler;

class SA_ParScheduler : public SA_Scheduler {
public:
    SA_ParScheduler();

    // --- virtual operations of SA_Scheduler overridden here ---
    ~SA_ParScheduler() override;
    SA_Output* GetSchedulerOutput() override;

    // --- virtual operations added here ---
    // Collective over comm: rank 0 of comm appends the combined fragment.
    // Without a parallel solver (myrank < 0) the sequential fragment.
    virtual void CreateLog(std::ostream& output, MPI_Comm comm);
    // The sequential base warming-up; comm is not used. The concrete
    // parallel schedules override it with a collective one.
    virtual void WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm);
    // True when the end of a chain (Frozen) is decided together by the
    // processes of the whole job, so that all of them end their chains in
    // step; false when each process or max cluster decides on its own.
    virtual bool CouplesChainEnds() const { return false; }
    // The schedule the exchange of "ExchangeAlg" runs under: the budget
    // schedule itself; null for every other schedule.
    virtual SA_BudgetScheduler* ExchangeSchedule() { return nullptr; }

    using SA_Scheduler::CreateLog;
    using SA_Scheduler::WarmingUp;
    using SA_Scheduler::AartsWarmingUp;

    // Collective over comm when it has more than one process: every process
    // walks length steps on its own; all return the mean of the usable
    // estimates.
    double AartsWarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, long length, MPI_Comm comm);

protected:
    // One process's contribution to the log reduction, and the sums. The
    // counts travel as doubles, which hold every count up to 2^53 exactly.
    struct LogRecord {
        double tot_iter;
        double tot_acc;
        double StartE;
        double E;
    };

    SA_Output saparoutput;
    LogRecord in;
    LogRecord out;
};

#endif
