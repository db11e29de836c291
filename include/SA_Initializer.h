// Start-up of a run: the banner, the command line, the top-level
// configuration file, the creation of the solver it names, and the handling
// of interrupts (SIGINT, SIGTERM) while the solver runs.
#ifndef QUENCHEL_SA_INITIALIZER_H
#define QUENCHEL_SA_INITIALIZER_H

#include <csignal>
#include <string>

class SA_Problem;
class SA_Solver;

class SA_Initializer {
public:
    // Sets the default configuration file name and prints the banner on
    // standard error.
    SA_Initializer();
    ~SA_Initializer();
    SA_Initializer(const SA_Initializer&) = delete;
    SA_Initializer& operator=(const SA_Initializer&) = delete;

    // Echoes the command line, seeds the random generator, handles "-cfg",
    // reads the configuration file and returns the solver it configures
    // (owned by the caller), or null when the file cannot be used. Registers
    // the interrupt handler and lets the problem take its own options.
    SA_Solver* ReadConfigFile(int argc, char** argv, SA_Problem& probl);
    // true when the last ReadConfigFile returned no solver because of an
    // error it reported; false after a file that simply names no solver.
    bool ConfigFailed() const { return Failed; }

private:
    std::string ConfigFileName;
    bool Failed = false;
};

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
