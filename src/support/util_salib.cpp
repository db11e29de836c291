// Small numeric and path helpers, and the process-wide rank.
#include "util_salib.h"

#include "constants.h"

int myrank = -1;

unsigned int ist2pot(unsigned int n)
{
    while (n > 1) {
        if (n & 1u)
            return 0;
        n /= 2;
    }
    return 1;
}

unsigned int log2(unsigned int n)
{
    unsigned int halvings = 0;
    while (n > 1) {
        n /= 2;
        ++halvings;
    }
    return halvings;
}

int zwei_hoch(int n)
{
    if (n < 0)
        return 0;
    // Doubling in unsigned arithmetic: exponents beyond the int range wrap
    // instead of overflowing, and from 32 on nothing is left.
    if (n >= 32)
        return 0;
    unsigned int p = 1;
    for (int i = 0; i < n; ++i)
        p *= 2u;
    return static_cast<int>(p);
}

int wurzel(int n)
{
    // Non-positive values are treated like 0: their root approximation is 1.
    unsigned int m = n > 0 ? static_cast<unsigned int>(n) : 0u;
    return zwei_hoch(static_cast<int>(log2(m) / 2));
}

float maax(float a, float b) { return a > b ? a : b; }

unsigned int mod(int i, int m)
{
    // Only a positive modulus has a result range; other moduli give 0.
    if (m <= 0)
        return 0;
    int r = i % m;
    if (r < 0)
        r += m;
    return static_cast<unsigned int>(r);
}

int filename_offset(const char* path)
{
    if (path == nullptr)
        return 0;
    int last = 0;
    for (int i = 0; path[i] != '\0'; ++i)
        if (path[i] == '/')
            last = i;
    // A slash at position 0 alone (a file in the root directory) gives no
    // offset: the whole path is taken as the name.
    return last > 0 ? last + 1 : 0;
}

const char* filename(const char* path)
{
    if (path == nullptr)
        return nullptr;
    return path + filename_offset(path);
}
