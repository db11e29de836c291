// End-to-end runs of the TSP example program: the shipped configuration and
// city file, the best tour against its recomputed length, the self-test,
// seeded runs and the city generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e.h"

namespace {

std::string TspProgram() { return QUENCHEL_SA_TSP; }

// Runs the program in dir as "./SA_TSP" (no directory prefix before the
// configuration name).
e2e::Result RunTsp(const e2e::TempDir& dir, const std::string& cfg)
{
    const std::string link = dir.file("SA_TSP");
    if (!std::filesystem::exists(link)) std::filesystem::create_symlink(TspProgram(), link);
    return e2e::Run({"./SA_TSP", "-cfg", cfg}, dir.path(), 300);
}

struct Cities {
    std::vector<double> x, y;
};

Cities ReadCities(const std::string& text)
{
    Cities c;
    std::istringstream in(text);
    int n = 0;
    in >> n;
    c.x.resize(n);
    c.y.resize(n);
    for (int k = 0; k < n; k++)
        in >> c.x[k] >> c.y[k];
    return c;
}

// The tour of a solution file written by "writefunction path": "n length",
// then one city per line. Empty when the file is not a tour of n cities.
std::vector<int> ReadTour(const std::string& text, int n, float* length)
{
    std::istringstream in(text);
    int size = 0;
    if (!(in >> size >> *length) || size != n) return {};
    std::vector<int> tour(n);
    std::vector<char> seen(n, 0);
    for (int k = 0; k < n; k++) {
        if (!(in >> tour[k]) || tour[k] < 0 || tour[k] >= n || seen[tour[k]]) return {};
        seen[tour[k]] = 1;
    }
    return tour;
}

double Length(const Cities& c, const std::vector<int>& tour)
{
    double sum = 0;
    for (size_t k = 0; k < tour.size(); k++) {
        const int a = tour[k], b = tour[(k + 1) % tour.size()];
        sum += std::hypot(c.x[a] - c.x[b], c.y[a] - c.y[b]);
    }
    return sum;
}

// The value after key= in the log line.
double LogValue(const std::string& line, const std::string& key)
{
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(" " + key + "=([-0-9.e+]+)"))) return NAN;
    return std::atof(m[1].str().c_str());
}

// The shipped configuration with a line added to the solver section, another
// algorithm, and, unless `iterations` is 0, a budget of that many proposals
// in place of its time limit (which makes a seeded run repeatable, and
// short).
std::string ShippedConfig(const std::string& extra_solver = "", const std::string& algorithm = "SeqAlg",
                          unsigned long iterations = 0)
{
    std::string cfg;
    std::ifstream in(e2e::SourceFile("data/tsp.cfg"));
    std::stringstream s;
    s << in.rdbuf();
    cfg = s.str();
    const std::string data = "datafilename      tsp100.dat";
    cfg.replace(cfg.find(data), data.size(), data + "\n      " + extra_solver);
    const std::string alg = "algorithm SeqAlg";
    cfg.replace(cfg.find(alg), alg.size(), "algorithm " + algorithm);
    if (iterations > 0) {
        const std::string limit = "timelimit 10";
        cfg.replace(cfg.find(limit), limit.size(), "timelimit -1");
        const std::string section = "SA_SeqBudgetScheduler\n    {";
        cfg.replace(cfg.find(section), section.size(),
                    section + "\n      iterations " + std::to_string(iterations));
    }
    return cfg;
}

