// The interrupt state of a run and the orderly shutdown after an interrupt.
#include "SA_Interrupt.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mpi.h>
#include <unistd.h>

#include "SA_Solver.h"

SA_Solver* running_solver = nullptr;
int nsignals = 0;
struct sigaction old_sighandler;
struct sigaction old_sigtermhandler;
volatile std::sig_atomic_t sa_sigint_count = 0;

namespace {

volatile std::sig_atomic_t sa_last_signal = SIGINT;

void FinalizeMPI()
{
    int initialized = 0;
    MPI_Initialized(&initialized);
    if (!initialized) return;
    int finalized = 0;
    MPI_Finalized(&finalized);
    if (!finalized) MPI_Finalize();
}

// Hands the interrupt on to the handler that was installed before ours,
// when that is a real one.
void CallPreviousHandler(int signumber)
{
    const struct sigaction& previous = signumber == SIGTERM ? old_sigtermhandler : old_sighandler;
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction == nullptr) return;
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        info.si_signo = signumber;
        info.si_code = SI_USER;
        previous.sa_sigaction(signumber, &info, nullptr);
        return;
    }
    if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN ||
        previous.sa_handler == nullptr)
        return;
    previous.sa_handler(signumber);
}

// The end of an orderly shutdown after an interrupt.
[[noreturn]] void EndAfterInterrupt(int signumber)
{
    std::cout << "Solver deleted!" << std::endl;
    std::cout.flush();
    CallPreviousHandler(signumber);
    std::exit(0);
}

void DestroyRunningSolver()
{
    if (running_solver == nullptr) return;
    delete running_solver;  // clears running_solver
    running_solver = nullptr;
    // The sequential solver leaves MPI to the entry point, which is not
    // reached any more.
    FinalizeMPI();
}

}  // namespace

void SA_InstallInterruptHandler(SA_Solver* solver)
{
    running_solver = solver;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SigIntAction;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &old_sighandler);
    // Batch systems end a job with SIGTERM before they kill it: that gets
    // the same orderly shutdown as an interrupt from the keyboard.
    sigaction(SIGTERM, &action, &old_sigtermhandler);
}

void SigIntAction(int signumber)
{
    sa_last_signal = signumber;
    sa_sigint_count = sa_sigint_count + 1;
    // From the fourth interrupt on nothing of the shutdown is waited for.
    if (sa_sigint_count >= 4) _exit(0);
}

void SA_HandleInterrupts()
{
    while (nsignals < sa_sigint_count) {
        const int signumber = sa_last_signal;
        std::cout << "Signal No: " << signumber << " caught!\n"
                  << "allready caught " << nsignals << " signals!" << std::endl;
        ++nsignals;
        switch (nsignals) {
        case 1:
            std::cout << "Invoking HillClimber!" << std::endl;
            if (running_solver != nullptr) {
                running_solver->HillClimber();  // checks for further interrupts itself
                SA_HandleInterrupts();
                running_solver->WriteSolution();
                SA_HandleInterrupts();
                DestroyRunningSolver();
            }
            EndAfterInterrupt(signumber);
        case 2:
            std::cout << "Going down!" << std::endl;
            if (running_solver != nullptr) {
                running_solver->WriteSolution();
                SA_HandleInterrupts();
                DestroyRunningSolver();
            }
            EndAfterInterrupt(signumber);
        case 3:
            std::cout << "Aborting, no solution written!!!" << std::endl;
            std::exit(0);
        default:
            std::exit(0);
        }
    }
}
