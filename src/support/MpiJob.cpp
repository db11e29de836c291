/*
 * Answers questions about the MPI job so that callers need no case of their own for a process
 * without MPI: Rank and Size fall back to 0 and 1, and the reductions then hand back their input.
 * Start duplicates the world communicator into error_comm, FatalEverywhere meets the other
 * processes on it, and Finish frees it before finalising. Both fatal exits write out held console
 * text first, then the message, and leave through MPI_Abort or std::exit.
 */
#include "MpiJob.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>

#include "QuietConsole.h"
#include "constants.h"

namespace {

// A communicator of its own for the meeting of FatalEverywhere, so that it
// can match nothing but itself; made when MpiJob::Start initialised MPI.
MPI_Comm error_comm = MPI_COMM_NULL;

// How long a process that met an error everybody meets waits for the
// others before it takes them down with it.
constexpr double kMeetingSeconds = 10.0;

void FlushAll(std::ostream& out)
{
    out.flush();
    std::cout.flush();
    std::cerr.flush();
}

// Collective over comm: every process must call it or the others wait. Sum and division are done
// in T, so with unsigned long the values 3 and 4 on two processes give 7 / 2 = 3.
template <class T>
T MeanOf(T value, MPI_Datatype type, MPI_Comm comm)
{
    const int size = MpiJob::Size(comm);
    if (size == 1) return value;
    T sum = 0;
    MPI_Allreduce(&value, &sum, 1, type, MPI_SUM, comm);
    return sum / static_cast<T>(size);
}

}  // namespace

namespace MpiJob {

bool Initialized()
{
    int initialized = 0;
    MPI_Initialized(&initialized);
    return initialized != 0;
}

bool Running()
{
    if (!Initialized()) return false;
    int finalized = 0;
    MPI_Finalized(&finalized);
    return !finalized;
}

void Start(int* argc, char*** argv)
{
    if (Initialized()) return;
    MPI_Init(argc, argv);
    // Made only when this call initialised MPI; otherwise error_comm stays null and
    // FatalEverywhere aborts a job of several processes at once.
    MPI_Comm_dup(MPI_COMM_WORLD, &error_comm);
}

void Finish()
{
    if (!Running()) return;
    // Freeing a communicator is itself an MPI call, so it has to come before MPI_Finalize.
    if (error_comm != MPI_COMM_NULL) MPI_Comm_free(&error_comm);
    MPI_Finalize();
}

int Rank(MPI_Comm comm)
{
    if (comm == MPI_COMM_NULL || !Running()) return 0;
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    return rank;
}

int Size(MPI_Comm comm)
{
    if (comm == MPI_COMM_NULL || !Running()) return 1;
    int size = 1;
    MPI_Comm_size(comm, &size);
    return size;
}

MPI_Op BestOp()
{
    return OptType == Opt::MIN ? MPI_MIN : MPI_MAX;
}

MPI_Op BestLocOp()
{
    return OptType == Opt::MIN ? MPI_MINLOC : MPI_MAXLOC;
}

bool Everywhere(bool ok)
{
    if (Size(MPI_COMM_WORLD) == 1) return ok;
    int mine = ok ? 1 : 0;
    int all = 0;
    MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    return all != 0;
}

double Mean(double value, MPI_Comm comm) { return MeanOf(value, MPI_DOUBLE, comm); }

unsigned long Mean(unsigned long value, MPI_Comm comm)
{
    return MeanOf(value, MPI_UNSIGNED_LONG, comm);
}

bool ProbeEach(MPI_Comm comm, int source, int tag, MPI_Status* status,
               const std::function<bool(const MPI_Status&)>& take)
{
    for (;;) {
        int flag = 0;
        MPI_Iprobe(source, tag, comm, &flag, status);
        if (!flag) return false;
        // The probe does not remove a message. If take returned true without receiving it, the
        // same message could be found again and again.
        if (!take(*status)) return true;
    }
}

void AppendLog(const std::string& name, const std::string& text)
{
    std::ofstream log;
    if (!name.empty()) log.open(name, std::ios::out | std::ios::app);
    if (log.is_open()) {
        log << text;
        log.flush();
    }
    // Tested after the flush, so a write that fails late, on a full disk for instance, also sends
    // the text to standard output.
    if (!log.is_open() || !log)
        std::cout << "Cannot open logfile " << name << "! Logging to standard output:\n" << text;
    std::cout.flush();
}

[[noreturn]] void Fatal(std::ostream& out, const std::string& message)
{
    quiet_console::ReleaseHeld();
    out << message;
    FlushAll(out);
    if (Running() && Size(MPI_COMM_WORLD) > 1) MPI_Abort(MPI_COMM_WORLD, 1);
    std::exit(1);
}

[[noreturn]] void FatalEverywhere(std::ostream& out, const std::string& message)
{
    quiet_console::ReleaseHeld();
    out << message;
    FlushAll(out);
    if (Running() && Size(MPI_COMM_WORLD) > 1) {
        // Only a process that knows every other one ends the same way may
        // end on its own: MPI_Finalize would wait for the others forever.
        if (error_comm == MPI_COMM_NULL) MPI_Abort(MPI_COMM_WORLD, 1);
        MPI_Request meeting = MPI_REQUEST_NULL;
        // The barrier is non-blocking so that the wait can be given up: it completes only once
        // every process has entered it, and a plain MPI_Barrier would hang if one never came.
        MPI_Ibarrier(error_comm, &meeting);
        const double give_up = MPI_Wtime() + kMeetingSeconds;
        for (;;) {
            int met = 0;
            MPI_Test(&meeting, &met, MPI_STATUS_IGNORE);
            if (met) break;
            if (MPI_Wtime() > give_up) MPI_Abort(MPI_COMM_WORLD, 1);
            // 1000000 nanoseconds, a pause of 1 ms between tests, keeps the wait from using a
            // whole core.
            const struct timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
    Finish();
    std::exit(1);
}

}  // namespace MpiJob
