// The power-law fit of the cost gap against the run length: known laws are
// recovered, points without logarithms are left out, and no fit or run
// length is made up where the data do not define one.
#include "SA_PowerLawFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Gaps that follow (K/N)^alpha exactly at the given run lengths.
std::vector<double> LawGaps(const std::vector<double>& lengths, double k, double alpha)
{
    std::vector<double> gaps;
    for (double n : lengths) gaps.push_back(std::pow(k / n, alpha));
    return gaps;
}

const std::vector<double> kLengths{66, 73, 81, 90, 99, 109, 120, 132, 146, 161, 178, 196, 216};

TEST(PowerLawFit, RecoversKnownLaws)
{
    struct Case {
        double k;
        double alpha;
    };
    const Case cases[] = {{5000.0, 0.5}, {1.0e6, 0.25}, {300.0, 1.0}, {80.0, 2.0}, {10.0, 0.1}};
    for (const Case& c : cases) {
        SA_PowerLawFit fit;
        fit.Fit(kLengths, LawGaps(kLengths, c.k, c.alpha));
        ASSERT_TRUE(fit.HasSlope()) << c.k << " " << c.alpha;
        ASSERT_TRUE(fit.HasK()) << c.k << " " << c.alpha;
        EXPECT_NEAR(fit.Alpha(), c.alpha, 1e-9 * c.alpha);
        EXPECT_NEAR(fit.K(), c.k, 1e-7 * c.k);
        EXPECT_NEAR(fit.LogK(), std::log(c.k), 1e-9);
        EXPECT_EQ(fit.UsedCount(), kLengths.size());
        for (double n : kLengths)
            EXPECT_NEAR(fit.FittedLnGap(n), c.alpha * std::log(c.k / n), 1e-8);
    }
}

TEST(PowerLawFit, NoisyDataWithinTolerance)
{
    // A deterministic +-2 % wobble on the gaps of K = 4000, alpha = 0.6.
    std::vector<double> gaps = LawGaps(kLengths, 4000.0, 0.6);
    for (size_t i = 0; i < gaps.size(); ++i) gaps[i] *= (i % 2 == 0) ? 1.02 : 0.98;
    SA_PowerLawFit fit;
    fit.Fit(kLengths, gaps);
    ASSERT_TRUE(fit.HasK());
    EXPECT_NEAR(fit.Alpha(), 0.6, 0.05);
    EXPECT_NEAR(std::log(fit.K()), std::log(4000.0), 0.2);
}

