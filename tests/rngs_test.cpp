// The stream generator and its convenience layer: exact state sequences
// checked against plain 64-bit arithmetic, seeding, bounds and the prompt.
#include "parrandom.h"
#include "rngs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Compares the generator with an independent model: next_state works out each successor in 64
// bits, and the results of the library are held against it exactly. The streams and the choice of
// the current one are global state that outlives a single test, so the tests seed or select what
// they rely on before reading it. state_of reads a stream by making it current, which later steps
// either build on or have to undo. with_stdin plays the user at the seed prompt, so that the
// questions asked can be compared as text.
constexpr std::int64_t M = 2147483647;

// States stay below 2^31, so the product is at most about 1.04e14 and cannot overflow 64 bits.
std::int64_t next_state(std::int64_t x) { return x * 48271 % M; }

// Leaves `stream` selected: a Random() that follows draws from it, not from the stream that was
// current before.
long state_of(int stream)
{
    Select_Stream(stream);
    long x;
    Get_Seed(&x);
    return x;
}

// Feeds `input` to std::cin while `body` runs and returns what it printed.
template <class Body>
std::string with_stdin(const std::string& input, Body body)
{
    std::istringstream in(input);
    std::streambuf* old = std::cin.rdbuf(in.rdbuf());
    std::cin.clear();
    testing::internal::CaptureStdout();
    body();
    std::string out = testing::internal::GetCapturedStdout();
    // `in` is a local object, so std::cin must get its old buffer back before the function
    // returns, or it would point to a destroyed one.
    std::cin.rdbuf(old);
    std::cin.clear();
    return out;
}

const std::string PROMPT = "\nenter a positive integer seed (9 digits or less) >> ";
const std::string RETRY = "\ainput out of range ... try again\n";

}  // namespace

TEST(Rngs, SeedOneGivesFirstLehmerStep)
{
    Select_Stream(0);
    Put_Seed(1);
    // The value returned is (state - 1) / M, taken after the step: 1 becomes 48271, which gives
    // 48270 / M.
    EXPECT_EQ(Random(), 48270.0 / 2147483647.0);
    long x;
    Get_Seed(&x);
    EXPECT_EQ(x, 48271);
}

TEST(Rngs, SequenceMatches64BitProducts)
{
    // Extremes of the state range and values around Schrage's quotient.
    const long starts[] = {1, 2, 44487, 44488, 44489, 2147483646, 123456789, 1073741824};
    // The quotient M / 48271 is 44488. From 44488 the product 2147480248 is still below M and
    // needs no reduction; from 44489 it is 2147528519, which wraps to 44872.
    for (long start : starts) {
        Select_Stream(7);
        Put_Seed(start);
        std::int64_t ref = start;
        for (int i = 0; i < 2000; ++i) {
            ref = next_state(ref);
            double r = Random();
            long x;
            Get_Seed(&x);
            ASSERT_EQ(x, ref) << "start " << start << " step " << i;
            // States run from 1 to M - 1, so subtracting 1 makes 0.0 possible and keeps 1.0 out of
            // reach.
            ASSERT_EQ(r, static_cast<double>(ref - 1) / 2147483647.0);
            ASSERT_GE(r, 0.0);
            ASSERT_LT(r, 1.0);
        }
    }
}

TEST(Rngs, PlantedStreamsAreSpacedByTheJumpMultiplier)
{
    Select_Stream(5);
    Randomize(123456789);
    EXPECT_EQ(state_of(0), 123456789);
    EXPECT_EQ(state_of(1), 22925LL * 123456789 % M);
    std::int64_t ref = 123456789;
    for (int j = 1; j < 256; ++j) {
        // Stream j starts at seed * 22925^j mod M, so one multiplication leads from each stream to
        // the next.
        ref = ref * 22925 % M;
        ASSERT_EQ(state_of(j), ref) << "stream " << j;
    }
}

TEST(Rngs, RandomizeSeedsStreamZeroWhateverTheCurrentStream)
{
    Select_Stream(3);
    Randomize(7);
    long x;
    Get_Seed(&x);
    // Stream 3 is still current, so Get_Seed sees three jumps from 7: 7 * 22925 * 22925 =
    // 3678889375, reduced to 1531405728, then multiplied and reduced once more. state_of(0) must
    // come after this read because it changes the current stream.
    EXPECT_EQ(x, 7 * 22925LL * 22925 % M * 22925 % M);
    EXPECT_EQ(state_of(0), 7);
}

