// TSPLIB files for the TSP example: the distance of each edge weight type
// against cases worked out by hand, the header and section forms, the
// explicit matrix formats, the refusals, and every shared instance.
#include "SA_TSPLib.h"
#include "SA_TSPProblem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Loads text into problem; the reader's messages in *err.
int Load(SA_TSPProblem& problem, const std::string& text, std::string* err = nullptr)
{
    std::istringstream in(text);
    std::ostringstream messages;
    const int ok = problem.LoadProblemData(in, messages);
    if (err) *err = messages.str();
    return ok;
}

// The length of the tour that visits the cities in file order.
double IdentityLength(SA_TSPProblem& problem)
{
    std::vector<int> tour(static_cast<size_t>(problem.Size()));
    for (size_t k = 0; k < tour.size(); k++)
        tour[k] = static_cast<int>(k);
    return problem.TourLength(tour);
}

TEST(TsplibDistance, EachEdgeWeightTypeAsWorkedOutByHand)
{
    using namespace tsplib;
    const struct {
        long long (*distance)(double, double, double, double);
        const char* type;
        double xa, ya, xb, yb;
        long long expected;
        const char* why;
    } cases[] = {
        // nint(sqrt(dx^2 + dy^2)), halves rounded up.
        {Euc2dDistance, "EUC_2D", 0, 0, 3, 4, 5, "3-4-5"},
        {Euc2dDistance, "EUC_2D", 0, 0, 1, 1, 1, "sqrt 2 = 1.414 rounds down"},
        {Euc2dDistance, "EUC_2D", 0, 0, 1.5, 2, 3, "2.5 rounds up"},
        {Euc2dDistance, "EUC_2D", 565, 575, 25, 185, 666, "berlin52 cities 1, 2: 665.7"},
        {Euc2dDistance, "EUC_2D", 0, 0, 3e10, 4e10, 50000000000LL, "beyond 32 bits"},
        // ceil(sqrt(dx^2 + dy^2)).
        {Ceil2dDistance, "CEIL_2D", 0, 0, 1, 1, 2, "1.414 rounds up"},
        {Ceil2dDistance, "CEIL_2D", 0, 0, 3, 4, 5, "an integer stays"},
        {Ceil2dDistance, "CEIL_2D", 0, 0, 0, 2.01, 3, "2.01 rounds up"},
        {Ceil2dDistance, "CEIL_2D", 0, 0, 0, 1e15 + 0.5, 1000000000000001LL, "beyond 32 bits"},
        // r = sqrt((dx^2 + dy^2) / 10), t = nint(r), t + 1 when t < r.
        {AttDistance, "ATT", 0, 0, 3, 9, 3, "r = sqrt(90 / 10) = 3 exactly"},
        {AttDistance, "ATT", 0, 0, 10, 0, 4, "r = 3.162, t = 3 < r"},
        {AttDistance, "ATT", 0, 0, 30, 40, 16, "r = 15.81, t = 16 >= r"},
        {AttDistance, "ATT", 6734, 1453, 2233, 10, 1495, "att48 cities 1, 2: r = 1494.70"},
        {AttDistance, "ATT", 0, 0, 206158430208.0, 618475290624.0, 206158430208LL,
         "3 and 9 times 2^36: r = 3 times 2^36 exactly, beyond 32 bits"},
        // DDD.MM coordinates, pi = 3.141592, radius 6378.388 km,
        // d = (int)(radius * acos(...) + 1).
        {GeoDistance, "GEO", 0, 0, 0, 1.0, 112, "1 degree on the equator: 111.32 km"},
        {GeoDistance, "GEO", 0, 0, 0, 0.30, 56, "30 minutes are half a degree: 55.66 km"},
        // The degrees are truncated toward zero: -23.31 is 23 degrees 31
        // minutes south, 0.5167 degrees from -23.00 (57.52 km). Rounding
        // to the nearest degree would make it 1.18 degrees (132 km).
        {GeoDistance, "GEO", -23.31, 0, -23.0, 0, 58, "south of the equator"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.distance(c.xa, c.ya, c.xb, c.yb), c.expected) << c.type << ": " << c.why;
        EXPECT_EQ(c.distance(c.xb, c.yb, c.xa, c.ya), c.expected) << c.type << " symmetric: " << c.why;
    }
}

// A square of side 10 with one corner pulled in: the tour 1 2 3 4 has the
// lengths below under each coordinate type.
std::string Square(const std::string& type, const std::string& sep = ": ")
{
    return "NAME" + sep + "square\nTYPE" + sep + "TSP\nCOMMENT" + sep +
           "four corners\nDIMENSION" + sep + "4\nEDGE_WEIGHT_TYPE" + sep + type +
           "\nNODE_COORD_SECTION\n1 0 0\n2 10 0\n3 10 10\n4 0.5 10.5\nEOF\n";
}

