// The run sequence of a program and its fatal exits.
#include "SA_Program.h"

#include <cstring>
#include <iostream>
#include <ostream>
#include <vector>
#include <string>

#include "MpiJob.h"
#include "QuietConsole.h"
#include "SA_Initializer.h"
#include "SA_Problem.h"
#include "SA_Interrupt.h"
#include "SA_Solver.h"

namespace {

void PrintUsage(std::ostream& out, const char* program)
{
    out << "Usage: " << program << " [MPI-OPTIONS] [-cfg Filename]\n"
        << "       " << program << " --help | --version\n"
        << "\n"
        << "Anneals the problem of this program as the configuration file says: the\n"
        << "solver, its schedule, the data file, the log, solution and cost files.\n"
        << "Run it alone or as every process of an MPI job (mpirun -np N " << program << " ...).\n"
        << "\n"
        << "  -cfg Filename  the configuration file (default SA.cfg); when the program\n"
        << "                 is started by an absolute path, a relative name is taken\n"
        << "                 from the program's directory\n"
        << "  --help         this text\n"
        << "  --version      the library's version\n"
        << "\n"
        << "Exit status: 0 after a finished or interrupted run, 1 when the\n"
        << "configuration cannot be used, a self-test fails or a result cannot be\n"
        << "saved, 2 for an unknown option.\n"
        << "\n"
        << "Documentation (docs/ of the source tree, installed under share/doc/Quenchel):\n"
        << "  configuration.md  every section and keyword of the configuration file\n"
        << "  parallel.md       parallel runs, job scripts, interrupts\n"
        << "  own-problem.md    a program for a problem of your own\n"
        << "  trace.md          the trace resource file SA_Output.rsc\n";
}

// What the command line asks for before any configuration is read.
enum class Wanted { Run, Help, Version, Unknown };

// "--help" or "--version" among the arguments (not as the name after
// "-cfg"), or the first unknown option (in `unknown`): "-h", or a long
// option ("--...") that the problem does not take either. Other arguments,
// single-dash options among them, stay on the command line for the problem
// (EvaluateOptions) as they always have.
Wanted InformationWanted(int argc, char** argv, const SA_Problem& problem, std::string& unknown)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-cfg") == 0) {
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--help") == 0) return Wanted::Help;
        if (std::strcmp(argv[i], "--version") == 0) return Wanted::Version;
        const bool unknown_long = std::strncmp(argv[i], "--", 2) == 0 && !problem.TakesOption(argv[i]);
        if (unknown_long || std::strcmp(argv[i], "-h") == 0) {
            unknown = argv[i];
            return Wanted::Unknown;
        }
    }
    return Wanted::Run;
}

// Before anything is annealed, every process checks the paths it will
// write; when one cannot be written anywhere in the job, every process ends
// with status 1.
void RefuseUnwritablePaths(const SA_Solver& solver)
{
    const bool writable = solver.CheckOutputPaths();
    if (MpiJob::Everywhere(writable)) return;
    SA_FatalError(std::cout,
                  writable ? "An output path of another process cannot be written! The run "
                             "is not started.\n"
                           : "",
                  SA_ErrorScope::EveryProcess);
}

}  // namespace

const char* SA_Version()
{
    return QUENCHEL_VERSION_STRING;
}

int SA_RunProgram(int argc, char** argv, SA_Problem& problem)
{
    return SA_RunProgram(argc, argv, problem, {});
}

int SA_RunProgram(int argc, char** argv, SA_Problem& problem,
                  const std::vector<SA_Observer*>& observers)
{
    const char* program = argc > 0 ? argv[0] : "program";
    std::string unknown;
    switch (InformationWanted(argc, argv, problem, unknown)) {
    case Wanted::Help:
        PrintUsage(std::cout, program);
        return 0;
    case Wanted::Version:
        std::cout << "Quenchel " << SA_Version() << std::endl;
        return 0;
    case Wanted::Unknown:
        std::cout.flush();
        std::cerr << program << ": unknown option " << unknown << "\n";
        PrintUsage(std::cerr, program);
        return 2;
    case Wanted::Run:
        break;
    }

    int status = 0;
    {
        // Whether the console is quiet is known once the configuration has
        // been read: what comes before (the banner, the echo) waits.
        quiet_console::Hold();
        SA_Initializer initializer;
        SA_Solver* solver = initializer.ReadConfigFile(argc, argv, problem);
        quiet_console::Release(solver != nullptr && solver->IsQuiet());
        if (solver != nullptr) {
            for (SA_Observer* observer : observers)
                if (observer != nullptr) solver->AddObserver(*observer);
            RefuseUnwritablePaths(*solver);
            const SA_RunOutcome outcome = SA_RunSolver(*solver);
            std::cout.flush();
            delete solver;
            if (outcome.interrupted) {
                MpiJob::Finish();
                SA_EndAfterInterrupt();
            }
            status = outcome.status;
        } else if (initializer.ConfigFailed()) {
            status = 1;
        }
    }
    // The only end of MPI of a finished run: solvers that replaced one
    // another in the configuration shared it.
    MpiJob::Finish();
    quiet_console::End();
    return status;
}

SA_RunOutcome SA_RunSolver(SA_Solver& solver)
{
    solver.RunAnnealing();
    // An interrupt that arrived after the last poll of the run is carried
    // out now, as one during it.
    SA_CheckInterrupt();
    SA_RunOutcome outcome;
    outcome.interrupted = SA_RunInterrupted();
    // A job of several processes has finished its interrupted run in every
    // process together already (SA_ParSolver::FinishInterruptedRun).
    if (outcome.interrupted && !SA_InParallelRun()) solver.ConcludeInterruptedRun();
    solver.SummarizeJob(outcome.interrupted);
    solver.NotifyRunEnd(outcome.interrupted);
    outcome.status = solver.GetRunStatus();
    return outcome;
}

void SA_EndInterruptedRun(SA_Solver* solver)
{
    if (solver != nullptr) {
        // A job of several processes has finished its interrupted run in
        // every process together already (SA_ParSolver::FinishInterruptedRun).
        if (!SA_InParallelRun()) solver->ConcludeInterruptedRun();
        solver->SummarizeJob(true);
        std::cout.flush();
        delete solver;
    }
    MpiJob::Finish();
    SA_EndAfterInterrupt();
}

void SA_FatalError(std::ostream& out, const std::string& message, SA_ErrorScope scope)
{
    if (scope == SA_ErrorScope::EveryProcess) MpiJob::FatalEverywhere(out, message);
    MpiJob::Fatal(out, message);
}
