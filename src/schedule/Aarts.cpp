// The formulas of the schedule after Aarts.
#include "Aarts.h"

#include <cmath>

float Aarts::NextTemperature(float T, float sigma, float delta)
{
    if (!(sigma > 0.0f) || delta == -1.0f) return T;
    const double t = T;
    const double next = t / (1.0 + t * std::log(1.0 + static_cast<double>(delta)) / (3.0 * sigma));
    // A temperature that is not finite or not positive would end every
    // later acceptance test in a division by it or in nonsense: the present
    // one stays.
    if (std::isfinite(next) && next > 0.0 && static_cast<float>(next) > 0.0f)
        return static_cast<float>(next);
    return T;
}

bool Aarts::StopCriterion(float T, float LastT, float SmoothedMean, float LastSmoothedMean,
                          float MeanbyT0, float epsilon)
{
    float Z = 0.0f;
    if (LastT != T) {
        if (MeanbyT0 == 0.0f) return false;
        const float slope = (SmoothedMean - LastSmoothedMean) / (T - LastT);
        Z = std::fabs(slope * T / MeanbyT0);
    }
    return epsilon >= Z;
}
