// The run lengths of a run-length experiment and the checks that refuse an
// experiment whose run lengths would not advance. (The solver itself runs
// in the end-to-end tests under the MPI launcher.)
#include "SA_MIRSolver.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(MIRSolverRunLengths, GrowByTheFactorRoundedUp)
{
    struct Case {
        int min, max;
        float betta;
        std::vector<int> lengths;
    };
    const Case cases[] = {
        // 10 * 1.10000002 = 11.0000002 rounds up to 12.
        {10, 30, 1.1f, {10, 12, 14, 16, 18, 20, 23, 26, 29}},
        {100, 167, 1.1f, {100, 111, 123, 136, 150, 166}},
        {100, 166, 1.1f, {100, 111, 123, 136, 150}},  // the maximum is never run
        {1, 10, 2.0f, {1, 2, 4, 8}},
        {1, 5, 1.0001f, {1, 2, 3, 4}},  // at least one more move each time
        {7, 8, 3.0f, {7}},
        {INT_MAX - 10, INT_MAX, 1.5f, {INT_MAX - 10}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SA_MIRSolver::RunLengths(c.min, c.max, c.betta), c.lengths)
            << c.min << " " << c.max << " " << c.betta;
}

TEST(MIRSolverRunLengths, NeverMoreThanTheExperimentHolds)
{
    // Far too many lengths, and lengths that do not grow: the sequence is
    // cut, and such an experiment is refused.
    const size_t cap = static_cast<size_t>(SA_MIRSolver::MAX_RUN_LENGTHS) + 1;
    EXPECT_EQ(SA_MIRSolver::RunLengths(1, INT_MAX, 1.0000001f).size(), cap);
    EXPECT_LE(SA_MIRSolver::RunLengths(5, 100, 1.0f).size(), cap);
    EXPECT_LE(SA_MIRSolver::RunLengths(0, 100, 2.0f).size(), cap);
    EXPECT_LE(SA_MIRSolver::RunLengths(-4, 100, 2.0f).size(), cap);
}

TEST(MIRSolverRunLengths, ExperimentsThatCannotRunAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int min, max;
        float betta;
        int samples;
        const char* message;  // empty: the experiment can run
    };
    const Case cases[] = {
        {66, 330, 1.1f, 10, ""},
        {1, 2, 1.5f, 1, ""},
        {66, 330, 1.0f, 10,
         "Betta_Runtime 1 must be a number greater than 1, or the run lengths do not grow!"},
        {66, 330, 0.5f, 10,
         "Betta_Runtime 0.5 must be a number greater than 1, or the run lengths do not grow!"},
        {66, 330, -2.0f, 10,
         "Betta_Runtime -2 must be a number greater than 1, or the run lengths do not grow!"},
        {66, 330, nan, 10,
         "Betta_Runtime nan must be a number greater than 1, or the run lengths do not grow!"},
        {66, 330, inf, 10,
         "Betta_Runtime inf must be a number greater than 1, or the run lengths do not grow!"},
        {0, 330, 1.1f, 10, "Minimum_RunLength 0 must be at least 1!"},
        {-3, 330, 1.1f, 10, "Minimum_RunLength -3 must be at least 1!"},
        {66, 50, 1.1f, 10,
         "Maximum_RunLength 50 must be greater than Minimum_RunLength 66, or there is no run "
         "length to run!"},
        {66, 66, 1.1f, 10,
         "Maximum_RunLength 66 must be greater than Minimum_RunLength 66, or there is no run "
         "length to run!"},
        {66, 330, 1.1f, 0, "Samples 0 must be at least 1!"},
        {66, 330, 1.1f, -5, "Samples -5 must be at least 1!"},
        {1, 2000000, 1.00001f, 1,
         "the run lengths from 1 below 2000000 growing by 1.00001 are more than the 99999 an "
         "experiment holds!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SA_MIRSolver::CheckExperiment(c.min, c.max, c.betta, c.samples), c.message)
            << c.min << " " << c.max << " " << c.betta << " " << c.samples;
}

}  // namespace