TEST(TspRun, ShippedConfigurationFindsAConsistentTour)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/tsp100.dat"), "tsp100.dat");
    dir.CopyIn(e2e::SourceFile("data/tsp.cfg"), "tsp.cfg");
    const e2e::Result r = RunTsp(dir, "tsp.cfg");
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Starting TSP example program\n"), std::string::npos);
    EXPECT_EQ(r.out.find("unrecognized"), std::string::npos) << r.out;

    const Cities cities = ReadCities(dir.Read("tsp100.dat"));
    ASSERT_EQ(cities.x.size(), 100u);
    float written = 0;
    const std::vector<int> tour = ReadTour(dir.Read("tsp100.dat.solution"), 100, &written);
    ASSERT_EQ(tour.size(), 100u) << dir.Read("tsp100.dat.solution");
    const double length = Length(cities, tour);

    // Every place that reports the best cost agrees with the length of the
    // tour written, to the float's precision.
    std::istringstream costfile(dir.Read("tsp100.dat.solution.cost"));
    double stored = 0;
    ASSERT_TRUE(costfile >> stored);
    const std::string log = dir.Read("tsp.log");
    const std::string line = e2e::Lines(log).at(0);
    EXPECT_EQ(e2e::Lines(log).size(), 1u);
    EXPECT_NE(line.find("Solv=Seq NPROC=1 F=tsp100.dat "), std::string::npos) << line;
    EXPECT_NE(line.find(" StartSol=Rnd "), std::string::npos) << line;
    const std::string best = e2e::LineStartingWith(r.out, "Best found solution has the value of ");
    const double reported = std::atof(best.substr(best.rfind(' ') + 1).c_str());
    for (double v : {stored, static_cast<double>(written), LogValue(line, "PostE"), reported})
        EXPECT_NEAR(v, length, 2e-5 * length) << line;
    // The annealing's best, before the final descent.
    EXPECT_GE(LogValue(line, "BestE"), length - 2e-5 * length) << line;

    // 100 random cities in the unit square: a random tour is about 52 long,
    // a good one below 8.5 (the optimum is near 7.6).
    EXPECT_LT(length, 8.5);
    EXPECT_GT(LogValue(line, "E\\(0\\)"), 40.0);
}

TEST(TspRun, SelfTestPasses)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/tsp100.dat"), "tsp100.dat");
    dir.Write("test.cfg", ShippedConfig("", "TestProblem"));
    const e2e::Result r = RunTsp(dir, "test.cfg");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Testing estimation of the neighbourhood size: 4850\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\tUpdateSolution : done\n"), std::string::npos);
    const std::string tail = "OK\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos);
    EXPECT_FALSE(dir.Exists("tsp.log"));
}

TEST(TspRun, SeededRunsRepeat)
{
    std::string tours[2], lines[2];
    for (int k = 0; k < 2; k++) {
        e2e::TempDir dir;
        dir.CopyIn(e2e::SourceFile("data/tsp100.dat"), "tsp100.dat");
        dir.Write("test.cfg", ShippedConfig("randomseed 4242", "SeqAlg", 300000));
        const e2e::Result r = RunTsp(dir, "test.cfg");
        ASSERT_TRUE(r.exited);
        tours[k] = dir.Read("tsp100.dat.solution");
        // The phase times and the measured proposal rate may differ;
        // nothing else may.
        const std::string line = dir.Read("tsp.log");
        lines[k] = std::regex_replace(line.substr(line.find(" StartSol=")),
                                      std::regex(" Rate=[^ ]+"), "");
        lines[k] = lines[k].substr(0, lines[k].find(" Start="));  // and the start time
    }
    EXPECT_FALSE(tours[0].empty());
    EXPECT_EQ(tours[0], tours[1]);
    EXPECT_EQ(lines[0], lines[1]);
}