TEST(Rngs, StreamsAdvanceIndependently)
{
    Randomize(99);
    long s2 = state_of(2);
    // state_of(2) has made stream 2 current; without this selection the ten draws would move the
    // very stream that must stand still.
    Select_Stream(1);
    for (int i = 0; i < 10; ++i)
        Random();
    // Besides checking the state, this call selects stream 2 again, so the next Random() advances
    // it by exactly one step.
    EXPECT_EQ(state_of(2), s2);
    Random();
    EXPECT_EQ(state_of(2), next_state(s2));
}

TEST(Rngs, PutSeedIgnoresStatesOutsideTheRange)
{
    Select_Stream(4);
    Put_Seed(555);
    // Valid states are 1 to M - 1. Zero, and M which is congruent to it, would stay at zero under
    // multiplication. A refused value is dropped silently and 555 remains.
    for (long bad : {0L, 2147483647L, -1L, 2147483648L}) {
        Put_Seed(bad);
        long x;
        Get_Seed(&x);
        EXPECT_EQ(x, 555) << bad;
    }
    Put_Seed(2147483646);
    long x;
    Get_Seed(&x);
    EXPECT_EQ(x, 2147483646);
}

TEST(Rngs, InitializeSelectsStreamZeroAndTheDefaultSeed)
{
    // Starting on another stream makes the read below meaningful: stream 9 would hold a jumped
    // state, not the default seed.
    Select_Stream(9);
    initialize();
    long x;
    Get_Seed(&x);  // stream 0 is current again
    EXPECT_EQ(x, 123456789);
    EXPECT_EQ(state_of(1), 22925LL * 123456789 % M);
}

TEST(RngsDeathTest, SelectStreamOutOfRangeEndsTheProgram)
{
    // The statement runs in a child process, and the pattern is matched against its standard
    // error. An index out of range ends the program with status 0, not with a failure status.
    EXPECT_EXIT(Select_Stream(256), testing::ExitedWithCode(0),
                "^Stream index is out of range \\(0\\.\\.255\\)\n$");
    EXPECT_EXIT(Select_Stream(-1), testing::ExitedWithCode(0),
                "^Stream index is out of range \\(0\\.\\.255\\)\n$");
}

TEST(Rngs, SelectStreamAcceptsTheWholeRange)
{
    Randomize(11);
    Select_Stream(255);
    long x;
    Get_Seed(&x);
    EXPECT_EQ(x, state_of(255));
    Select_Stream(0);
    Get_Seed(&x);
    EXPECT_EQ(x, 11);
}

TEST(Rngs, RandomizeZeroAsksUntilTheSeedIsInRange)
{
    Select_Stream(0);
    // Not a number, zero, the modulus, then a valid number on a line far
    // longer than any fixed buffer would hold.
    std::string input = "abc\n0\n2147483647\n123 " + std::string(5000, 'x') + "\n999\n";
    // Each line counts as one answer: three are refused, then the leading 123 is taken and the
    // rest of its line ignored. The 999 is never needed, so exactly four prompts appear.
    std::string out = with_stdin(input, [] { Randomize(0); });
    EXPECT_EQ(out, PROMPT + RETRY + PROMPT + RETRY + PROMPT + RETRY + PROMPT + "\n");
    EXPECT_EQ(state_of(0), 123);
    EXPECT_EQ(state_of(1), 123 * 22925LL % M);
}

TEST(Rngs, RandomizeWithTheModulusAsksLikeZero)
{
    std::string out = with_stdin("-4\n2147483646\n", [] { Randomize(2147483647); });
    // -4 is refused, while 2147483646, the largest valid state, is accepted.
    EXPECT_EQ(out, PROMPT + RETRY + PROMPT + "\n");
    EXPECT_EQ(state_of(0), 2147483646);
}

TEST(Rngs, RandomizeZeroWithoutInputSeedsFromTheClock)
{
    std::string out = with_stdin("", [] { Randomize(0); });
    // At end of input there is one prompt and no retry message, so a run without a terminal cannot
    // loop here. The clock then supplies the seed, of which only the range can be checked.
    EXPECT_EQ(out, PROMPT + "\n");
    long x = state_of(0);
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 2147483647);
}

