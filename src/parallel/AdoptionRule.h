// Who takes part in an adoption of the exchange algorithm ("ExchangeAlg",
// keyword adoptions): from the best costs the processes reported at a
// meeting, the process that sends its best state and those that continue
// from it. Internal to the library.
#ifndef QUENCHEL_ADOPTIONRULE_H
#define QUENCHEL_ADOPTIONRULE_H

#include <cstddef>
#include <vector>

namespace adoption {

inline bool Better(float a, float b, bool minimise)
{
    return minimise ? a < b : a > b;
}

// The process with the best of the costs; the first of equal ones.
inline int Source(const std::vector<float>& best, bool minimise)
{
    int source = 0;
    for (std::size_t p = 1; p < best.size(); ++p)
        if (Better(best[p], best[static_cast<std::size_t>(source)], minimise))
            source = static_cast<int>(p);
    return source;
}

// Whether process rank adopts: its best is beaten by at least half of the
// processes (the source never adopts; nor does anyone when all are equal).
inline bool Adopts(const std::vector<float>& best, int rank, bool minimise)
{
    std::size_t beaten = 0;
    for (float b : best)
        if (Better(b, best[static_cast<std::size_t>(rank)], minimise)) ++beaten;
    return 2 * beaten >= best.size();
}

}  // namespace adoption

#endif
