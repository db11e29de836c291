#include "SA_PowerLawFit.h"

#include <algorithm>
#include <cmath>

namespace {

// Why a point is left out of the fit; USED when it is taken.
SA_PowerLawFit::PointStatus Classify(double len, double gap)
{
    if (!std::isfinite(len) || !std::isfinite(gap)) return SA_PowerLawFit::NOT_FINITE;
    if (!(len >= 1.0)) return SA_PowerLawFit::BAD_RUN_LENGTH;
    if (!(gap > 0.0)) return SA_PowerLawFit::GAP_NOT_POSITIVE;
    return SA_PowerLawFit::USED;
}

}  // namespace

SA_PowerLawFit::SA_PowerLawFit()
    : used(0), has_slope(false), has_k(false), alpha(0.0), log_k(0.0), k(0.0), mean_x(0.0),
      mean_y(0.0)
{
}

void SA_PowerLawFit::Fit(const std::vector<double>& run_lengths, const std::vector<double>& gaps)
{
    const std::size_t n = std::min(run_lengths.size(), gaps.size());
    status.assign(n, USED);
    used = 0;
    has_slope = has_k = false;
    alpha = log_k = k = mean_x = mean_y = 0.0;

    std::vector<double> xs;
    std::vector<double> ys;
    for (std::size_t i = 0; i < n; ++i) {
        status[i] = Classify(run_lengths[i], gaps[i]);
        if (status[i] != USED) continue;
        xs.push_back(std::log(run_lengths[i]));
        ys.push_back(std::log(gaps[i]));
    }
    used = xs.size();
    if (used == 0) return;

    // Deviations are taken from the first point: the slope does not change,
    // and equal gaps give exactly equal values and so a slope of exactly 0.
    double sx = 0.0;
    double sy = 0.0;
    for (std::size_t i = 0; i < used; ++i) {
        sx += xs[i] - xs[0];
        sy += ys[i] - ys[0];
    }
    const double dmean_x = sx / static_cast<double>(used);
    const double dmean_y = sy / static_cast<double>(used);
    mean_x = xs[0] + dmean_x;
    mean_y = ys[0] + dmean_y;

    double sum_xy = 0.0;  // sum of (x - mean x)(y - mean y)
    double sum_xx = 0.0;  // sum of (x - mean x)^2
    for (std::size_t i = 0; i < used; ++i) {
        const double dx = (xs[i] - xs[0]) - dmean_x;
        sum_xy += dx * ((ys[i] - ys[0]) - dmean_y);
        sum_xx += dx * dx;
    }
    // All usable points at one run length: the line has no slope.
    if (!(sum_xx > 0.0)) return;
    has_slope = true;
    // ln dC = alpha ln K - alpha ln N: alpha is the negated slope.
    alpha = -sum_xy / sum_xx;
    if (alpha == 0.0 || !std::isfinite(alpha)) {
        alpha = std::isfinite(alpha) ? alpha : 0.0;
        return;
    }
    // The line passes through the means: mean y = alpha (ln K - mean x).
    const double lk = mean_x + mean_y / alpha;
    const double kk = std::exp(lk);
    if (!std::isfinite(lk) || !std::isfinite(kk) || !(kk > 0.0)) return;
    log_k = lk;
    k = kk;
    has_k = true;
}

double SA_PowerLawFit::FittedLnGap(double run_length) const
{
    return alpha * log_k - alpha * std::log(run_length);
}

bool SA_PowerLawFit::RunLengthFor(double alpha, double k, double target_gap, double* n1)
{
    if (!(alpha > 0.0) || !std::isfinite(alpha)) return false;
    if (!(k > 0.0) || !std::isfinite(k)) return false;
    if (!(target_gap > 0.0) || !std::isfinite(target_gap)) return false;
    const double value = std::floor(std::pow(target_gap, -1.0 / alpha) * k);
    if (!std::isfinite(value)) return false;
    *n1 = value;
    return true;
}
