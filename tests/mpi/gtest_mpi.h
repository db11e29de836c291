// Helpers of the GoogleTest programs that run inside an MPI job (their
// main is gtest_mpi_main.cpp). Every process runs every test in the same
// order, so a test may use collectives; an assertion that leaves a test
// early must be one every process takes alike, or the others wait for
// ever in the next collective.
#ifndef QUENCHEL_TESTS_GTEST_MPI_H
#define QUENCHEL_TESTS_GTEST_MPI_H

#include <iostream>
#include <mpi.h>
#include <sstream>
#include <string>
#include <vector>

namespace mpi_test {

inline int Rank(MPI_Comm comm = MPI_COMM_WORLD)
{
    int rank = 0;
    MPI_Comm_rank(comm, &rank);
    return rank;
}

inline int Size(MPI_Comm comm = MPI_COMM_WORLD)
{
    int size = 1;
    MPI_Comm_size(comm, &size);
    return size;
}

// The world ranks of the members of comm, in their rank order there
// (collective over comm).
inline std::vector<int> Members(MPI_Comm comm)
{
    const int world = Rank();
    std::vector<int> all(static_cast<size_t>(Size(comm)));
    MPI_Allgather(&world, 1, MPI_INT, all.data(), 1, MPI_INT, comm);
    return all;
}

// What f writes to the standard output; standard error goes to err when
// given.
template <class F>
std::string Captured(F f, std::string* err = nullptr)
{
    std::ostringstream out, errors;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    std::streambuf* olderr = err != nullptr ? std::cerr.rdbuf(errors.rdbuf()) : nullptr;
    f();
    std::cout.rdbuf(old);
    if (err != nullptr) {
        std::cerr.rdbuf(olderr);
        *err = errors.str();
    }
    return out.str();
}

}  // namespace mpi_test

#endif
