// The TSP example problem: the city reader, the step protocol of 2-opt and
// segment steps with their length differences, the moves exchanged between
// processes and the text forms of a tour.
#include "SA_TSPProblem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "parrandom.h"

namespace {

// n cities drawn from a fixed seed, in the reader's text form.
std::string CityText(int n, unsigned seed)
{
    std::ostringstream out;
    // Seventeen significant digits are enough for a double to survive the trip through text
    // unchanged.
    out.precision(17);
    out << n << "\n";
    unsigned x = seed;
    for (int k = 0; k < 2 * n; k++) {
        // The unsigned product wraps around, which is well defined. This sequence is separate from
        // the generator seeded by init_rand, so loading cities leaves the random steps of a test
        // unaffected.
        x = x * 1664525u + 1013904223u;
        // Dropping the low 8 bits of a 32-bit x leaves 24, and division by 2^24 maps them into [0,
        // 1). Even k writes the first coordinate, odd k the second and the line end.
        out << (x >> 8) / 16777216.0 << ((k % 2) ? "\n" : " ");
    }
    return out.str();
}

class TSPFixture : public ::testing::Test {
protected:
    // Must run before Make, which needs the cities. A failed ASSERT leaves only this function, so
    // the calling test still goes on.
    void Load(int n, unsigned seed = 7)
    {
        std::istringstream in(CityText(n, seed));
        std::ostringstream err;
        ASSERT_EQ(problem.LoadProblemData(in, err), 1) << err.str();
    }
    // The start tour is random, so call init_rand first for a repeatable test. Two calls in a row
    // give two different tours.
    std::unique_ptr<SA_TSPSolution> Make()
    {
        std::unique_ptr<SA_TSPSolution> sol(
            static_cast<SA_TSPSolution*>(problem.CreateSolution()));
        problem.GetRandomSolution(*sol);
        return sol;
    }
    static bool IsTour(const std::vector<int>& tour, int n)
    {
        // Sorted, a permutation of 0..n-1 holds k at place k. A repeated city breaks this: 0 1 1 3
        // fails at k = 2.
        std::vector<int> sorted = tour;
        std::sort(sorted.begin(), sorted.end());
        for (int k = 0; k < n; k++)
            if (sorted[k] != k) return false;
        return static_cast<int>(tour.size()) == n;
    }

    SA_TSPProblem problem;
};

TEST(TSPReader, RefusesMalformedCityFiles)
{
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"3\n0 0\n1 0\n0 1\n", "fewer than four cities"},
        {"5\n0 0\n1 0\n0 1\n1 1\n", "a city missing"},
        {"4\n0 0\n1 x\n0 1\n1 1\n", "a coordinate that is no number"},
        {"4\n0 0\n1 inf\n0 1\n1 1\n", "an infinite coordinate"},
        {"-4\n", "negative count"},
        {"2000000\n", "more cities than allowed"},
    };
    for (const auto& c : cases) {
        // A new problem for each case, so that the size of 0 checked below can't be affected by an
        // earlier case.
        SA_TSPProblem problem;
        std::istringstream in(c.text);
        std::ostringstream err;
        EXPECT_EQ(problem.LoadProblemData(in, err), 0) << c.why;
        EXPECT_FALSE(err.str().empty()) << c.why;
        EXPECT_EQ(problem.Size(), 0) << c.why;
    }
}

// A city file that cannot be read: its name and the reason come first.
TEST(TSPReader, UnreadableFileIsNamedWithTheReason)
{
    const std::string missing = "no/such/cities.txt";
    const std::string directory = ".";
    SA_TSPProblem problem;
    for (const auto& [path, reason] : {std::pair{missing, "No such file or directory"},
                                       std::pair{directory, "Is a directory"}}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(problem.ReadProblemData(path.c_str()), 0) << path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Cannot read the data file " + path + " (" + reason + ")!\nCannot open city file " +
                      path + "!\n");
        EXPECT_EQ(problem.Size(), 0);
    }
}

