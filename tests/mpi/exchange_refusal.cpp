// A clustered run with a problem that cannot exchange what the run would
// exchange is refused before anything is annealed, in every process, with
// a message and run status 1. One case per exchange:
//   move: "CommunicationMode Move" with a problem that makes no moves;
//   mpi:  "ExchangeFunctions MPI" with a problem without its own broadcast;
//   own:  the solver's text transfer with a problem without a text form.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "SA_ClusteringSolver.h"
#include "gtest_mpi.h"
#include "stub_problem.h"

namespace {

// The stub with a text form of its solutions (so that only the named
// exchange is missing).
class Texts : public StubProblem {
public:
    void OutputSolution(std::ostream& out, SA_Solution&) override { out << 0; }
    int InputSolution(std::istream& in, SA_Solution&) override
    {
        int value = 0;
        return (in >> value) ? 1 : 0;
    }
};

struct Case {
    const char* name;
    const char* keywords;  // what the section asks for beyond a clustered run
    bool texts;            // the problem has a text form of its solutions
    const char* message;   // the refusal, after "n0: SA_ClusteringSolver::ClusteredAnn: "
};

const Case kCases[] = {
    {"move", "CommunicationMode Move ", true,
     "CommunicationMode Move: the problem creates no moves"},
    {"mpi", "ExchangeFunctions MPI ", true,
     "the problem's solutions cannot be transferred between processes! No clustered run possible "
     "with ExchangeFunctions MPI"},
    {"own", "", false,
     "the problem's solutions cannot be transferred between processes! No clustered run possible "
     "with the solver's own transfers"},
};

// A clustered run of the case: its configuration read, its run status and
// what it printed.
class ExchangeRefusal : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        SA_Problem& problem = GetParam().texts ? static_cast<SA_Problem&>(texts) : stub;
        out = mpi_test::Captured([&] {
            SA_ClusteringSolver solver(&argc, &argv, problem);
            std::istringstream in(std::string("{ SA_Solver { datafilename none } SA_Scheduler "
                                              "SA_EasyScheduler { } algorithm ClusteredAlg ") +
                                  GetParam().keywords + "}");
            read = solver.ReadConfig(in);
            if (read != 1) return;
            solver.RunAnnealing();
            status = solver.GetRunStatus();
        });
    }

    int argc = 0;
    char** argv = nullptr;
    Texts texts;
    StubProblem stub;
    int read = 0;
    int status = 0;
    std::string out;
};

TEST_P(ExchangeRefusal, RunStatusIsOne)
{
    ASSERT_EQ(read, 1) << "configuration refused\n" << out;
    EXPECT_EQ(status, 1) << "the run was not refused\n" << out;
}

TEST_P(ExchangeRefusal, RankZeroNamesTheMissingExchange)
{
    ASSERT_EQ(read, 1) << "configuration refused\n" << out;
    if (mpi_test::Rank() != 0) return;
    EXPECT_NE(out.find(std::string("n0: SA_ClusteringSolver::ClusteredAnn: ") + GetParam().message),
              std::string::npos)
        << out;
}

INSTANTIATE_TEST_SUITE_P(Exchanges, ExchangeRefusal, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