TEST(TspRun, TerminationClimbsAndWritesAConsistentTour)
{
    e2e::TempDir dir;
    const e2e::Result cities =
        e2e::Run({"/bin/bash", e2e::SourceFile("scripts/make_tsp_data.sh"), "200", "5"}, dir.path());
    ASSERT_EQ(cities.status, 0);
    dir.Write("cities.dat", cities.out);
    // Slow cooling: the run is far from its end when the signal comes.
    dir.Write("test.cfg",
              "{ SA_Solver SA_SeqSolver {\n"
              "  SA_Solver { datafilename cities.dat solutionfilename best.tour writefunction path\n"
              "              outputfilename run.log }\n"
              "  SA_Scheduler SA_SeqEasyScheduler { coolingratio 0.999 subchainfactor 5 }\n"
              "} }\n");
    std::filesystem::create_symlink(TspProgram(), dir.file("SA_TSP"));
    e2e::Process run({"./SA_TSP", "-cfg", "test.cfg"}, dir.path());
    ASSERT_TRUE(run.WaitForOutput("finished!\n", 120));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    run.Signal(SIGTERM);
    const e2e::Result r = run.Finish(300);
    ASSERT_TRUE(r.exited) << "signal " << r.termsig;
    EXPECT_EQ(r.status, 0);
    const std::string start = "Signal No: 15 caught!\nallready caught 0 signals!\nInvoking HillClimber!\n";
    const size_t at = r.out.find(start);
    ASSERT_NE(at, std::string::npos) << r.out.substr(0, 2000);
    EXPECT_FALSE(dir.Exists("run.log"));
    // The climb ends after GetLocalN() = 200 * 197 / 2 failures in a row.
    // After the write before the climb, the report after the climb.
    const size_t climb = r.out.find("Counting failures:\n", at);
    ASSERT_NE(climb, std::string::npos);
    const size_t report = r.out.find("Best found solution has the value of ", climb);
    ASSERT_NE(report, std::string::npos);
    ASSERT_GE(report, at + 19700);
    EXPECT_EQ(r.out.substr(report - 19700, 19700), std::string(19700, '.'));

    float written = 0;
    const std::vector<int> tour = ReadTour(dir.Read("best.tour"), 200, &written);
    ASSERT_EQ(tour.size(), 200u) << dir.Read("best.tour");
    const double length = Length(ReadCities(dir.Read("cities.dat")), tour);
    std::istringstream costfile(dir.Read("best.tour.cost"));
    double stored = 0;
    ASSERT_TRUE(costfile >> stored);
    const std::string best = r.out.substr(report, r.out.find('\n', report) - report);
    const double reported = std::atof(best.substr(best.rfind(' ') + 1).c_str());
    for (double v : {stored, static_cast<double>(written), reported})
        EXPECT_NEAR(v, length, 2e-5 * length);
}

TEST(TspRun, ShippedProgressTracePrintsOneLinePerTemperature)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/tsp100.dat"), "tsp100.dat");
    dir.Write("tsp.cfg", ShippedConfig("", "SeqAlg", 500000));
    dir.CopyIn(e2e::SourceFile("data/progress.rsc"), "SA_Output.rsc");
    const e2e::Result r = RunTsp(dir, "tsp.cfg");
    ASSERT_EQ(r.status, 0);
    // Every class has its block: nothing is reported missing.
    EXPECT_EQ(r.err.find("SA_Output::SA_Output"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("OUTPUT:"), std::string::npos);

    const std::string line = e2e::Lines(dir.Read("tsp.log")).at(0);
    const std::string num = "[-+0-9.e]+";
    const std::regex progress(" T= " + num + " cost= " + num + " best= " + num + " accepted= " + num +
                              " proposals= [0-9]+");
    int lines = 0, rises = 0;
    double last_t = 1e30, best = 1e30;
    long last_proposals = -1;
    for (const std::string& l : e2e::Lines(r.out)) {
        if (l.rfind(" T= ", 0) != 0) continue;
        ASSERT_TRUE(std::regex_match(l, progress)) << l;
        ++lines;
        std::istringstream in(l);
        std::string key;
        double t = 0, cost = 0, b = 0, acc = 0;
        long proposals = 0;
        in >> key >> t >> key >> cost >> key >> b >> key >> acc >> key >> proposals;
        // Cooling, an improving best, growing counts, a share in [0, 1].
        // Once the chain freezes the schedule may go back to the
        // temperature of the best state for the rest of the budget: one
        // rise, and the temperature stays there.
        if (t > last_t) ++rises;
        if (rises == 0) {
            EXPECT_LT(t, last_t);
        } else if (t <= last_t) {
            EXPECT_EQ(t, last_t);
        }
        EXPECT_LE(rises, 1);
        EXPECT_LE(b, best);
        EXPECT_LE(b, cost);
        EXPECT_GT(proposals, last_proposals);
        EXPECT_GE(acc, 0.0);
        EXPECT_LE(acc, 1.0);
        last_t = t;
        best = b;
        last_proposals = proposals;
    }
    // One line per chain, that is per temperature step of the log.
    EXPECT_EQ(lines, static_cast<int>(LogValue(line, "N_dT")));
    EXPECT_FLOAT_EQ(static_cast<float>(best), static_cast<float>(LogValue(line, "BestE")));
    EXPECT_FALSE(e2e::LineStartingWith(r.out, " start T= ").empty());
    EXPECT_FALSE(e2e::LineStartingWith(r.out, " end T= ").empty());
}

