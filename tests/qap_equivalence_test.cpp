// The swap difference and its row layout are a speed-up only: a seeded run
// of the sequential solver with them must be the very run that recomputes
// the full cost sum for every proposal (the plain reading of the cost
// function), down to every figure of the log line apart from the times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "SA_QAPProblem.h"
#include "SA_SeqSolver.h"
#include "e2e.h"

namespace {

// The log line of one seeded run, without its phase times.
std::string SeededRun(const std::string& instance, const std::string& scheduler, bool full)
{
    std::unique_ptr<SA_QAPProblem> problem(new SA_QAPProblem());
    problem->SetFullEvaluation(full);
    std::istringstream config("{ SA_Solver { datafilename " + e2e::Qaplib(instance) +
                              " randomseed 7 } " + scheduler + " }");
    testing::internal::CaptureStdout();
    std::string out;
    {
        SA_SeqSolver solver(*problem);
        // The seed of the section governs the swaps and the acceptance
        // tests alike: both runs draw the same numbers.
        if (solver.ReadConfig(config) == 1) solver.RunAnnealing();
        out = testing::internal::GetCapturedStdout();
    }
    const size_t at = out.find("\nn: ");
    if (at == std::string::npos) return "no log line in:\n" + out;
    std::string line = out.substr(at + 4, out.find('\n', at + 4) - at - 4);
    const size_t z = line.find(" Z=");
    line.erase(z, line.find(' ', z + 1) - z);
    // The start time and the wall seconds at the end differ between runs.
    return line.substr(0, line.find(" Start="));
}

struct Case {
    const char* instance;
    const char* scheduler;
};

class QapEquivalenceTest : public testing::TestWithParam<Case> {};

TEST_P(QapEquivalenceTest, SameRunAsTheFullSum)
{
    const std::string fast = SeededRun(GetParam().instance, GetParam().scheduler, false);
    const std::string full = SeededRun(GetParam().instance, GetParam().scheduler, true);
    ASSERT_NE(fast.find("Solv=Seq NPROC=1 F="), std::string::npos) << fast;
    EXPECT_EQ(fast, full);
}

// nug12 and had20 are symmetric, bur26a asymmetric with non-zero diagonals.
INSTANTIATE_TEST_SUITE_P(
    Runs, QapEquivalenceTest,
    testing::Values(Case{"nug12.dat", "SA_Scheduler SA_SeqEasyScheduler { coolingratio 0.8 }"},
                    Case{"had20.dat", "SA_Scheduler SA_SeqAartsScheduler { }"},
                    Case{"bur26a.dat", "SA_Scheduler SA_SeqEasyScheduler { coolingratio 0.7 }"}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name = info.param.instance;
        return name.substr(0, name.find('.'));
    });

}  // namespace