TEST(TSPReader, UnitSquareCornersGiveLengthFour)
{
    SA_TSPProblem problem;
    // The corners are listed around the edge, so visiting them in file order gives four sides of
    // length 1. An order that crosses the square would give 2 + 2 * sqrt(2), about 4.83.
    std::istringstream in("4\n0 0\n1 0\n1 1\n0 1\n");
    std::ostringstream err;
    ASSERT_EQ(problem.LoadProblemData(in, err), 1);
    std::unique_ptr<SA_Solution> sol(problem.CreateSolution());
    problem.GetInitialSolution(*sol);
    EXPECT_FLOAT_EQ(problem.GetCost(*sol), 4.0f);
    // With four cities the pairs (lo, hi) are (0, 2) and (1, 3), since (0, 3) is excluded. Three
    // different closed tours exist.
    EXPECT_FLOAT_EQ(problem.GetLocalN(), 2.0f);
    EXPECT_FLOAT_EQ(problem.GetGlobalN(), 3.0f);
}

// The edges of a closed tour, each as (smaller city, larger city).
std::set<std::pair<int, int>> Edges(const std::vector<int>& tour)
{
    std::set<std::pair<int, int>> edges;
    for (size_t k = 0; k < tour.size(); k++) {
        const int a = tour[k], b = tour[(k + 1) % tour.size()];
        edges.insert({std::min(a, b), std::max(a, b)});
    }
    return edges;
}

// The segment step built the plain way: the run of |seg| cities from place
// lo taken out, then put back after the city that stood at place hi.
std::vector<int> SegmentMovedByHand(const std::vector<int>& tour, int lo, int hi, int seg)
{
    const int n = static_cast<int>(tour.size()), length = std::abs(seg);
    std::vector<int> run, rest;
    for (int k = 0; k < length; k++)
        run.push_back(tour[(lo + k) % n]);
    if (seg < 0) std::reverse(run.begin(), run.end());
    for (int k = length; k < n; k++)
        rest.push_back(tour[(lo + k) % n]);
    const auto after = std::find(rest.begin(), rest.end(), tour[hi]) + 1;
    rest.insert(after, run.begin(), run.end());
    return rest;
}

TEST_F(TSPFixture, EveryStepIsDrawnAndChangesTheTour)
{
    const int n = 9;
    Load(n);
    init_rand(11);
    auto sol = Make();
    auto made = Make();
    std::set<std::pair<int, int>> twoopt;
    std::set<std::vector<int>> segment;
    for (int k = 0; k < 100000; k++) {
        problem.GetNeighbor(*sol, 1.0f);
        if (sol->seg == 0) {
            twoopt.insert({sol->lo, sol->hi});
        } else {
            segment.insert({sol->lo, sol->hi, sol->seg});
            EXPECT_LE(std::abs(sol->seg), SA_TSPProblem::MaxSegment);
        }
        problem.Copy(*sol, *made);
        problem.UpdateSolution(*made);
        ASSERT_NE(Edges(made->tour), Edges(sol->tour))
            << "lo " << sol->lo << " hi " << sol->hi << " seg " << sol->seg;
        problem.ResetSolution(*sol);
    }
    EXPECT_EQ(static_cast<float>(twoopt.size()), problem.GetLocalN());
    // Runs of 1 to 3 cities from any place, put after any of the n - L - 1
    // other cities but the one before them, in either orientation.
    size_t segments = 0;
    for (int length = 1; length <= 3; length++)
        segments += 2 * n * (n - length - 1);
    EXPECT_EQ(segment.size(), segments);
    for (const std::vector<int>& step : segment) {
        const int lo = step[0], hi = step[1], length = std::abs(step[2]);
        EXPECT_GE((hi - lo + n) % n, length);
        EXPECT_NE((hi - lo + n) % n, n - 1);
    }
}

