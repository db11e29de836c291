// The chain length the processes of a parallel schedule agree on at the
// warming-up, so that all clusters divide the same length. Internal to the
// library.
#ifndef QUENCHEL_SCHEDULE_PARALLELCHAIN_H
#define QUENCHEL_SCHEDULE_PARALLELCHAIN_H

#include <mpi.h>

// Collective over comm: the mean of the local lengths, rounded down.
inline unsigned long MeanOverProcesses(unsigned long local, MPI_Comm comm)
{
    unsigned long sum = 0;
    MPI_Allreduce(&local, &sum, 1, MPI_UNSIGNED_LONG, MPI_SUM, comm);
    int size = 1;
    MPI_Comm_size(comm, &size);
    return sum / static_cast<unsigned long>(size);
}

#endif
