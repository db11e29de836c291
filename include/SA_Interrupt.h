// The interrupt state of a run: the handler of the interrupts (SIGINT,
// SIGTERM, SIGUSR1 and SIGUSR2), the interrupts it recorded and their
// messages, and the stop notices of a job of several processes. This module only records and reports: the annealing
// loops poll it and leave at a poll point when an interrupt has come; the
// solver then finishes the run (hill climb, writing) and the run sequence
// ends the program (SA_EndInterruptedRun, SA_Program.h). The start-up code
// installs the handler.
#ifndef QUENCHEL_SA_INTERRUPT_H
#define QUENCHEL_SA_INTERRUPT_H

#include <csignal>
#include <mpi.h>

class SA_Solver;

// The solver of the run; cleared when that solver is destroyed.
extern SA_Solver* running_solver;
// Interrupts handled so far.
extern int nsignals;
// The SIGINT and SIGTERM dispositions that were in force before SigIntAction.
extern struct sigaction old_sighandler;
extern struct sigaction old_sigtermhandler;

// Interrupts received; the signal handler only counts them here, the
// annealing loops find them through SA_CheckInterrupt.
extern volatile std::sig_atomic_t sa_sigint_count;

// The handler of the interrupts: records the interrupt, nothing else (it
// ends the process at once from the fourth interrupt on).
void SigIntAction(int signumber);

// Makes solver the running solver and registers SigIntAction for SIGINT,
// SIGTERM, SIGUSR1 and SIGUSR2 (the signals batch systems send ahead of the
// end of a job), keeping the dispositions it replaces.
void SA_InstallInterruptHandler(SA_Solver* solver);

// Takes the interrupts recorded but not yet handled and prints their
// messages. In a run of one process one interrupt a call: the first
// announces the hill climb ("Invoking HillClimber!"), the second the end
// without it ("Going down!"); the third ends the process at once with
// status 0, no solution written. In a job of several processes all of them,
// as SA_StopWanted.
void SA_HandleInterrupts();

// Called by the annealing loops once per step (costs one load while no
// interrupt has arrived): true once an interrupt has come, after its
// messages; the loop then leaves.
inline bool SA_CheckInterrupt()
{
    if (sa_sigint_count == 0) return false;
    SA_HandleInterrupts();
    return true;
}

// Asks the run to stop as one interrupt does (an observer's stop, see
// SA_Observer.h): the loops leave at their next poll point and the run ends
// in order, with "Stop requested!" instead of the signal's messages. Does
// nothing once the run is stopping. Not for signal handlers.
void SA_RequestInterrupt();
// True when the stop of the run was asked for by SA_RequestInterrupt.
bool SA_InterruptRequested();

// For a process that makes several runs (an interpreter that loads the
// library): puts back the dispositions of the interrupt signals that
// SA_InstallInterruptHandler replaced and forgets the interrupts and stop
// requests of the run that ended, so that the next one starts afresh.
void SA_ResetInterruptState();

// For walks outside the annealing loops (the warming-up): true once the
// run is to stop (in a single process like SA_CheckInterrupt, in a parallel
// run like SA_PollStop), so that the walk ends early and the run's end
// carries out the interrupt.
bool SA_WalkInterrupted();

// True when the run was ended by an interrupt: of this process in a run of
// one process, of any process in a job of several (known to all of them
// from SA_EndParallelRun on).
bool SA_RunInterrupted();

// The last words of an interrupted program, after the solver has been
// destroyed and MPI ended: "Solver deleted!"; in a run of one process the
// handler that was in force before ours is called; then the process ends
// with status 0 (1 when a result could not be saved).
[[noreturn]] void SA_EndAfterInterrupt();

// Interrupts of a job of several processes. A process cannot end on its
// own while the others may wait for it in a collective operation, so
// between SA_BeginParallelRun and the end of the process an interrupt does
// not end it at the loops' poll points. Instead the interrupted process
// sends a stop notice to every other process; each process leaves its
// annealing loop where its solver can (SA_StopWanted), and all of them meet
// in SA_EndParallelRun, which tells every process whether the job was
// interrupted. The solver then finishes the interrupted run in every
// process together: hill climb, one writer of the result files; the run
// sequence ends the program in every process (MPI finalised by all,
// status 0). A third
// interrupt aborts the job without writing; a fourth ends the process at
// once.

// Collective over MPI_COMM_WORLD (MPI initialised): starts the handling above.
void SA_BeginParallelRun();
// True while the handling above is in force.
bool SA_InParallelRun();
// True once this process was interrupted or has received a stop notice;
// sends this process's notice the first time it is true because of an
// interrupt of its own. Prints the interrupt messages.
bool SA_StopWanted();
// A stop of the whole job that is no interrupt (the target cost reached):
// SA_StopWanted holds from now on and the other processes are sent the
// stop notice, so that every process leaves its loop at its next poll
// point; SA_EndParallelRun then tells them all that the job was not
// interrupted, and it ends as a finished run.
void SA_RequestStop();
// Collective over comm: true in every process of comm when SA_StopWanted
// is true in one of them; from then on SA_StopWanted is true in all of them.
bool SA_AgreeOnStop(MPI_Comm comm);
// Cheap enough for every step: looks at the notices only every 1024th call.
bool SA_PollStop();
// Collective over MPI_COMM_WORLD: waits for every process (while waiting it
// still passes an interrupt of its own on to the others), collects every
// notice sent, and returns in every process whether any process of the job
// was interrupted. Nothing of the notices is left pending afterwards.
bool SA_EndParallelRun();

#endif