TEST(TsplibReader, HeaderFormsAndCoordinateTypes)
{
    // 10 + 10 + 9.513 + 10.512: EUC_2D 10 + 10 + 10 + 11, CEIL_2D
    // 10 + 10 + 10 + 11, ATT 4 + 4 + 4 + 4 (r = 3.16, 3.16, 3.01, 3.32).
    const struct {
        std::string text;
        double length;
        SA_TSPProblem::Metric metric;
    } cases[] = {
        {Square("EUC_2D"), 41, SA_TSPProblem::Metric::Euc2d},
        {Square("EUC_2D", " : "), 41, SA_TSPProblem::Metric::Euc2d},
        {Square("EUC_2D", ":"), 41, SA_TSPProblem::Metric::Euc2d},
        {Square("CEIL_2D"), 41, SA_TSPProblem::Metric::Ceil2d},
        {Square("ATT"), 16, SA_TSPProblem::Metric::Att},
    };
    for (const auto& c : cases) {
        SA_TSPProblem problem;
        std::string err;
        ASSERT_EQ(Load(problem, c.text, &err), 1) << c.text << err;
        EXPECT_EQ(problem.Size(), 4);
        EXPECT_EQ(problem.Name(), "square");
        EXPECT_EQ(problem.GetMetric(), c.metric);
        EXPECT_DOUBLE_EQ(IdentityLength(problem), c.length) << c.text;
    }

    // Without EOF, with blank lines, leading blanks before the city numbers
    // and the cities in another order: the same instance.
    SA_TSPProblem problem;
    ASSERT_EQ(Load(problem,
                   "\nNAME : square\nTYPE : TSP\nDIMENSION : 4\n\nEDGE_WEIGHT_TYPE : EUC_2D\n"
                   "NODE_COORD_SECTION\n 3 10 10\n 1 0 0\n 4 5.0e-1 1.05e+01\n 2 10 0\n"),
              1);
    EXPECT_DOUBLE_EQ(IdentityLength(problem), 41);
    // Two cities with their exact distances between them, as the distance
    // function the instance chose.
    EXPECT_DOUBLE_EQ(problem.Distance(0, 3), 11);
    EXPECT_DOUBLE_EQ(problem.Distance(2, 3), 10);
}

// Cities far apart: distances beyond 32 bits, the tour's length of the
// same size and positive, up to cities 2^62 apart.
TEST(TsplibReader, DistancesBeyond32BitsKeepTheTourLengthPositive)
{
    const struct {
        const char* type;
        double side;
        double length;
    } cases[] = {
        {"EUC_2D", 1e10, 4e10},
        {"CEIL_2D", 3e12, 1.2e13},
        {"EUC_2D", 3e18, 1.2e19},
    };
    for (const auto& c : cases) {
        std::ostringstream text;
        text.precision(17);
        text << "NAME: far\nTYPE: TSP\nDIMENSION: 4\nEDGE_WEIGHT_TYPE: " << c.type
             << "\nNODE_COORD_SECTION\n1 0 0\n2 " << c.side << " 0\n3 " << c.side << " " << c.side
             << "\n4 0 " << c.side << "\n";
        SA_TSPProblem problem;
        std::string err;
        ASSERT_EQ(Load(problem, text.str(), &err), 1) << text.str() << err;
        std::unique_ptr<SA_Solution> sol(problem.CreateSolution());
        problem.GetInitialSolution(*sol);
        double exact = 0.0;
        ASSERT_TRUE(problem.GetExactCost(*sol, exact));
        EXPECT_DOUBLE_EQ(exact, c.length) << c.type << " " << c.side;
        EXPECT_FLOAT_EQ(problem.GetCost(*sol), static_cast<float>(c.length)) << c.type << " " << c.side;
    }
}

