// The interrupt state of a run: the solver an interrupt acts on, the
// handler of SIGINT and SIGTERM, and the orderly shutdown that the annealing
// loops carry out when they find an interrupt recorded. The start-up code
// installs the handler; every solver loop and the hill climber poll it.
#ifndef QUENCHEL_SA_INTERRUPT_H
#define QUENCHEL_SA_INTERRUPT_H

#include <csignal>
#include <mpi.h>

class SA_Solver;

// The solver an interrupt acts on; cleared when that solver is destroyed.
extern SA_Solver* running_solver;
// Interrupts handled so far.
extern int nsignals;
// The SIGINT and SIGTERM dispositions that were in force before SigIntAction.
extern struct sigaction old_sighandler;
extern struct sigaction old_sigtermhandler;

// Interrupts received; the signal handler only counts them here, the
// annealing loops act on them through SA_CheckInterrupt.
extern volatile std::sig_atomic_t sa_sigint_count;

// The handler of SIGINT and SIGTERM: records the interrupt, nothing else (it
// ends the process at once from the fourth interrupt on).
void SigIntAction(int signumber);

// Makes solver the running solver and registers SigIntAction for SIGINT and
// SIGTERM, keeping the dispositions it replaces.
void SA_InstallInterruptHandler(SA_Solver* solver);

// Carries out every interrupt recorded but not yet handled: the first runs
// the hill climber on the running solver, writes its solution, destroys it
// and ends the process with status 0; later ones give up more of that.
void SA_HandleInterrupts();

// Called by the annealing loops once per step; costs one load while no
// interrupt has arrived.
inline void SA_CheckInterrupt()
{
    if (sa_sigint_count != 0) SA_HandleInterrupts();
}

// For walks outside the annealing loops (the warming-up): in a single
// process carries out a recorded interrupt at once, like the loops' poll;
// in a parallel run true once the job is to stop, so that the walk ends
// early and the processes reach the loop's end together.
bool SA_WalkInterrupted();

// Interrupts of a job of several processes. A process cannot end on its
// own while the others may wait for it in a collective operation, so
// between SA_BeginParallelRun and the end of the process an interrupt does
// not end it at the loops' poll points. Instead the interrupted process
// sends a stop notice to every other process; each process leaves its
// annealing loop where its solver can (SA_StopWanted), and all of them meet
// in SA_EndParallelRun, which tells every process whether the job was
// interrupted. The solver then finishes the interrupted run in every
// process together: hill climb, one writer of the result files, MPI
// finalised by all, status 0 (SA_EndInterruptedParallelRun). A third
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
// Every process of the job together, after the result files were written:
// destroys the running solver, finalises MPI, prints
// "Solver deleted!" and ends the process with status 0.
[[noreturn]] void SA_EndInterruptedParallelRun();

#endif