TEST(ParRandom, InitRandWithPositiveSeedIsReproducible)
{
    Select_Stream(0);
    init_rand(42);
    EXPECT_EQ(state_of(0), 42);
    double first[5];
    for (double& r : first)
        r = Random();
    init_rand(42);
    for (double r : first)
        EXPECT_EQ(Random(), r);
}

TEST(ParRandom, InitRandNonPositiveSeedsFromTheClockWithoutAsking)
{
    for (int seed : {0, -5}) {
        // Standard input is empty here too, but the output must be empty as well: unlike
        // Randomize(0), init_rand does not prompt.
        std::string out = with_stdin("", [seed] { init_rand(seed); });
        EXPECT_EQ(out, "") << seed;
        long x = state_of(0);
        EXPECT_GT(x, 0);
        EXPECT_LT(x, 2147483647);
    }
}

TEST(ParRandom, RandIntIsTheNewStateModuloTheLimit)
{
    Select_Stream(2);
    Put_Seed(1000);
    std::int64_t ref = 1000;
    // A limit of 1 leaves only 0, and a limit of M returns the state itself, since states are
    // below M. `ref` runs on across the limits, so a call that took more or fewer than one step
    // would break all later comparisons.
    for (int limit : {1, 2, 7, 100, 32767, 2147483647}) {
        for (int i = 0; i < 50; ++i) {
            ref = next_state(ref);
            int r = rand_int(limit);
            ASSERT_EQ(r, ref % limit) << limit;
            ASSERT_GE(r, 0);
            ASSERT_LT(r, limit);
        }
    }
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(rand_int(1), 0);
}

TEST(ParRandom, FloatsFollowTheStream)
{
    Select_Stream(0);
    Put_Seed(31337);
    std::int64_t ref = 31337;

    ref = next_state(ref);
    EXPECT_EQ(rand_float(), static_cast<float>((ref - 1) / 2147483647.0));
    ref = next_state(ref);
    EXPECT_EQ(rand_double(), (ref - 1) / 2147483647.0);
    ref = next_state(ref);
    // The remainder is at most 32766 and is divided by 32767, so the result stays below 1;
    // rand8_float does the same with 255, ending at 254 / 255.
    EXPECT_EQ(rand16_float(), static_cast<float>((ref % 32767) / 32767.0));
    ref = next_state(ref);
    EXPECT_EQ(rand8_float(), static_cast<float>((ref % 255) / 255.0));

    for (int i = 0; i < 1000; ++i) {
        float a = rand16_float();
        float b = rand8_float();
        ASSERT_GE(a, 0.0f);
        ASSERT_LT(a, 1.0f);
        ASSERT_GE(b, 0.0f);
        ASSERT_LT(b, 1.0f);
    }
}

// Runs started at the same moment must not repeat each other: the clock
// seed differs between calls a moment apart and between processes.
TEST(ParRandom, ClockSeedsDifferBetweenCallsAndProcesses)
{
    std::set<long> seeds;
    for (int k = 0; k < 50; ++k) {
        init_rand(0);
        const long seed = rand_seed_in_use();
        EXPECT_GE(seed, 1);
        EXPECT_LE(seed, 2147483646);
        seeds.insert(seed);
    }
    // Leaves room for one repeated seed among the 50 calls.
    EXPECT_GE(seeds.size(), 49u);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::vector<pid_t> children;
    for (int k = 0; k < 6; ++k) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // fork copies the parent's generator state, so all children start alike and must still
            // arrive at different seeds.
            init_rand(0);
            const long seed = rand_seed_in_use();
            if (write(fds[1], &seed, sizeof seed) != static_cast<ssize_t>(sizeof seed)) _exit(1);
            // _exit keeps the child from running the rest of the tests or flushing output buffers
            // inherited from the parent.
            _exit(0);
        }
        children.push_back(pid);
    }
    // The parent's own write end must be closed first, or the read loop would never see end of
    // file and would block.
    close(fds[1]);
    std::set<long> child_seeds;
    long seed = 0;
    while (read(fds[0], &seed, sizeof seed) == static_cast<ssize_t>(sizeof seed))
        child_seeds.insert(seed);
    close(fds[0]);
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    // A child that failed to write also shows up here, as a missing seed.
    EXPECT_EQ(child_seeds.size(), 6u);
}
