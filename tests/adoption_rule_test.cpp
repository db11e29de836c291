// The adoption rule of the exchange algorithm: which process sends the
// job's best state and which processes continue from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdoptionRule.h"

namespace {

struct Case {
    const char* name;
    std::vector<float> best;  // the best costs reported, by process
    bool minimise;
    int source;
    std::string adopts;  // one letter per process: 'y' adopts, '.' keeps its chain
};

TEST(AdoptionRule, TheBestSendsAndTheWorseHalfAdopts)
{
    const Case cases[] = {
        {"eight, minimising", {5, 3, 9, 4, 8, 3.5f, 7, 6}, true, 1, "..y.y.yy"},
        {"eight, maximising", {5, 3, 9, 4, 8, 3.5f, 7, 6}, false, 2, "yy.y.y.."},
        {"odd count: beaten by at least half", {1, 2, 3}, true, 0, "..y"},
        {"two", {2, 1}, true, 1, "y."},
        {"ties: the first of equal bests sends, equals do not adopt", {1, 1, 2, 2}, true, 0, "..yy"},
        {"all equal: nobody adopts", {4, 4, 4, 4}, true, 0, "...."},
        {"one process", {4}, true, 0, "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adoption::Source(c.best, c.minimise), c.source);
        std::string adopts;
        for (size_t p = 0; p < c.best.size(); ++p)
            adopts += adoption::Adopts(c.best, static_cast<int>(p), c.minimise) ? 'y' : '.';
        EXPECT_EQ(adopts, c.adopts);
    }
}

}  // namespace