// (a, c) for every city a of CityText(n, seed) and each of its
// SA_TSPProblem::Neighbours nearest cities c.
std::set<std::pair<int, int>> NearestPairs(int n, unsigned seed)
{
    std::istringstream in(CityText(n, seed));
    int count = 0;
    in >> count;
    std::vector<double> x(n), y(n);
    for (int k = 0; k < n; k++)
        in >> x[k] >> y[k];
    std::set<std::pair<int, int>> near;
    for (int a = 0; a < n; a++) {
        std::vector<std::pair<double, int>> others;
        for (int b = 0; b < n; b++)
            if (b != a) others.push_back({std::hypot(x[a] - x[b], y[a] - y[b]), b});
        std::sort(others.begin(), others.end());
        for (int k = 0; k < SA_TSPProblem::Neighbours; k++)
            near.insert({a, others[k].second});
    }
    return near;
}

TEST_F(TSPFixture, MostStepsOfEitherKindJoinACityToOneOfItsNearest)
{
    // Seven in eight proposals aim at a new edge from a city to one of its
    // ten nearest; drawn uniformly, few steps of 200 cities would make one.
    const int n = 200;
    std::set<std::pair<int, int>> near;
    for (const auto& pair : NearestPairs(n, 21))
        near.insert({std::min(pair.first, pair.second), std::max(pair.first, pair.second)});
    Load(n, 21);
    init_rand(17);
    auto sol = Make();
    auto made = Make();
    int joined[2] = {0, 0}, drawn[2] = {0, 0};
    for (int k = 0; k < 20000; k++) {
        problem.GetNeighbor(*sol, 1.0f);
        problem.Copy(*sol, *made);
        problem.UpdateSolution(*made);
        const auto before = Edges(sol->tour);
        bool hit = false;
        for (const auto& edge : Edges(made->tour))
            hit = hit || (before.count(edge) == 0 && near.count(edge) > 0);
        const int kind = sol->seg != 0;
        drawn[kind]++;
        joined[kind] += hit;
        problem.ResetSolution(*sol);
    }
    for (int kind : {0, 1}) {
        EXPECT_GT(drawn[kind], 8000) << "kind " << kind;
        EXPECT_GT(joined[kind], 0.8 * drawn[kind]) << "kind " << kind;
    }
}

TEST_F(TSPFixture, FinalDescentEndsWhereNoStepToANearCityShortensTheTour)
{
    // From a random tour with a step pending: afterwards a tour of the
    // length summed afresh, no step pending, and no 2-opt step that makes
    // a city the neighbour of one of its nearest, nor a segment step that
    // puts an end of its run next to one of that city's nearest, is
    // shorter. All steps of the tour are tried.
    const int n = 120;
    const std::set<std::pair<int, int>> near = NearestPairs(n, 5);
    Load(n, 5);
    init_rand(23);
    auto sol = Make();
    problem.GetNeighbor(*sol, 1.0f);
    const double start = sol->oldlength;
    problem.Postprocessing(*sol);
    ASSERT_TRUE(IsTour(sol->tour, n));
    EXPECT_EQ(sol->lo, -1);
    EXPECT_EQ(sol->oldlength, problem.TourLength(sol->tour));
    EXPECT_EQ(problem.GetCost(*sol), static_cast<float>(sol->oldlength));
    EXPECT_LT(sol->oldlength, 0.5 * start);

    const std::vector<int>& t = sol->tour;
    const auto joins = [&](int a, int c) { return near.count({a, c}) + near.count({c, a}) > 0; };
    auto copy = Make();
    SA_TSPMove move(problem);
    int tried = 0;
    for (int lo = 0; lo < n; lo++)
        for (int hi = 0; hi < n; hi++)
            for (int seg = -3; seg <= 3; seg++) {
                bool aimed;
                if (seg == 0) {
                    if (hi < lo + 2 || (lo == 0 && hi == n - 1)) continue;
                    aimed = joins(t[lo], t[hi]) || joins(t[lo + 1], t[(hi + 1) % n]);
                } else {
                    const int offset = (hi - lo + n) % n, length = std::abs(seg);
                    if (offset < length || offset == n - 1) continue;
                    const int first = t[lo], last = t[(lo + length - 1) % n];
                    const int p = t[hi], q = t[(hi + 1) % n];
                    aimed = seg > 0 ? near.count({first, p}) || near.count({last, q})
                                    : near.count({last, p}) || near.count({first, q});
                }
                if (!aimed) continue;
                problem.Copy(*sol, *copy);
                move.lo = lo;
                move.hi = hi;
                move.seg = seg;
                move.citylo = t[lo];
                move.cityhi = t[hi];
                ASSERT_EQ(problem.ApplyMove(*copy, move), 1);
                EXPECT_GE(problem.TourLength(copy->tour), sol->oldlength - 1e-12)
                    << "lo " << lo << " hi " << hi << " seg " << seg;
                ++tried;
            }
    EXPECT_GT(tried, 4 * n);
}

