// The probabilistic branch of the acceptance test, shared by the
// scheduler's TryAcceptance and the sequential loop's own bookkeeping.
// Internal to the library.
#ifndef QUENCHEL_METROPOLIS_H
#define QUENCHEL_METROPOLIS_H

#include <cmath>

// exp(-diff / T) > r, the exponential computed in double precision. Most
// proposals at low temperatures are decided by a bound alone: for
// y = diff / T >= 0,
//   1 - y + y^2/2 - y^3/6  <=  exp(-y)  <=  1 / (1 + y + y^2/2 + y^3/6).
// The bounds are used only with a margin (1e-9) far beyond the rounding of
// their few operations and of the exponential itself, so that a decision
// they take is the one the exponential gives; when they leave it open
// (and for a negative, infinite or undefined exponent) the exponential is
// computed.
inline bool MetropolisAccepts(double diff, double T, double r)
{
    const double x = -diff / T;  // the exponent
    const double y = -x;
    if (y >= 0.0) {
        const double above = 1.0 + y * (1.0 + y * (0.5 + y * (1.0 / 6.0)));
        if (r * above >= 1.0 + 1e-9) return false;
        if (y <= 1.0) {
            const double below = 1.0 - y * (1.0 - y * (0.5 - y * (1.0 / 6.0)));
            if (below - 1e-9 > r) return true;
        }
    }
    return std::exp(x) > r;
}

#endif
