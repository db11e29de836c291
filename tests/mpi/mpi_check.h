// A tiny check harness for the test programs that run inside MPI jobs:
// every process counts its own failed checks (printing each with its rank);
// at the end the counts are summed at rank 0, which prints the verdict line
// that ctest matches. Checks never leave a process early, so every process
// keeps making the same collective calls.
#ifndef QUENCHEL_TESTS_MPI_CHECK_H
#define QUENCHEL_TESTS_MPI_CHECK_H

#include <cmath>
#include <cstdio>
#include <mpi.h>
#include <sstream>
#include <string>
#include <vector>

namespace mpi_check {

inline int& Passed()
{
    static int n = 0;
    return n;
}
inline int& Failed()
{
    static int n = 0;
    return n;
}

inline int WorldRank()
{
    int r = -1;
    int running = 0;
    MPI_Initialized(&running);
    if (running) MPI_Comm_rank(MPI_COMM_WORLD, &r);
    return r;
}

inline void Check(bool ok, const std::string& what)
{
    if (ok) {
        ++Passed();
        return;
    }
    ++Failed();
    std::printf("rank %d: FAILED %s\n", WorldRank(), what.c_str());
    std::fflush(stdout);
}

template <class A, class B>
void CheckEq(const A& actual, const B& expected, const std::string& what)
{
    std::ostringstream s;
    s << what << ": got " << actual << ", expected " << expected;
    Check(actual == expected, s.str());
}

inline void CheckNear(double actual, double expected, double tol, const std::string& what)
{
    std::ostringstream s;
    s << what << ": got " << actual << ", expected " << expected;
    Check(std::fabs(actual - expected) <= tol, s.str());
}

inline std::string Str(const std::vector<int>& v)
{
    std::ostringstream s;
    s << "{";
    for (size_t i = 0; i < v.size(); ++i) s << (i ? "," : "") << v[i];
    s << "}";
    return s.str();
}

// The world ranks of the members of comm, in their rank order there.
inline std::vector<int> Members(MPI_Comm comm)
{
    int size = 0;
    MPI_Comm_size(comm, &size);
    int world = WorldRank();
    std::vector<int> all(static_cast<size_t>(size));
    MPI_Allgather(&world, 1, MPI_INT, all.data(), 1, MPI_INT, comm);
    return all;
}

// Sums the counts over the world and prints the verdict at rank 0 (one
// line, so that nothing the launcher forwards can come in between); the
// process's exit status. Must be called while MPI is still running.
inline int Verdict(const char* name)
{
    int counts[2] = {Passed(), Failed()};
    int sums[2] = {0, 0};
    MPI_Reduce(counts, sums, 2, MPI_INT, MPI_SUM, 0, MPI_COMM_WORLD);
    int size = 1;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    if (WorldRank() == 0) {
        std::printf("%s processes %d: %d passed, %d failed\n", name, size, sums[0], sums[1]);
        std::fflush(stdout);
    }
    MPI_Bcast(&sums[1], 1, MPI_INT, 0, MPI_COMM_WORLD);
    return sums[1] == 0 ? 0 : 1;
}

}  // namespace mpi_check

#endif
