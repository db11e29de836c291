// The run sequence of a program built on the library, and the ends of a
// program after an error that the problem class meets.
//
// A program holds one problem class; its main creates the problem and
// hands it to SA_RunProgram:
//
//     int main(int argc, char** argv)
//     {
//         MyProblem problem;
//         return SA_RunProgram(argc, argv, problem);
//     }
#ifndef QUENCHEL_SA_PROGRAM_H
#define QUENCHEL_SA_PROGRAM_H

#include <iosfwd>
#include <string>
#include <vector>

class SA_Observer;
class SA_Problem;
class SA_Solver;

// The library's version, as "--version" prints it.
const char* SA_Version();

// The whole program: "--help" or "--version" as the first argument prints
// the usage or the version and ends with status 0, before any
// configuration is read; "-h" or a long option ("--...") that neither the
// program nor the problem takes (SA_Problem::TakesOption) prints the usage
// on standard error and ends with status 2, before anything else. Otherwise: the start-up banner, the configuration
// file (SA.cfg or the one named after "-cfg"), the solver it names, the
// run, MPI ended once at the end. Returns the exit status for main:
//   0  a finished run, or a configuration that names no solver;
//   1  a configuration that cannot be used (missing file, unknown solver
//      or algorithm, a section its reader refuses), a failed self-test, or
//      a result that could not be saved;
//   2  an unknown option.
// An interrupt (Ctrl-C, SIGTERM, SIGUSR1, SIGUSR2) ends the program from
// inside with status 0 after the best solution has been written.
int SA_RunProgram(int argc, char** argv, SA_Problem& problem);
// The same with observers (SA_Observer.h) attached to the solver that the
// configuration names; they stay the caller's.
int SA_RunProgram(int argc, char** argv, SA_Problem& problem,
                  const std::vector<SA_Observer*>& observers);

// How a run ended.
struct SA_RunOutcome {
    // The exit status a program would end with (as SA_RunProgram's).
    int status = 0;
    // An interrupt or an observer's stop ended it.
    bool interrupted = false;
};

// The run of a solver made by SA_Initializer, without ending the program:
// RunAnnealing, then, when an interrupt or a stop ended it, the end of the
// interrupted run (hill climb and writing as far as further interrupts
// allow; a third interrupt still ends the process), then the observers' end
// (SA_Solver::NotifyRunEnd). In a job of several processes every process
// calls it. SA_RunProgram is this run between the configuration and the end
// of MPI.
SA_RunOutcome SA_RunSolver(SA_Solver& solver);

// The end of a program whose run an interrupt ended (SA_CheckInterrupt
// returned true, or SA_RunInterrupted() holds after RunAnnealing): the
// solver of a run of one process finishes it (hill climb and writing, as
// far as further interrupts allow), the solver is destroyed, MPI ended, and
// the program ends with status 0 after "Solver deleted!". SA_RunProgram
// calls it; a main of its own may too.
[[noreturn]] void SA_EndInterruptedRun(SA_Solver* solver);

// How far an error reaches in a job of several processes.
enum class SA_ErrorScope {
    // Only this process may have met it (its own state, a broken message):
    // the whole job is ended at once (MPI_Abort with status 1).
    ThisProcess,
    // Every process meets it at the same point, e.g. a data file that all
    // of them read: each process ends itself with status 1, after its
    // message, and none is killed by the others.
    EveryProcess,
};

// Ends the program with status 1: prints message (as it is, no line end
// added) to out, flushes the standard streams and ends as scope says. In a
// run of one process both scopes simply end it.
[[noreturn]] void SA_FatalError(std::ostream& out, const std::string& message,
                                SA_ErrorScope scope = SA_ErrorScope::ThisProcess);

#endif
