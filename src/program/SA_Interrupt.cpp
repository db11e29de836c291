// The interrupt state of a run and the orderly shutdown after an interrupt.
#include "SA_Interrupt.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mpi.h>
#include <unistd.h>
#include <vector>

#include "MpiJob.h"
#include "ResultStore.h"

SA_Solver* running_solver = nullptr;
int nsignals = 0;
struct sigaction old_sighandler;
struct sigaction old_sigtermhandler;
volatile std::sig_atomic_t sa_sigint_count = 0;

namespace {

volatile std::sig_atomic_t sa_last_signal = SIGINT;
// A real signal arrived (not only a stop request).
volatile std::sig_atomic_t sa_signal_seen = 0;
// The run's stop was asked for by SA_RequestInterrupt; it is the first interrupt
// counted.
bool stop_requested = false;
// SA_InstallInterruptHandler has replaced the dispositions.
bool handler_installed = false;

// The stop notices of a parallel run, on a communicator of their own so
// that they never meet the solvers' messages.
constexpr int kStopTag = 17;
bool parallel_run = false;
bool notices_open = false;
MPI_Comm stop_comm = MPI_COMM_NULL;
MPI_Request notice_request = MPI_REQUEST_NULL;
int notice_buffer = 0;
bool notice_received = false;
bool notices_sent = false;
// Some process of the job was interrupted: the run ended for all of them.
bool job_interrupted = false;
std::vector<MPI_Request> sent_requests;
std::vector<int> sent_buffers;
bool stop_wanted = false;
unsigned long polls = 0;

void SendNotices()
{
    if (notices_sent || !notices_open) return;
    notices_sent = true;
    const int size = MpiJob::Size(stop_comm);
    const int rank = MpiJob::Rank(stop_comm);
    sent_buffers.assign(static_cast<size_t>(size), rank);
    for (int r = 0; r < size; ++r) {
        if (r == rank) continue;
        sent_requests.push_back(MPI_REQUEST_NULL);
        MPI_Isend(&sent_buffers[static_cast<size_t>(r)], 1, MPI_INT, r, kStopTag, stop_comm,
                  &sent_requests.back());
    }
}

bool NoticeArrived()
{
    if (!notices_open || notice_received) return notice_received;
    int flag = 0;
    MPI_Test(&notice_request, &flag, MPI_STATUS_IGNORE);
    if (flag) notice_received = true;
    return notice_received;
}

struct sigaction old_sigusr1handler;
struct sigaction old_sigusr2handler;

// The signals that interrupt a run, each with the disposition ours replaced.
// SIGINT comes from the keyboard; batch systems send SIGTERM, SIGUSR1 or
// SIGUSR2 ahead of the end of a job's slot (the launcher passes SIGUSR1 and
// SIGUSR2 on to the processes at once, SIGTERM only after its timeout).
struct InterruptSignal {
    int signumber;
    struct sigaction* previous;
};
const InterruptSignal kInterruptSignals[] = {{SIGINT, &old_sighandler},
                                             {SIGTERM, &old_sigtermhandler},
                                             {SIGUSR1, &old_sigusr1handler},
                                             {SIGUSR2, &old_sigusr2handler}};

// Hands the interrupt on to the handler that was installed before ours,
// when that is a real one.
void CallPreviousHandler(int signumber)
{
    const struct sigaction* found = nullptr;
    for (const InterruptSignal& s : kInterruptSignals)
        if (s.signumber == signumber) found = s.previous;
    if (found == nullptr) return;
    const struct sigaction& previous = *found;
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

}  // namespace

void SA_InstallInterruptHandler(SA_Solver* solver)
{
    running_solver = solver;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SigIntAction;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Every one of them gets the same orderly shutdown as an interrupt from
    // the keyboard.
    for (const InterruptSignal& s : kInterruptSignals) sigaction(s.signumber, &action, s.previous);
    handler_installed = true;
}

void SA_RequestInterrupt()
{
    if (stop_requested || sa_sigint_count != 0) return;
    stop_requested = true;
    sa_sigint_count = sa_sigint_count + 1;
}

bool SA_InterruptRequested()
{
    return stop_requested;
}

void SA_ResetInterruptState()
{
    if (handler_installed) {
        for (const InterruptSignal& s : kInterruptSignals) sigaction(s.signumber, s.previous, nullptr);
        handler_installed = false;
    }
    running_solver = nullptr;
    sa_sigint_count = 0;
    sa_signal_seen = 0;
    nsignals = 0;
    stop_requested = false;
    parallel_run = false;
    job_interrupted = false;
    stop_wanted = false;
    polls = 0;
}

void SigIntAction(int signumber)
{
    sa_last_signal = signumber;
    sa_signal_seen = 1;
    sa_sigint_count = sa_sigint_count + 1;
    // From the fourth interrupt on nothing of the shutdown is waited for.
    if (sa_sigint_count >= 4) _exit(0);
}

namespace {

// Counts the next interrupt and tells which step of the shutdown it asks
// for: the first the hill climber, the second going down; the third ends
// the process at once (in a parallel run the whole job: the other
// processes cannot be waited for any longer).
void CountInterrupt()
{
    if (stop_requested && nsignals == 0)
        std::cout << "Stop requested!" << std::endl;
    else
        std::cout << "Signal No: " << sa_last_signal << " caught!\n"
                  << "allready caught " << nsignals << " signals!" << std::endl;
    ++nsignals;
    if (nsignals == 1) {
        std::cout << "Invoking HillClimber!" << std::endl;
        return;
    }
    if (nsignals == 2) {
        std::cout << "Going down!" << std::endl;
        return;
    }
    if (nsignals == 3) std::cout << "Aborting, no solution written!!!" << std::endl;
    if (parallel_run) MPI_Abort(MPI_COMM_WORLD, 0);
    std::exit(0);
}

// An interrupt in a parallel run: the messages of the orderly shutdown;
// what they announce happens when the job has stopped.
void HandleParallelInterrupts()
{
    while (nsignals < sa_sigint_count) {
        stop_wanted = true;
        SendNotices();
        CountInterrupt();
    }
}

}  // namespace

void SA_BeginParallelRun()
{
    if (notices_open) return;
    parallel_run = true;
    MPI_Comm_dup(MPI_COMM_WORLD, &stop_comm);
    MPI_Irecv(&notice_buffer, 1, MPI_INT, MPI_ANY_SOURCE, kStopTag, stop_comm, &notice_request);
    notices_open = true;
    notice_received = false;
    notices_sent = false;
    stop_wanted = false;
    // An interrupt that came before the run still counts.
    if (sa_sigint_count != 0) HandleParallelInterrupts();
}

bool SA_InParallelRun()
{
    return parallel_run;
}

bool SA_WalkInterrupted()
{
    if (parallel_run) return SA_PollStop();
    return SA_CheckInterrupt();
}

bool SA_StopWanted()
{
    if (sa_sigint_count != nsignals) HandleParallelInterrupts();
    if (!stop_wanted && NoticeArrived()) stop_wanted = true;
    return stop_wanted;
}

void SA_RequestStop()
{
    stop_wanted = true;
    SendNotices();
}

bool SA_AgreeOnStop(MPI_Comm comm)
{
    int mine = SA_StopWanted() ? 1 : 0, any = 0;
    MPI_Allreduce(&mine, &any, 1, MPI_INT, MPI_MAX, comm);
    if (any) stop_wanted = true;
    return any != 0;
}

bool SA_PollStop()
{
    if (stop_wanted) return true;
    if (sa_sigint_count != nsignals) return SA_StopWanted();
    if ((++polls & 1023UL) != 0) return false;
    return SA_StopWanted();
}

bool SA_EndParallelRun()
{
    if (!notices_open) return nsignals > 0;
    // Wait for the others without blocking, so that an interrupt of this
    // process still reaches those that are running.
    MPI_Request barrier = MPI_REQUEST_NULL;
    MPI_Ibarrier(stop_comm, &barrier);
    for (;;) {
        int done = 0;
        MPI_Test(&barrier, &done, MPI_STATUS_IGNORE);
        if (done) break;
        if (sa_sigint_count != nsignals) HandleParallelInterrupts();
        const struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    // No notice is sent from here on: count them and collect every one.
    int mine[2] = {notices_sent ? 1 : 0, (nsignals > 0 || sa_sigint_count != 0) ? 1 : 0};
    int all[2] = {0, 0};
    MPI_Allreduce(mine, all, 2, MPI_INT, MPI_SUM, stop_comm);
    int expected = all[0] - mine[0];
    if (notice_received) --expected;
    if (expected > 0 && !notice_received) {
        MPI_Wait(&notice_request, MPI_STATUS_IGNORE);
        notice_received = true;
        --expected;
    }
    if (!notice_received) {
        MPI_Cancel(&notice_request);
        MPI_Wait(&notice_request, MPI_STATUS_IGNORE);
    }
    for (; expected > 0; --expected) {
        int from = 0;
        MPI_Recv(&from, 1, MPI_INT, MPI_ANY_SOURCE, kStopTag, stop_comm, MPI_STATUS_IGNORE);
    }
    if (!sent_requests.empty())
        MPI_Waitall(static_cast<int>(sent_requests.size()), sent_requests.data(),
                    MPI_STATUSES_IGNORE);
    sent_requests.clear();
    MPI_Comm_free(&stop_comm);
    notices_open = false;
    job_interrupted = all[1] > 0;
    return job_interrupted;
}

bool SA_RunInterrupted()
{
    return parallel_run ? job_interrupted : nsignals > 0;
}

void SA_EndAfterInterrupt()
{
    std::cout << "Solver deleted!" << std::endl;
    std::cout.flush();
    // The handler before ours is called as the interrupt's last act; in a
    // job of several processes it would be the MPI layer's, which ends the
    // job by signal instead of in order.
    // A stop that only an observer asked for has no handler to pass on to.
    if (!parallel_run && sa_signal_seen) CallPreviousHandler(sa_last_signal);
    std::exit(result_store::SaveFailed() ? 1 : 0);
}

void SA_HandleInterrupts()
{
    if (parallel_run) {
        HandleParallelInterrupts();
        return;
    }
    // One interrupt a call: the solver carries out each step of the
    // shutdown in its turn, and the next interrupt is seen between them.
    if (nsignals < sa_sigint_count) CountInterrupt();
}
