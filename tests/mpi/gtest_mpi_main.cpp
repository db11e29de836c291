// The main of the GoogleTest programs that run inside an MPI job. Every
// process runs every test, in the same order, so that the collective
// operations of a test meet. After each test a listener gathers the
// verdicts of all processes to rank 0: a test passes when it passed in
// every process. Rank 0 prints a failed test with the ranks it failed in,
// and at the end the verdict line ctest matches,
//   <program> processes <n>: <passed> passed, <failed> failed
// The other processes print only their failed assertions, each marked
// with the rank. MPI is running before the tests are registered, so a
// table of parameters may depend on the size of the job.
#include <gtest/gtest.h>

#include <cstdio>
#include <mpi.h>
#include <string>
#include <vector>

#include "gtest_mpi.h"

namespace {

using mpi_test::Rank;
using mpi_test::Size;

// Failed assertions of a process other than rank 0 (whose own printer
// shows them).
class RankFailures : public testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (!result.failed()) return;
        std::printf("rank %d: %s:%d: %s\n", Rank(),
                    result.file_name() != nullptr ? result.file_name() : "?",
                    result.line_number(), result.summary());
        std::fflush(stdout);
    }
};

class GatherVerdicts : public testing::EmptyTestEventListener {
public:
    explicit GatherVerdicts(std::string program) : program(std::move(program)) {}

    void OnTestEnd(const testing::TestInfo& info) override
    {
        int failed = info.result()->Failed() ? 1 : 0;
        const int rank = Rank();
        std::vector<int> all(static_cast<size_t>(rank == 0 ? Size() : 1));
        MPI_Gather(&failed, 1, MPI_INT, all.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
        if (rank != 0) return;
        std::string ranks;
        for (size_t r = 0; r < all.size(); ++r)
            if (all[r] != 0) ranks += (ranks.empty() ? "" : ",") + std::to_string(r);
        if (ranks.empty()) {
            ++passed;
            return;
        }
        ++failed_tests;
        std::printf("FAILED %s.%s in rank(s) %s\n", info.test_suite_name(), info.name(),
                    ranks.c_str());
        std::fflush(stdout);
    }

    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        if (Rank() != 0) return;
        std::printf("%s processes %d: %d passed, %d failed\n", program.c_str(), Size(),
                    passed, failed_tests);
        std::fflush(stdout);
    }

private:
    std::string program;
    int passed = 0;
    int failed_tests = 0;
};

std::string ProgramName(const char* path)
{
    const std::string p = path != nullptr ? path : "test";
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    if (Rank() != 0) {
        delete listeners.Release(listeners.default_result_printer());
        listeners.Append(new RankFailures);
    }
    listeners.Append(new GatherVerdicts(ProgramName(argc > 0 ? argv[0] : nullptr)));
    const int mine = RUN_ALL_TESTS();
    int any = 0;
    MPI_Allreduce(&mine, &any, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD);
    MPI_Finalize();
    return any;
}
