/*
 * Turns three environment variables into a hooks record; an unset one leaves its field at the
 * default, and a check interval that is negative or not numeric becomes 0.
 */
#include "ClusteredRunHooks.h"

#include <cstdlib>

ClusteredRunHooks ClusteredRunHooks::FromEnvironment()
{
    ClusteredRunHooks hooks;
    if (const char* text = std::getenv("QUENCHEL_CHECK_CLUSTER_STATE")) {
        const long k = std::atol(text);
        hooks.check_every = k > 0 ? k : 0;
    }
    if (const char* target = std::getenv("QUENCHEL_TARGET_COST")) {
        hooks.target_pending = true;
        hooks.target_cost = static_cast<float>(std::atof(target));
    }
    hooks.bench_report = std::getenv("QUENCHEL_BENCH_REPORT") != nullptr;
    return hooks;
}