TEST_F(TSPFixture, SegmentStepsAtEveryPlaceMakeTheTourTheirDifferenceSays)
{
    // Every segment step of small tours, runs across the tour's end
    // included: the tour made equals the one built by hand, the places
    // follow the cities, and the length after the difference is the length
    // summed afresh.
    for (int n : {4, 6, 11}) {
        Load(n, 40u + n);
        init_rand(n);
        auto start = Make();
        auto sol = Make();
        SA_TSPMove move(problem);
        int steps = 0;
        for (int lo = 0; lo < n; lo++)
            for (int hi = 0; hi < n; hi++)
                for (int seg = -3; seg <= 3; seg++) {
                    const int offset = (hi - lo + n) % n;
                    if (seg == 0 || std::abs(seg) > n - 3 || offset < std::abs(seg) ||
                        offset == n - 1)
                        continue;
                    problem.Copy(*start, *sol);
                    move.lo = lo;
                    move.hi = hi;
                    move.seg = seg;
                    move.citylo = start->tour[lo];
                    move.cityhi = start->tour[hi];
                    ASSERT_EQ(problem.ApplyMove(*sol, move), 1) << lo << ' ' << hi << ' ' << seg;
                    EXPECT_EQ(Edges(sol->tour), Edges(SegmentMovedByHand(start->tour, lo, hi, seg)))
                        << "n " << n << " lo " << lo << " hi " << hi << " seg " << seg;
                    for (int k = 0; k < n; k++)
                        ASSERT_EQ(sol->pos[sol->tour[k]], k);
                    EXPECT_NEAR(sol->oldlength, problem.TourLength(sol->tour), 1e-12);
                    ++steps;
                }
        EXPECT_GT(steps, n * (n - 2)) << "n " << n;
    }
}

TEST_F(TSPFixture, DifferencesFollowTheRecomputedLength)
{
    // Commit, undo and repeated settle calls in a long mixed walk: the cost
    // always equals the length summed afresh, and undo restores it exactly.
    for (int n : {4, 5, 10, 101}) {
        Load(n, 3u + n);
        init_rand(5);
        auto sol = Make();
        for (int k = 0; k < 20000; k++) {
            const float before = problem.GetCost(*sol);
            const std::vector<int> tour = sol->tour;
            problem.GetNeighbor(*sol, 0.5f);
            const float tentative = problem.GetCost(*sol);
            if (k % 3 == 0) {
                problem.ResetSolution(*sol);
                // Compared exactly, not within a tolerance: undo has to bring back the very cost
                // from before the step, without rounding left over from adding and subtracting a
                // difference.
                ASSERT_EQ(problem.GetCost(*sol), before) << "n=" << n;
                ASSERT_EQ(sol->tour, tour) << "n=" << n;
                // Nothing is pending any more, so a second undo must have no effect.
                problem.ResetSolution(*sol);
                ASSERT_EQ(problem.GetCost(*sol), before) << "n=" << n;
            } else {
                problem.UpdateSolution(*sol);
                ASSERT_EQ(problem.GetCost(*sol), tentative) << "n=" << n;
                problem.UpdateSolution(*sol);
                // After a commit this must not roll the step back; the cost has to stay at the
                // tentative value.
                problem.ResetSolution(*sol);
                ASSERT_EQ(problem.GetCost(*sol), tentative) << "n=" << n;
                ASSERT_TRUE(IsTour(sol->tour, n));
            }
        }
        // About 13333 of the 20000 steps were committed, so this also bounds the rounding error
        // gathered in the stored length.
        EXPECT_NEAR(sol->oldlength, problem.TourLength(sol->tour), 1e-9) << "n=" << n;
    }
}