TEST(TsplibReader, ExplicitMatricesInEveryFormatGiveTheSameDistances)
{
    // d(1,2)=3 d(1,3)=4 d(1,4)=5 d(1,5)=6 d(2,3)=7 d(2,4)=8 d(2,5)=9
    // d(3,4)=10 d(3,5)=11 d(4,5)=12; the tour 1 2 3 4 5: 3+7+10+12+6.
    const std::string head =
        "NAME: five\nTYPE: TSP\nDIMENSION: 5\nEDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: ";
    const std::string full = "0 3 4 5 6\n3 0 7 8 9\n4 7 0 10 11\n5 8 10 0 12\n6 9 11 12 0\n";
    const std::string upper = "3 4 5 6\n7 8 9\n10 11\n12\n";
    const std::string upper_diag = "0 3 4 5 6\n0 7 8 9\n0 10 11\n0 12\n0\n";
    const std::string lower = "3\n4 7\n5 8 10\n6 9 11 12\n";
    const std::string lower_diag = "0\n3 0\n4 7 0\n5 8 10 0\n6 9 11 12 0\n";
    const struct {
        const char* format;
        std::string data;
    } cases[] = {
        {"FULL_MATRIX", full},
        {"UPPER_ROW", upper},
        {"UPPER_DIAG_ROW", upper_diag},
        {"LOWER_ROW", lower},
        {"LOWER_DIAG_ROW", lower_diag},
        // By columns: the upper triangle by columns lists what the lower
        // one lists by rows, and the other way round.
        {"UPPER_COL", lower},
        {"LOWER_COL", upper},
        {"UPPER_DIAG_COL", lower_diag},
        {"LOWER_DIAG_COL", upper_diag},
        // The numbers may run over the line ends.
        {"UPPER_ROW", "3 4\n5 6 7 8 9 10\n11 12\n"},
    };
    const int expected[5][5] = {
        {0, 3, 4, 5, 6}, {3, 0, 7, 8, 9}, {4, 7, 0, 10, 11}, {5, 8, 10, 0, 12}, {6, 9, 11, 12, 0}};
    for (const auto& c : cases) {
        SA_TSPProblem problem;
        std::string err;
        ASSERT_EQ(Load(problem, head + c.format + "\nEDGE_WEIGHT_SECTION\n" + c.data + "EOF\n", &err),
                  1)
            << c.format << ": " << err;
        EXPECT_EQ(problem.GetMetric(), SA_TSPProblem::Metric::Matrix);
        for (int a = 0; a < 5; a++)
            for (int b = 0; b < 5; b++)
                EXPECT_EQ(problem.Distance(a, b), expected[a][b]) << c.format << " " << a << " " << b;
        EXPECT_DOUBLE_EQ(IdentityLength(problem), 38) << c.format;
    }
}

TEST(TsplibReader, RefusesWhatItCannotUseWithAMessage)
{
    const std::string coords = "NODE_COORD_SECTION\n1 0 0\n2 1 0\n3 1 1\n4 0 1\nEOF\n";
    const std::string head = "NAME: t\nTYPE: TSP\nDIMENSION: 4\n";
    const struct {
        std::string text;
        const char* message;  // a part of the message
    } cases[] = {
        {"NAME: t\nTYPE: ATSP\nDIMENSION: 4\nEDGE_WEIGHT_TYPE: EUC_2D\n" + coords, "TYPE ATSP"},
        {head + "EDGE_WEIGHT_TYPE: EUC_3D\n" + coords, "EDGE_WEIGHT_TYPE EUC_3D"},
        {head + "EDGE_WEIGHT_TYPE: EUC_2D\nCAPACITY: 5\n" + coords, "keyword \"CAPACITY\""},
        {"NAME: t\nTYPE: TSP\nDIMENSION: 3\nEDGE_WEIGHT_TYPE: EUC_2D\n" + coords, "DIMENSION"},
        {"NAME: t\nTYPE: TSP\nDIMENSION: four\nEDGE_WEIGHT_TYPE: EUC_2D\n" + coords, "DIMENSION"},
        {"NAME: t\nTYPE: TSP\nEDGE_WEIGHT_TYPE: EUC_2D\n" + coords, "before DIMENSION"},
        {head + coords, "no EDGE_WEIGHT_TYPE"},
        {head + "EDGE_WEIGHT_TYPE: EUC_2D\nEOF\n", "without a NODE_COORD_SECTION"},
        {head + "EDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1 0\n3 1 1\n",
         "ends after 3 of 4 cities"},
        {head + "EDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1 0\n2 1 1\n4 0 1\n",
         "city number \"2\""},
        {head + "EDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1 0\n5 1 1\n4 0 1\n",
         "city number \"5\""},
        {head + "EDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1 x\n3 1 1\n4 0 1\n",
         "coordinates of city 2"},
        {head + "EDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1 0 7\n3 1 1\n4 0 1\n",
         "more than three numbers"},
        {head + "EDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: FULL_MATRIX\nEDGE_WEIGHT_SECTION\n"
                "0 1 2 3\n1 0 4 5\n2 4 0 6\n3 5 7 0\n",
         "not symmetric"},
        {head + "EDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: UPPER_ROW\nEDGE_WEIGHT_SECTION\n1 2 3\n",
         "ends early"},
        {head + "EDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_SECTION\n1 2 3 4 5 6\n", "EDGE_WEIGHT_FORMAT"},
        {head + "EDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: UPPER_ROW\nEOF\n",
         "without an EDGE_WEIGHT_SECTION"},
        // A weight below 0 or beyond 10^9, cities whose distances do not fit
        // in 64 bits (nor their differences in a double).
        {head + "EDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: UPPER_ROW\nEDGE_WEIGHT_SECTION\n"
                "1 -2 3 4 5 6\n",
         "\"-2\" is not a whole number from 0 to 1000000000"},
        {head + "EDGE_WEIGHT_TYPE: EXPLICIT\nEDGE_WEIGHT_FORMAT: UPPER_ROW\nEDGE_WEIGHT_SECTION\n"
                "1 2 3 4 5 1000000001\n",
         "\"1000000001\" is not a whole number from 0 to 1000000000"},
        {head + "EDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 5e18 0\n3 1 1\n4 0 1\n",
         "the cities lie too far apart: their distances do not fit in 64 bits"},
        {head + "EDGE_WEIGHT_TYPE: ATT\nNODE_COORD_SECTION\n1 -1e308 0\n2 1e308 0\n3 1 1\n4 0 1\n",
         "the cities lie too far apart: their distances do not fit in 64 bits"},
        {"hello world\n", "neither a city list"},
        {"tour 1 2 3\n", "neither a city list"},
    };
    for (const auto& c : cases) {
        SA_TSPProblem problem;
        std::string err;
        EXPECT_EQ(Load(problem, c.text, &err), 0) << c.text;
        EXPECT_NE(err.find(c.message), std::string::npos) << "expected \"" << c.message << "\" in: " << err;
        EXPECT_EQ(problem.Size(), 0) << c.text;
    }
    // The line of the fault is named.
    SA_TSPProblem problem;
    std::string err;
    EXPECT_EQ(Load(problem, head + "EDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\n1 0 0\n2 1 0\n"
                            "3 1 z\n4 0 1\n",
                   &err),
              0);
    EXPECT_EQ(err, "TSPLIB file, line 8: NODE_COORD_SECTION: coordinates of city 3 are not finite numbers!\n");
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> f;
    std::istringstream in(line);
    std::string w;
    while (std::getline(in, w, '\t')) f.push_back(w);
    return f;
}

