// The interrupt state of a run: the solver an interrupt acts on, the
// handler of SIGINT and SIGTERM, and the orderly shutdown that the annealing
// loops carry out when they find an interrupt recorded. The start-up code
// installs the handler; every solver loop and the hill climber poll it.
#ifndef QUENCHEL_SA_INTERRUPT_H
#define QUENCHEL_SA_INTERRUPT_H

#include <csignal>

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

#endif