TEST_F(TSPFixture, RecomputedCostFollowsEveryStep)
{
    Load(30);
    init_rand(14);
    auto sol = Make();
    float fresh = 0;
    for (int k = 0; k < 2000; k++) {
        problem.GetNeighbor(*sol, 1.0f);
        ASSERT_TRUE(problem.RecomputeCost(*sol, fresh));
        // The cost is a float and a tour of 30 cities in the unit square can be about 42 long,
        // where neighbouring floats lie some 4e-6 apart; the tolerance leaves room for that.
        ASSERT_NEAR(fresh, problem.GetCost(*sol), 1e-4f) << "tentative, step " << k;
        if (k % 2) problem.UpdateSolution(*sol); else problem.ResetSolution(*sol);
        ASSERT_TRUE(problem.RecomputeCost(*sol, fresh));
        ASSERT_NEAR(fresh, problem.GetCost(*sol), 1e-4f) << "settled, step " << k;
    }
    // Not made by the problem's CreateSolution, so it has no tour of the loaded cities to sum.
    SA_TSPSolution other;
    EXPECT_FALSE(problem.RecomputeCost(other, fresh));
}

TEST_F(TSPFixture, SecondProposalBuildsOnTheFirst)
{
    Load(12);
    init_rand(2);
    auto sol = Make();
    problem.GetNeighbor(*sol, 1.0f);
    // The first step is deliberately left unsettled. If the second difference were added to the
    // length from before the first, the stored length would no longer match the tour.
    problem.GetNeighbor(*sol, 1.0f);
    problem.UpdateSolution(*sol);
    EXPECT_NEAR(sol->oldlength, problem.TourLength(sol->tour), 1e-9);
}

TEST_F(TSPFixture, CopyCarriesTourStepAndCost)
{
    Load(20);
    init_rand(9);
    auto a = Make();
    auto b = Make();
    problem.GetNeighbor(*a, 1.0f);
    problem.Copy(*a, *b);
    EXPECT_EQ(problem.GetCost(*b), problem.GetCost(*a));
    // Settling both shows that the pending step was copied as well: b began with a different
    // random tour and can reach a's only through the copied tour and step.
    problem.UpdateSolution(*a);
    problem.UpdateSolution(*b);
    EXPECT_EQ(a->tour, b->tour);
}

TEST_F(TSPFixture, ExtractedMoveReachesTheSendersState)
{
    // The receiver holds the state before the step; the serialised move
    // takes it to the sender's tentative state and cost.
    Load(30);
    init_rand(4);
    auto sender = Make();
    auto receiver = Make();
    std::unique_ptr<SA_Move> move(problem.CreateMove());
    std::ostringstream text;
    for (int k = 0; k < 50; k++) {
        // Must come before the proposal, because a move is meant for the tour as it was before the
        // step.
        problem.Copy(*sender, *receiver);
        problem.GetNeighbor(*sender, 1.0f);
        ASSERT_EQ(problem.ExtractMove(*sender, *move), 1);
        std::ostringstream one;
        problem.OutputMove(one, *move);
        // text still holds the previous move here, so there is nothing to compare in the first
        // round.
        if (k > 0) {
            EXPECT_EQ(one.str().size(), text.str().size()) << "moves differ in length";
        }
        text.str(one.str());
        std::istringstream in(one.str());
        ASSERT_EQ(problem.InputApplyMoves(in, *receiver), 1);
        EXPECT_EQ(problem.GetCost(*receiver), problem.GetCost(*sender));
        problem.UpdateSolution(*sender);
        EXPECT_EQ(receiver->tour, sender->tour);
    }
}