TEST(TsplibReader, EverySharedInstance)
{
    // The length of the tour in file order, summed independently of this
    // reader from the coordinates and the distance function of each file.
    const struct {
        const char* name;
        double identity;
    } known[] = {
        {"att48", 49840},    {"berlin52", 22205}, {"eil76", 1969},     {"gr96", 81007},
        {"kroA100", 191387}, {"ch150", 52814},    {"lin318", 119872},  {"pcb442", 221440},
        {"rat783", 72134},   {"pr1002", 349403},  {"u1060", 260174},   {"pr2392", 378032},
    };
    std::ifstream table(std::string(QUENCHEL_TSPLIB_DIR) + "/optimal.tsv");
    ASSERT_TRUE(table.is_open()) << QUENCHEL_TSPLIB_DIR;
    std::string line;
    std::getline(table, line);
    ASSERT_EQ(Fields(line), (std::vector<std::string>{"instance", "n", "edge_weight_type", "optimal"}));
    int instances = 0;
    while (std::getline(table, line)) {
        const std::vector<std::string> f = Fields(line);
        ASSERT_EQ(f.size(), 4u) << line;
        SA_TSPProblem problem;
        const std::string file = std::string(QUENCHEL_TSPLIB_DIR) + "/" + f[0] + ".tsp";
        std::ifstream in(file);
        ASSERT_TRUE(in.is_open()) << file;
        std::ostringstream err;
        ASSERT_EQ(problem.LoadProblemData(in, err), 1) << file << ": " << err.str();
        EXPECT_EQ(problem.Size(), std::stoi(f[1])) << f[0];
        EXPECT_EQ(problem.Name(), f[0]);
        EXPECT_STREQ(problem.DistanceName(), f[2].c_str()) << f[0];
        const double length = IdentityLength(problem);
        // No tour is shorter than the optimal one.
        EXPECT_GE(length, std::stod(f[3])) << f[0];
        bool checked = false;
        for (const auto& k : known)
            if (f[0] == k.name) {
                EXPECT_EQ(length, k.identity) << f[0];
                checked = true;
            }
        EXPECT_TRUE(checked) << f[0] << " has no known length in this test";
        ++instances;
    }
    EXPECT_EQ(instances, 12);
}

}  // namespace
