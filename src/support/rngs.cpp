// Multi-stream Lehmer generator x <- 48271 x mod (2^31 - 1).
//
// Every product is formed by Schrage's method, so no intermediate value
// leaves the 32-bit signed range although the states use the full 31 bits.
// The 256 streams start from states spaced by the jump multiplier 22925,
// which keeps the streams' sequences far apart from each other.
#include "rngs.h"

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

namespace {

constexpr long MODULUS = 2147483647;  // 2^31 - 1, prime
constexpr long MULTIPLIER = 48271;
constexpr long JUMP = 22925;          // multiplier between consecutive streams
constexpr int STREAMS = 256;
constexpr long DEFAULT_SEED = 123456789;

// a * x mod MODULUS for 0 < x < MODULUS, with q = MODULUS / a and
// r = MODULUS % a (Schrage: needs r < q, true for both multipliers).
constexpr long schrage(long a, long q, long r, long x)
{
    long t = a * (x % q) - r * (x / q);
    return t > 0 ? t : t + MODULUS;
}

constexpr long step(long x) { return schrage(MULTIPLIER, MODULUS / MULTIPLIER, MODULUS % MULTIPLIER, x); }
constexpr long jump(long x) { return schrage(JUMP, MODULUS / JUMP, MODULUS % JUMP, x); }

struct Streams {
    long state[STREAMS];
};

// Until the first seeding the streams stand where initialize() puts them,
// so that no stream ever holds the fixed point 0.
constexpr Streams planted(long seed0)
{
    Streams st{};
    st.state[0] = seed0;
    for (int j = 1; j < STREAMS; ++j)
        st.state[j] = jump(st.state[j - 1]);
    return st;
}

Streams seed = planted(DEFAULT_SEED);
int s = 0;  // current stream

// Asks for a seed until the answer lies in 1..MODULUS-1. Only the leading
// number of a line counts; the line itself may be of any length. When
// standard input has ended nobody can answer any more, so the clock decides.
long ask_seed()
{
    for (;;) {
        std::cout << "\nenter a positive integer seed (9 digits or less) >> " << std::flush;
        std::string line;
        if (!std::getline(std::cin, line)) {
            std::cout << '\n';
            long t = static_cast<long>(std::time(nullptr)) % MODULUS;
            return t > 0 ? t : 1;
        }
        long x = std::strtol(line.c_str(), nullptr, 10);
        if (x > 0 && x < MODULUS) {
            std::cout << '\n';
            return x;
        }
        std::cout << '\a' << "input out of range ... try again\n";
    }
}

}  // namespace

double Random()
{
    seed.state[s] = step(seed.state[s]);
    return static_cast<double>(seed.state[s] - 1) / static_cast<double>(MODULUS);
}

void Plant_Seeds()
{
    seed = planted(seed.state[0]);
}

void Select_Stream(int stream)
{
    if (stream < 0 || stream >= STREAMS) {
        std::cerr << "Stream index is out of range (0.." << STREAMS - 1 << ")\n" << std::flush;
        std::exit(0);
    }
    s = stream;
}

void Randomize(long x)
{
    // Values beyond the modulus would break the 32-bit products; reducing
    // them keeps every state in 1..MODULUS-1 (MODULUS itself becomes 0 and
    // is asked for, like 0). A negative seed is taken from the clock.
    if (x < 0)
        x = static_cast<long>(std::time(nullptr));
    x %= MODULUS;
    if (x == 0)
        x = ask_seed();
    seed.state[0] = x;
    Plant_Seeds();
}

void Get_Seed(long* x) { *x = seed.state[s]; }

void Put_Seed(long x)
{
    if (x > 0 && x < MODULUS)
        seed.state[s] = x;
}

void initialize()
{
    Select_Stream(0);
    Randomize(DEFAULT_SEED);
}

int Streams_Count() { return STREAMS; }

void Get_Streams(long* states, int* stream)
{
    for (int j = 0; j < STREAMS; ++j) states[j] = seed.state[j];
    *stream = s;
}

bool Put_Streams(const long* states, int stream)
{
    if (stream < 0 || stream >= STREAMS) return false;
    for (int j = 0; j < STREAMS; ++j)
        if (states[j] <= 0 || states[j] >= MODULUS) return false;
    for (int j = 0; j < STREAMS; ++j) seed.state[j] = states[j];
    s = stream;
    return true;
}