TEST_F(TSPFixture, SeveralMovesInOneText)
{
    Load(25);
    init_rand(8);
    auto sender = Make();
    auto receiver = Make();
    problem.Copy(*sender, *receiver);
    std::unique_ptr<SA_Move> move(problem.CreateMove());
    std::ostringstream text;
    for (int k = 0; k < 10; k++) {
        problem.GetNeighbor(*sender, 1.0f);
        // Extract before the commit: once a step is settled, no move is left to take. Each move
        // refers to the tour left by the ones before it, so the receiver must apply them in the
        // order written.
        problem.ExtractMove(*sender, *move);
        problem.OutputMove(text, *move);
        problem.UpdateSolution(*sender);
    }
    std::istringstream in(text.str() + "\n  \n");  // trailing white space is no move
    ASSERT_EQ(problem.InputApplyMoves(in, *receiver), 1);
    EXPECT_EQ(receiver->tour, sender->tour);
    EXPECT_FLOAT_EQ(problem.GetCost(*receiver), problem.GetCost(*sender));
}

TEST_F(TSPFixture, MovesThatDoNotFitAreRefused)
{
    Load(10);
    init_rand(6);
    auto sol = Make();
    const std::vector<int> tour = sol->tour;
    const float cost = problem.GetCost(*sol);
    const auto at = [&](int lo, int hi) {
        return std::to_string(lo) + " " + std::to_string(hi) + " " + std::to_string(tour[lo]) +
               " " + std::to_string(tour[hi]);
    };
    const std::string cases[] = {
        "",                                 // no move at all
        "0 " + at(0, 1),                    // adjacent edges
        "0 " + at(0, 9),                    // meet at t[0]
        "0 2 5 " + std::to_string(tour[3]) + " " + std::to_string(tour[5]),  // other cities
        "0 -1 5 0 0",
        "0 3 10 0 0",
        "2 " + at(4, 5),                    // the new place inside the run
        "-3 " + at(4, 3),                   // after the city just before the run
        "4 " + at(1, 6),                    // a run too long
        "2 " + at(8, 9),                    // a run over the tour's end, hi in it
        "1 3 6 " + std::to_string(tour[3]) + " " + std::to_string(tour[7]),  // other cities
        "0 2 5",                            // cut short
        "0 2 5 " + std::to_string(tour[2]) + " x",  // not a number
        "0 " + at(2, 5) + "\n2 " + at(4, 5),  // a good move, then a bad one
    };
    auto copy = Make();
    for (const std::string& c : cases) {
        problem.Copy(*sol, *copy);
        std::istringstream in(c);
        EXPECT_EQ(problem.InputApplyMoves(in, *copy), 0) << c;
        if (c.find('\n') != std::string::npos) continue;  // the good one is applied
        EXPECT_EQ(copy->tour, tour) << c;
        EXPECT_EQ(problem.GetCost(*copy), cost) << c;
    }
    // The same moves as they should be are taken.
    for (const std::string& c : {"0 " + at(2, 5), "2 " + at(4, 6), "-3 " + at(8, 4), "1 " + at(0, 8)}) {
        problem.Copy(*sol, *copy);
        std::istringstream in(c);
        EXPECT_EQ(problem.InputApplyMoves(in, *copy), 1) << c;
        EXPECT_NE(copy->tour, tour) << c;
    }
    SA_TSPMove none;
    EXPECT_EQ(problem.ExtractMove(*sol, none), 0);
}

