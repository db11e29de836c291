// Convenience layer over the stream generator, and small timing and
// statistics helpers.
#include "parrandom.h"

#include "rngs.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <sys/times.h>
#include <unistd.h>

namespace {

long INITIAL_TIME = 0;  // user CPU ticks at the last init_time()
// Seed of the last init_rand(); before any, the generator holds the
// streams planted from its default seed.
long SEED_IN_USE = 123456789;

long user_ticks()
{
    struct tms t;
    times(&t);
    return static_cast<long>(t.tms_utime);
}

// A seed from the clock for runs without "randomseed": the nanoseconds of
// the wall clock and the process id, mixed (splitmix64's finaliser), so that
// processes started in the same second, or at the same moment on different
// cores, get different seeds. In 1..2147483646, the generator's states.
long ClockSeed()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long long x = static_cast<unsigned long long>(now.tv_sec) * 1000000000ULL +
                           static_cast<unsigned long long>(now.tv_nsec);
    x ^= static_cast<unsigned long long>(getpid()) << 40;
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return static_cast<long>(x % 2147483646ULL) + 1;
}

}  // namespace

void init_rand(int new_seed)
{
    SEED_IN_USE = new_seed <= 0 ? ClockSeed() : new_seed;
    Randomize(SEED_IN_USE);
}

long rand_seed_in_use() { return SEED_IN_USE; }

void resume_rand_seed(long seed) { SEED_IN_USE = seed; }

int rand_int(int limit)
{
    Random();
    long x;
    Get_Seed(&x);
    // A limit of 0 has no valid result; 0 is the harmless answer.
    if (limit == 0)
        return 0;
    return static_cast<int>(x % limit);
}

float rand_float() { return static_cast<float>(Random()); }

double rand_double() { return Random(); }

float rand16_float() { return static_cast<float>(rand_int(32767) / 32767.0); }

float rand8_float() { return static_cast<float>(rand_int(255) / 255.0); }

void init_time() { INITIAL_TIME = user_ticks(); }

float get_time() { return static_cast<float>(user_ticks() - INITIAL_TIME) / 60.0f; }

void get_datime(char* str_out)
{
    std::time_t now = std::time(nullptr);
    const char* text = std::ctime(&now);
    // ctime's layout is 24 characters and a line break; the break is dropped.
    std::size_t n = 0;
    if (text != nullptr) {
        while (n < 24 && text[n] != '\0' && text[n] != '\n')
            ++n;
        std::memcpy(str_out, text, n);
    }
    str_out[n] = '\0';
}

// The mean into *sumx and the standard deviation into *sumy, from the sum
// and the sum of squares of samples values, in the precision of Real.
template <class Real>
static void Moments(int samples, Real* sumx, Real* sumy)
{
    if (samples <= 0) {
        *sumx = *sumy = 0;
        return;
    }
    const Real mean = *sumx / samples;
    *sumx = mean;
    const Real v = samples > 1 ? (*sumy - samples * mean * mean) / (samples - 1) : 0;
    *sumy = v > 0 ? std::sqrt(v) : 0;
}

void moments(int samples, float* sumx, float* sumy) { Moments(samples, sumx, sumy); }

void Dmoments(int samples, double* sumx, double* sumy) { Moments(samples, sumx, sumy); }