TEST(TspRun, TsplibFileIsReadAndAnythingElseEndsWithStatusOne)
{
    e2e::TempDir dir;
    // A shared TSPLIB instance: its optimal length is a bound no tour
    // beats, and a short run gets within a few per cent of it.
    const std::string att48 = std::string(QUENCHEL_TSPLIB_DIR) + "/att48.tsp";
    std::string cfg = ShippedConfig("", "SeqAlg", 2000000);
    const std::string data = "datafilename      tsp100.dat";
    cfg.replace(cfg.find(data), data.size(), "datafilename " + att48);
    // "*" would put the solution beside the data file, into the shared data.
    const std::string solution = "solutionfilename  *";
    cfg.replace(cfg.find(solution), solution.size(), "solutionfilename att48.sol");
    dir.Write("att.cfg", cfg);
    const e2e::Result r = RunTsp(dir, "att.cfg");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(dir.Exists("att48.sol"));
    EXPECT_NE(r.out.find("Cities: 48\nTSPLIB instance att48, distances ATT\n"), std::string::npos)
        << r.out.substr(0, 2000);
    const std::string best = e2e::LineStartingWith(r.out, "Best found solution has the value of ");
    const double length = std::atof(best.substr(best.rfind(' ') + 1).c_str());
    EXPECT_GE(length, 10628.0);
    EXPECT_LT(length, 10628.0 * 1.05);

    // Neither form: the reader's message, and the program fails.
    dir.Write("bad.tsp", "NAME: bad\nTYPE: ATSP\nDIMENSION: 5\n");
    cfg.replace(cfg.find(att48), att48.size(), "bad.tsp");
    dir.Write("bad.cfg", cfg);
    const e2e::Result b = RunTsp(dir, "bad.cfg");
    ASSERT_TRUE(b.exited);
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.out.find("TSPLIB file, line 2: TYPE ATSP is not supported (only TSP, a symmetric tour)!\n"
                         "Error reading data file!\n"),
              std::string::npos)
        << b.out;
}

// A TSPLIB file of n cities on a grid with jitter, EUC_2D, and the
// coordinates it holds.
std::string SmallTsplib(int n, Cities& cities)
{
    std::ostringstream out;
    out << "NAME : grid" << n << "\nTYPE : TSP\nDIMENSION : " << n
        << "\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n";
    for (int k = 0; k < n; k++) {
        cities.x.push_back(100.0 * (k % 6) + (k * 37) % 23);
        cities.y.push_back(100.0 * (k / 6) + (k * 53) % 29);
        out << k + 1 << ' ' << cities.x.back() << ' ' << cities.y.back() << '\n';
    }
    out << "EOF\n";
    return out.str();
}

// A TSPLIB tour file read as another program would: the header keywords,
// then the 1-based cities of TOUR_SECTION up to -1, then EOF. Empty (and a
// failure noted) unless it is a tour of n cities.
std::vector<int> ReadTsplibTour(const std::string& text, int n, std::string* comment)
{
    std::istringstream in(text);
    std::string line;
    bool type = false, dimension = false;
    while (std::getline(in, line) && line != "TOUR_SECTION") {
        if (line == "TYPE : TOUR") type = true;
        if (line == "DIMENSION : " + std::to_string(n)) dimension = true;
        if (line.rfind("COMMENT : ", 0) == 0) *comment = line.substr(10);
    }
    EXPECT_TRUE(type && dimension) << text.substr(0, 300);
    std::vector<int> tour;
    std::vector<char> seen(n + 1, 0);
    int city = 0;
    while (in >> city && city != -1) {
        if (city < 1 || city > n || seen[city]) return {};
        seen[city] = 1;
        tour.push_back(city - 1);
    }
    std::string end;
    EXPECT_TRUE(city == -1 && in >> end && end == "EOF" && !(in >> end)) << text;
    return static_cast<int>(tour.size()) == n ? tour : std::vector<int>{};
}