TEST_F(TSPFixture, TextFormRestoresAnExactCopy)
{
    Load(15);
    init_rand(3);
    auto a = Make();
    for (int k = 0; k < 100; k++) {
        problem.GetNeighbor(*a, 1.0f);
        problem.UpdateSolution(*a);
    }
    // With a step of either kind pending.
    for (bool segment : {false, true}) {
        do
            problem.GetNeighbor(*a, 1.0f);
        while ((a->seg != 0) != segment);
        std::ostringstream out;
        problem.OutputSolution(out, *a);
        auto b = Make();
        std::istringstream in(out.str());
        ASSERT_EQ(problem.InputSolution(in, *b), 1);
        EXPECT_EQ(b->tour, a->tour);
        EXPECT_EQ(b->lo, a->lo);
        EXPECT_EQ(b->hi, a->hi);
        EXPECT_EQ(b->seg, a->seg);
        EXPECT_EQ(b->oldlength, a->oldlength);
        EXPECT_EQ(b->newlength, a->newlength);
        problem.UpdateSolution(*a);
        problem.UpdateSolution(*b);
        EXPECT_EQ(b->tour, a->tour);
    }
}

TEST_F(TSPFixture, TextFormRefusesBrokenInput)
{
    Load(5);
    init_rand(1);
    auto a = Make();
    const std::vector<int> tour = a->tour;
    const std::string cases[] = {
        "",
        "4\n0\n1\n2\n3\n-1\n-1\n0\n0x1p+0\n0x1p+0\n",      // wrong size
        "5\n0\n1\n2\n3\n3\n-1\n-1\n0\n0x1p+0\n0x1p+0\n",   // repeated city
        "5\n0\n1\n2\n3\n5\n-1\n-1\n0\n0x1p+0\n0x1p+0\n",   // city out of range
        "5\n0\n1\n2\n3\n4\n0\n1\n0\n0x1p+0\n0x1p+0\n",     // adjacent edges
        "5\n0\n1\n2\n3\n4\n1\n2\n2\n0x1p+0\n0x1p+0\n",     // the place in the run
        "5\n0\n1\n2\n3\n4\n-1\n-1\n1\n0x1p+0\n0x1p+0\n",   // a kind with no step
        "5\n0\n1\n2\n3\n4\n-1\n-1\n0x1p+0\n0x1p+0\n",      // kind missing
        "5\n0\n1\n2\n3\n4\n-1\n-1\n0\n0x1p+0\n",           // length missing
        "5\n0\n1\n2\n3\n4\n-1\n-1\n0\nabc\n0x1p+0\n",      // length no number
    };
    for (const std::string& c : cases) {
        std::istringstream in(c);
        EXPECT_EQ(problem.InputSolution(in, *a), 0) << c;
        EXPECT_EQ(a->tour, tour) << c;
    }
}

TEST_F(TSPFixture, InitialTourGoesToTheNearestUnvisitedCity)
{
    const int n = 60;
    Load(n, 31);
    std::unique_ptr<SA_TSPSolution> sol(static_cast<SA_TSPSolution*>(problem.CreateSolution()));
    problem.GetInitialSolution(*sol);
    ASSERT_TRUE(IsTour(sol->tour, n));
    EXPECT_EQ(sol->tour[0], 0);
    EXPECT_EQ(sol->oldlength, problem.TourLength(sol->tour));
    std::vector<char> visited(n, 0);
    for (int k = 0; k + 1 < n; k++) {
        const int last = sol->tour[k];
        visited[last] = 1;
        for (int c = 0; c < n; c++) {
            if (visited[c]) continue;
            EXPECT_LE(problem.Distance(last, sol->tour[k + 1]), problem.Distance(last, c))
                << "step " << k;
        }
    }
}

TEST_F(TSPFixture, RandomToursAreToursAndDiffer)
{
    Load(50);
    init_rand(12);
    auto a = Make();
    auto b = Make();
    EXPECT_TRUE(IsTour(a->tour, 50));
    EXPECT_TRUE(IsTour(b->tour, 50));
    EXPECT_NE(a->tour, b->tour);
    // Tighter than the 1e-9 used after long walks, since no step differences have been added to
    // this length yet.
    EXPECT_NEAR(a->oldlength, problem.TourLength(a->tour), 1e-12);
}

}  // namespace
