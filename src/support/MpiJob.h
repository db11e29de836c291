// The MPI job this process belongs to, asked in one place: whether MPI
// runs, ranks and sizes (a process without MPI is rank 0 of one), the
// reductions that follow the optimisation direction, the mean over a
// communicator, the run log's appender, the start and the end of MPI, and
// the fatal exits. The solvers, schedulers and the run sequence ask this
// module instead of calling MPI's start-up and shutdown themselves.
#ifndef QUENCHEL_MPIJOB_H
#define QUENCHEL_MPIJOB_H

#include <functional>
#include <iosfwd>
#include <mpi.h>
#include <string>

namespace MpiJob {

// MPI initialised and not yet finalised.
bool Running();
// MPI initialised at some time (running or already finalised).
bool Initialized();

// Initialises MPI unless it was initialised before; every process of the
// job calls it at the same point. MPI may take its own options out of the
// arguments. MPI ends only with Finish, once per process, at the end of
// the program: solvers created one after the other share one MPI.
void Start(int* argc, char*** argv);
// Finalises MPI if it runs; nothing may use MPI afterwards.
void Finish();

// Rank of this process in comm: 0 without MPI or for a null communicator.
int Rank(MPI_Comm comm);
// Number of processes of comm: 1 without MPI or for a null communicator.
int Size(MPI_Comm comm);
// Rank 0 of comm (true without MPI): the process that speaks for comm.
inline bool IsRoot(MPI_Comm comm) { return Rank(comm) == 0; }

// The reduction of a best cost for the optimisation direction (MPI_MIN or
// MPI_MAX) and of a (cost, rank) pair (MPI_MINLOC or MPI_MAXLOC: ties go
// to the lowest rank).
MPI_Op BestOp();
MPI_Op BestLocOp();

// Collective over the world: true when ok holds in every process of the
// job (ok itself without MPI).
bool Everywhere(bool ok);

// The mean of value over every process of comm, known to all of them
// (value itself without MPI or for a communicator of one).
double Mean(double value, MPI_Comm comm);
// The same for counts, rounded down.
unsigned long Mean(unsigned long value, MPI_Comm comm);

// Takes the messages from source with tag (wildcards allowed) that are
// waiting on comm, in their order of arrival: each one probed is handed to
// take, which receives it (true) or leaves it waiting (false). Returns true
// with the status of the message left, false once none is waiting.
bool ProbeEach(MPI_Comm comm, int source, int tag, MPI_Status* status,
               const std::function<bool(const MPI_Status&)>& take);

// Appends text to the log file name; when no name is given or the file
// cannot be written, says so and prints text on standard output instead.
void AppendLog(const std::string& name, const std::string& text);

// Fatal exits, after the caller's message has been printed to out: out and
// the standard streams are flushed first.
// An error this process may have met alone: in a job of several processes
// the others may wait for it in a collective operation, so the whole job
// ends (MPI_Abort with status 1); otherwise the process ends with status 1.
[[noreturn]] void Fatal(std::ostream& out, const std::string& message);
// An error that every process of the job meets at the same point (they
// all read the same input): each process finalises MPI and ends with
// status 1 on its own. A process that waits in vain for the others (its
// input differed) ends the whole job as Fatal does.
[[noreturn]] void FatalEverywhere(std::ostream& out, const std::string& message);

}  // namespace MpiJob

#endif