TEST(TspRun, BestTourIsAlsoWrittenAsATsplibTourOfTheStoredLength)
{
    e2e::TempDir dir;
    Cities cities;
    dir.Write("grid.tsp", SmallTsplib(30, cities));
    std::string cfg = ShippedConfig("", "SeqAlg", 200000);
    const std::string data = "datafilename      tsp100.dat";
    cfg.replace(cfg.find(data), data.size(), "datafilename grid.tsp");
    const std::string solution = "solutionfilename  *";
    cfg.replace(cfg.find(solution), solution.size(), "solutionfilename best.sol");
    dir.Write("run.cfg", cfg);
    const e2e::Result r = RunTsp(dir, "run.cfg");
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.out;

    std::string comment;
    const std::vector<int> tour = ReadTsplibTour(dir.Read("best.sol.tour"), 30, &comment);
    ASSERT_EQ(tour.size(), 30u) << dir.Read("best.sol.tour");
    long length = 0;
    for (size_t k = 0; k < tour.size(); k++) {
        const int a = tour[k], b = tour[(k + 1) % tour.size()];
        length += std::lround(std::hypot(cities.x[a] - cities.x[b], cities.y[a] - cities.y[b]));
    }
    std::istringstream costfile(dir.Read("best.sol.cost"));
    long stored = 0;
    ASSERT_TRUE(costfile >> stored);
    EXPECT_EQ(length, stored);
    EXPECT_EQ(comment, "Length " + std::to_string(stored));
    // The same tour as the solution file's, which numbers the cities from 0.
    float written = 0;
    EXPECT_EQ(ReadTour(dir.Read("best.sol"), 30, &written), tour);
    EXPECT_NE(dir.Read("best.sol.tour").find("NAME : best.sol.tour\n"), std::string::npos);

    // A tour that cannot be written is a result not saved.
    e2e::TempDir blocked;
    blocked.Write("grid.tsp", dir.Read("grid.tsp"));
    blocked.Write("run.cfg", cfg);
    std::filesystem::create_directory(blocked.file("best.sol.tour"));
    const e2e::Result b = RunTsp(blocked, "run.cfg");
    ASSERT_TRUE(b.exited);
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.out.find("Write tour into best.sol.tour failed!\n"), std::string::npos) << b.out;
}

TEST(TspGenerator, ShippedCitiesAreTheGeneratorsAndArgumentsAreChecked)
{
    e2e::TempDir dir;
    const std::string script = e2e::SourceFile("scripts/make_tsp_data.sh");
    const e2e::Result r = e2e::Run({"/bin/bash", script, "100"}, dir.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream shipped(e2e::SourceFile("data/tsp100.dat"));
    std::stringstream s;
    s << shipped.rdbuf();
    EXPECT_EQ(r.out, s.str());

    // Another size and seed: the count, every point inside the unit square,
    // and no two cities alike.
    const e2e::Result other = e2e::Run({"/bin/bash", script, "500", "17"}, dir.path());
    ASSERT_EQ(other.status, 0);
    const Cities c = ReadCities(other.out);
    ASSERT_EQ(c.x.size(), 500u);
    std::vector<std::pair<double, double>> points;
    for (size_t k = 0; k < c.x.size(); k++) {
        EXPECT_GE(c.x[k], 0.0);
        EXPECT_LT(c.x[k], 1.0);
        EXPECT_GE(c.y[k], 0.0);
        EXPECT_LT(c.y[k], 1.0);
        points.push_back({c.x[k], c.y[k]});
    }
    std::sort(points.begin(), points.end());
    EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end());

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"3"}, {"abc"}, {"10", "-5"}}) {
        std::vector<std::string> argv{"/bin/bash", script};
        argv.insert(argv.end(), bad.begin(), bad.end());
        const e2e::Result b = e2e::Run(argv, dir.path());
        EXPECT_EQ(b.status, 1) << bad[0];
        EXPECT_TRUE(b.out.empty()) << bad[0];
        EXPECT_NE(b.err.find("make_tsp_data: "), std::string::npos) << bad[0];
    }
}

}  // namespace
