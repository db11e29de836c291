// Numeric and path helpers, the statistics helpers and the date text.
#include "constants.h"
#include "parrandom.h"
#include "util_salib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <regex>

TEST(Util, PowersOfTwo)
{
    struct Case {
        unsigned int n;
        unsigned int pot;
        unsigned int lg;
    };
    // Zero counts as a power of two and has logarithm 0. Otherwise the logarithm rounds down, so
    // 1025 gives 10. The last two rows set bit 31, which a signed int would read as negative.
    const Case cases[] = {
        {0, 1, 0},  {1, 1, 0},  {2, 1, 1},  {3, 0, 1},   {4, 1, 2},  {6, 0, 2},
        {7, 0, 2},  {8, 1, 3},  {12, 0, 3}, {1024, 1, 10}, {1025, 0, 10},
        {0x80000000u, 1, 31}, {0xFFFFFFFFu, 0, 31},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ist2pot(c.n), c.pot) << c.n;
        EXPECT_EQ(log2(c.n), c.lg) << c.n;
    }
}

TEST(Util, ZweiHochAndWurzel)
{
    // Negative exponents give 0, as 2^-1 truncated to an integer would. Exponent 40 must also give
    // 0, although shifting a 32-bit int that far is undefined in C++.
    const int hoch[][2] = {{0, 1}, {1, 2}, {-1, 0}, {-100, 0}, {10, 1024}, {30, 1 << 30}, {40, 0}};
    for (const auto& c : hoch)
        EXPECT_EQ(zwei_hoch(c[0]), c[1]) << c[0];

    // The result is a power of two, not the rounded root: the base-2 logarithm is rounded down,
    // then halved with rounding down. For 1000000 that is 19, then 9, hence 512. Inputs below 1
    // give 1.
    const int wurzel_cases[][2] = {{-7, 1}, {0, 1}, {1, 1}, {3, 1},  {4, 2},   {15, 2},
                                   {16, 4}, {63, 4}, {64, 8}, {255, 8}, {256, 16}, {1000000, 512}};
    for (const auto& c : wurzel_cases)
        EXPECT_EQ(wurzel(c[0]), c[1]) << c[0];
}

TEST(Util, ModMaaxFabs)
{
    // Columns are value, modulus, expected result. The result is never negative here, unlike that
    // of %: -6 mod 5 is 4, where % yields -1. Modulus 0 yields 0 instead of dividing by zero.
    const int mods[][3] = {{-1, 5, 4}, {7, 5, 2}, {-5, 5, 0}, {-6, 5, 4}, {0, 5, 0}, {4, 1, 0}, {3, 0, 0}};
    for (const auto& c : mods)
        EXPECT_EQ(mod(c[0], c[1]), static_cast<unsigned int>(c[2])) << c[0] << " mod " << c[1];

    EXPECT_EQ(maax(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(maax(2.0f, 1.0f), 2.0f);
    EXPECT_EQ(maax(-3.0f, -4.0f), -3.0f);

    EXPECT_EQ(FABS(-2.5f), 2.5f);
    EXPECT_EQ(FABS(2.5f), 2.5f);
    EXPECT_EQ(FABS(0.0f), 0.0f);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(FABS(std::numeric_limits<float>::quiet_NaN())));
}

TEST(Util, FileNameParts)
{
    struct Case {
        const char* path;
        int offset;
        const char* name;
    };
    // The offset is the index just past the last slash, except that a lone slash at index 0 stays
    // in the name. A trailing slash leads to the terminator, hence an empty name.
    const Case cases[] = {
        {"data/inst12.dat", 5, "inst12.dat"},
        {"inst12.dat", 0, "inst12.dat"},
        {"/inst12.dat", 0, "/inst12.dat"},
        {"a/b/c.dat", 4, "c.dat"},
        {"/usr/bin/SA_QAP", 9, "SA_QAP"},
        {"dir/", 4, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filename_offset(c.path), c.offset) << c.path;
        EXPECT_STREQ(filename(c.path), c.name) << c.path;
        // Compares addresses, not text: the name must point into the caller's path, so it lives
        // only as long as that buffer.
        EXPECT_EQ(filename(c.path), c.path + c.offset) << c.path;
    }
}

// Holds only while nothing run earlier in the same process has assigned this global.
TEST(Util, RankIsUnsetUntilAParallelSolverSetsIt) { EXPECT_EQ(myrank, -1); }

TEST(Util, MomentsTurnSumsIntoMeanAndDeviation)
{
    struct Case {
        int samples;
        double sumx, sumy;
        double mean, sd;
    };
    // The deviation divides by samples - 1: for 1, 2, 3, 4 the variance is (30 - 10*10/4) / 3 =
    // 5/3. A single sample gives deviation 0, and counts of zero or less clear both values.
    const Case cases[] = {
        {0, 5.0, 25.0, 0.0, 0.0},
        {-2, 5.0, 25.0, 0.0, 0.0},
        {1, 3.0, 9.0, 3.0, 0.0},
        {4, 10.0, 30.0, 2.5, std::sqrt(5.0 / 3.0)},  // samples 1, 2, 3, 4
        {2, 2.0, 2.0, 1.0, 0.0},                     // no spread
        {2, 2.0, 1.0, 1.0, 0.0},                     // negative variance clamps to 0
        {3, -6.0, 14.0, -2.0, 1.0},                  // samples -1, -2, -3
    };
    for (const Case& c : cases) {
        // Both functions overwrite the sums with their results, so each gets its own copies.
        float fx = static_cast<float>(c.sumx), fy = static_cast<float>(c.sumy);
        moments(c.samples, &fx, &fy);
        EXPECT_FLOAT_EQ(fx, static_cast<float>(c.mean)) << c.samples;
        EXPECT_FLOAT_EQ(fy, static_cast<float>(c.sd)) << c.samples;

        double dx = c.sumx, dy = c.sumy;
        Dmoments(c.samples, &dx, &dy);
        EXPECT_DOUBLE_EQ(dx, c.mean) << c.samples;
        EXPECT_DOUBLE_EQ(dy, c.sd) << c.samples;
    }
}

TEST(Util, DateTextHasTheCtimeLayoutWithoutLineBreak)
{
    char buf[40];
    // The filler makes any write past the terminator visible.
    std::memset(buf, '#', sizeof buf);
    get_datime(buf);
    EXPECT_EQ(buf[24], '\0');
    EXPECT_EQ(buf[25], '#');  // exactly 25 characters written
    EXPECT_TRUE(std::regex_match(buf, std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                                 "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}")))
        << buf;
}