TEST(PowerLawFit, PointsWithoutLogarithmsAreLeftOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> lengths{100, 200, 300, 400, 500, 600, 0.5, nan};
    std::vector<double> gaps = LawGaps({100, 200, 300, 400, 500, 600}, 1000.0, 0.5);
    gaps[1] = 0.0;   // reached the best known cost
    gaps[3] = -4.0;  // beat it
    gaps[4] = inf;
    gaps.push_back(1.0);  // run length 0.5
    gaps.push_back(1.0);  // run length NaN

    SA_PowerLawFit fit;
    fit.Fit(lengths, gaps);
    const SA_PowerLawFit::PointStatus expected[] = {
        SA_PowerLawFit::USED,         SA_PowerLawFit::GAP_NOT_POSITIVE,
        SA_PowerLawFit::USED,         SA_PowerLawFit::GAP_NOT_POSITIVE,
        SA_PowerLawFit::NOT_FINITE,   SA_PowerLawFit::USED,
        SA_PowerLawFit::BAD_RUN_LENGTH, SA_PowerLawFit::NOT_FINITE};
    ASSERT_EQ(fit.PointCount(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(fit.Status(i), expected[i]) << i;
    EXPECT_EQ(fit.UsedCount(), 3u);
    // The three remaining points lie on the law.
    ASSERT_TRUE(fit.HasK());
    EXPECT_NEAR(fit.Alpha(), 0.5, 1e-9);
    EXPECT_NEAR(fit.K(), 1000.0, 1e-6);
}

TEST(PowerLawFit, NoSlopeWithoutTwoRunLengths)
{
    struct Case {
        const char* what;
        std::vector<double> lengths;
        std::vector<double> gaps;
    };
    const Case cases[] = {
        {"no points", {}, {}},
        {"one run length", {120}, {3.5}},
        {"one run length twice", {120, 120}, {3.5, 4.5}},
        {"all gaps zero", {100, 110, 121}, {0, 0, 0}},
        {"only one usable point", {100, 110, 121}, {0, 2.0, 0}},
    };
    for (const Case& c : cases) {
        SA_PowerLawFit fit;
        fit.Fit(c.lengths, c.gaps);
        EXPECT_FALSE(fit.HasSlope()) << c.what;
        EXPECT_FALSE(fit.HasK()) << c.what;
        EXPECT_EQ(fit.Alpha(), 0.0) << c.what;
        EXPECT_EQ(fit.K(), 0.0) << c.what;
        EXPECT_TRUE(std::isfinite(fit.MeanLnN()) && std::isfinite(fit.MeanLnGap())) << c.what;
    }
}

TEST(PowerLawFit, EqualGapsGiveNoK)
{
    const std::vector<double> lengths{66, 73, 81, 90, 99, 109, 120};
    for (double gap : {7.0, 7.3, 0.1, 12345.678}) {
        for (size_t n = 2; n <= lengths.size(); ++n) {
            SA_PowerLawFit fit;
            fit.Fit(std::vector<double>(lengths.begin(), lengths.begin() + n),
                    std::vector<double>(n, gap));
            EXPECT_TRUE(fit.HasSlope()) << gap << " " << n;
            EXPECT_EQ(fit.Alpha(), 0.0) << gap << " " << n;
            EXPECT_FALSE(fit.HasK()) << gap << " " << n;
            EXPECT_EQ(fit.K(), 0.0) << gap << " " << n;
        }
    }
}

TEST(PowerLawFit, GrowingGapsGiveNegativeAlpha)
{
    // Longer runs ending worse: a negative exponent; K exists, but no run
    // length reaches a smaller gap.
    SA_PowerLawFit fit;
    fit.Fit({100, 200, 400}, {1.0, 2.0, 4.0});
    ASSERT_TRUE(fit.HasK());
    EXPECT_NEAR(fit.Alpha(), -1.0, 1e-12);
    double n1 = -1.0;
    EXPECT_FALSE(SA_PowerLawFit::RunLengthFor(fit.Alpha(), fit.K(), 0.5, &n1));
    EXPECT_EQ(n1, -1.0);
}

TEST(PowerLawFit, HugeLogKIsNoK)
{
    // A nearly flat line far out: ln K = mean x + mean y / alpha overflows exp.
    SA_PowerLawFit fit;
    fit.Fit({100, 101}, {1.0e300, 0.99999e300});
    EXPECT_TRUE(fit.HasSlope());
    EXPECT_GT(fit.Alpha(), 0.0);
    EXPECT_FALSE(fit.HasK());
    EXPECT_EQ(fit.K(), 0.0);
}

TEST(PowerLawFit, RunLengthForTargetGap)
{
    struct Case {
        double alpha, k, q;
        bool ok;
        double n1;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {1.0, 100.0, 1.0, true, 100.0},        // (100/N)^1 = 1
        {0.5, 5000.0, 0.5, true, 20000.0},     // N = K q^-2
        {2.0, 80.0, 4.0, true, 40.0},          // N = K q^-1/2
        {0.5, 5000.0, 28.9, true, 5.0},        // q above 1: a short run suffices
        {1.0, 100.0, 1000.0, true, 0.0},       // every run is good enough
        {0.0, 100.0, 1.0, false, 0.0},         // no exponent
        {-1.0, 100.0, 1.0, false, 0.0},        // gaps growing with N
        {1.0, 100.0, 0.0, false, 0.0},         // best known cost 0
        {1.0, 100.0, -2.0, false, 0.0},        // negative target
        {1.0, 0.0, 1.0, false, 0.0},
        {1.0, inf, 1.0, false, 0.0},
        {nan, 100.0, 1.0, false, 0.0},
        {1.0, 100.0, nan, false, 0.0},
        {1e-3, 100.0, 1e-3, false, 0.0},       // beyond any double
    };
    for (const Case& c : cases) {
        double n1 = -7.0;
        const bool ok = SA_PowerLawFit::RunLengthFor(c.alpha, c.k, c.q, &n1);
        EXPECT_EQ(ok, c.ok) << c.alpha << " " << c.k << " " << c.q;
        if (c.ok)
            EXPECT_EQ(n1, c.n1) << c.alpha << " " << c.k << " " << c.q;
        else
            EXPECT_EQ(n1, -7.0);
    }
}

}  // namespace
