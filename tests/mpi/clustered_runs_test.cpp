// Clustered annealing runs of the example program under the MPI launcher,
// with the state check switched on: after every move of a cluster all its
// members must hold the same state and cost, and at the end every
// process's best solution must have its scheduler's best energy. Each run
// must end with status 0 in time, its log lines must report a best cost
// equal to the best energy, and the cost file and the solution file
// (recomputed from the data file) must agree with them.
//
// The cases below cover every value of every keyword of the clustering
// solver's section at least once, for 1, 2, 3, 4 and 8 processes. With
// QUENCHEL_FULL_MATRIX=1 (scripts/cluster_matrix.sh) the test runs every
// protocol and winner choice with every communication and equilibrium mode
// for 2, 3, 4 and 8 processes instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SA_QAPProblem.h"
#include "e2e.h"

namespace {

struct Case {
    int np;
    std::string protocol;  // "" (first-come by default), or "Group"
    std::string choose;    // ChooseMove
    std::string comm;      // CommunicationMode
    std::string equil;     // Equilibrium
    std::string distr;     // DistributeSolutionAfterSubchain
    bool exchange_mpi;     // ExchangeFunctions MPI
    bool constant_size;    // ConstantSizeMove yes
    int maxcluster;        // -1: not given
    std::string mineff;
};

std::string Name(const Case& c)
{
    std::string name = "np" + std::to_string(c.np) + "_" + (c.protocol.empty() ? "Async" : c.protocol) +
                       "_" + c.choose + "_" + c.comm + "_" + c.equil + "_distr" + c.distr +
                       (c.exchange_mpi ? "_MPI" : "") + (c.constant_size ? "_constsize" : "") +
                       (c.maxcluster >= 0 ? "_max" + std::to_string(c.maxcluster) : "") + "_mineff" +
                       c.mineff;
    for (char& ch : name)
        if (ch == '.') ch = 'p';
    return name;
}

std::vector<Case> Sample()
{
    return {
        {1, "", "first", "Solution", "Global", "no", false, false, -1, "1.1"},
        {2, "", "first", "Solution", "Global", "best", false, false, -1, "0"},
        {2, "Group", "first", "Move", "Local", "no", false, false, -1, "0"},
        {2, "Group", "random", "Solution", "Global", "no", false, false, -1, "0"},
        {3, "", "best", "Solution", "Global", "no", false, false, 1, "1.1"},
        {3, "Group", "best", "Move", "Global", "no", true, false, -1, "0"},
        {3, "", "first", "Move", "Global", "random", true, false, -1, "0"},
        {4, "", "random", "Move", "Global", "no", false, true, -1, "0"},
        {4, "", "boltzmann", "Solution", "Local", "boltzmann", false, false, -1, "1.1"},
        {4, "Group", "boltzmann", "Solution", "Global", "random", false, false, -1, "0"},
        {4, "", "first", "Move", "Local", "no", true, false, -1, "0.5"},
        {8, "", "first", "Solution", "Global", "no", false, false, -1, "0"},
        {8, "Group", "random", "Move", "Local", "no", false, false, 2, "0"},
        {8, "", "best", "Move", "Global", "best", false, true, -1, "0"},
    };
}

std::vector<Case> FullMatrix()
{
    std::vector<Case> cases;
    const struct {
        const char* protocol;
        const char* choose;
    } syncs[] = {{"", "first"},          {"", "best"},          {"", "random"},
                 {"", "boltzmann"},      {"Group", "first"},    {"Group", "best"},
                 {"Group", "random"},    {"Group", "boltzmann"}};
    for (int np : {2, 3, 4, 8})
        for (const auto& s : syncs)
            for (const char* comm : {"Solution", "Move"})
                for (const char* equil : {"Global", "Local"})
                    cases.push_back({np, s.protocol, s.choose, comm, equil, "no", false, false, -1, "0"});
    return cases;
}

std::vector<Case> Cases()
{
    const char* full = std::getenv("QUENCHEL_FULL_MATRIX");
    return full != nullptr && std::string(full) == "1" ? FullMatrix() : Sample();
}

std::string Config(const Case& c)
{
    std::ostringstream cfg;
    cfg << "{ SA_Solver SA_ClusteringSolver {\n"
        << "  SA_Solver { datafilename qap20.dat solutionfilename best.sol outputfilename run.log\n"
        << "              overwritesolution always writefunction stream }\n"
        << "  SA_Scheduler SA_EasyScheduler { SA_Scheduler { OptType MIN }\n"
        << "                                  coolingratio 0.8 frozenlimit 3 subchainfactor 1.0 }\n"
        << "  algorithm ClusteredAlg\n";
    if (c.maxcluster >= 0) cfg << "  MaxCluster " << c.maxcluster << "\n";
    if (!c.protocol.empty()) cfg << "  CommunicateInCluster " << c.protocol << "\n";
    cfg << "  ChooseMove " << c.choose << "\n"
        << "  CommunicationMode " << c.comm << "\n"
        << "  Equilibrium " << c.equil << "\n"
        << "  DistributeSolutionAfterSubchain " << c.distr << "\n"
        << "  MinEff " << c.mineff << "\n";
    if (c.exchange_mpi) cfg << "  ExchangeFunctions MPI\n";
    if (c.constant_size) cfg << "  ConstantSizeMove yes\n";
    cfg << "} }\n";
    return cfg.str();
}

// The value after "key=" in a log line.
double Field(const std::string& line, const std::string& key)
{
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return -1.0;
    return std::atof(line.c_str() + at + key.size() + 2);
}

// The end of a long output.
std::string Tail(const std::string& text)
{
    return text.size() > 4000 ? "..." + text.substr(text.size() - 4000) : text;
}

class ClusteredRunTest : public ::testing::TestWithParam<Case> {};

TEST_P(ClusteredRunTest, StatesAgreeAndResultsMatch)
{
    const Case& c = GetParam();
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg", Config(c));
    e2e::LinkProgram(dir);
    // The launcher hands the environment on to every process.
    setenv("QUENCHEL_CHECK_CLUSTER_STATE", "1", 1);
    const e2e::Job job = e2e::RunJob(c.np, {"./SA_QAP", "-cfg", "test.cfg"}, dir.path(), 240);
    const std::string out = job.AllOut();
    ASSERT_TRUE(job.result.exited) << Tail(out) << job.AllErr();
    ASSERT_EQ(job.result.status, 0) << Tail(out) << job.AllErr();
    for (const char* bad : {"check failed", "Fehler", "bad error", "did not reach", "Unknown"})
        EXPECT_EQ(out.find(bad), std::string::npos) << bad << "\n" << Tail(out);

    // One log line per max cluster.
    const int size = c.maxcluster >= 0 ? (1 << c.maxcluster) : c.np;
    const int lines_expected = (c.np + size - 1) / size;
    const std::vector<std::string> lines = e2e::Lines(dir.Read("run.log"));
    ASSERT_EQ(static_cast<int>(lines.size()), lines_expected) << dir.Read("run.log");
    double best = 1e300;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("Solv=Cluster NPROC="), 0u) << line;
        const double post = Field(line, "PostE");
        EXPECT_EQ(post, Field(line, "BestE")) << line;
        if (post < best) best = post;
    }

    // The solution file: its cost recomputed from the data, the cost file.
    SA_QAPProblem problem;
    std::ifstream data(dir.file("qap20.dat"));
    std::ostringstream quiet;
    ASSERT_EQ(problem.LoadProblemData(data, quiet, quiet), 1);
    std::istringstream sol(dir.Read("best.sol"));
    int n = 0;
    long long stated = 0;
    ASSERT_TRUE(sol >> n >> stated);
    ASSERT_EQ(n, 20);
    std::vector<int> perm(static_cast<size_t>(n));
    for (int& v : perm) ASSERT_TRUE(sol >> v);
    EXPECT_EQ(problem.FullCost(perm.data()), stated);
    EXPECT_EQ(static_cast<double>(stated), best);
    EXPECT_TRUE(e2e::CostFileHolds(dir.Read("best.sol.cost"), stated, "best.sol"))
        << dir.Read("best.sol.cost");
}

INSTANTIATE_TEST_SUITE_P(Keywords, ClusteredRunTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return Name(info.param); });

// The other algorithms of the clustering solver under the launcher.
e2e::Job RunAlgorithm(const e2e::TempDir& dir, const std::string& algorithm, int np)
{
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg",
              "{ SA_Solver SA_ClusteringSolver { SA_Solver { datafilename qap20.dat "
              "outputfilename run.log } SA_Scheduler SA_EasyScheduler { coolingratio 0.8 "
              "frozenlimit 3 } algorithm " + algorithm + " } }\n");
    e2e::LinkProgram(dir);
    return e2e::RunJob(np, {"./SA_QAP", "-cfg", "test.cfg"}, dir.path(), 120);
}

TEST(ClusteredAlgorithmsTest, TestDoesNothingAndSucceeds)
{
    e2e::TempDir dir;
    const e2e::Job job = RunAlgorithm(dir, "Test", 2);
    ASSERT_TRUE(job.result.exited) << job.AllErr();
    EXPECT_EQ(job.result.status, 0) << job.AllOut() << job.AllErr();
    EXPECT_FALSE(dir.Exists("run.log"));
    EXPECT_EQ(job.AllOut().find("SA Konfiguration:"), std::string::npos) << job.AllOut();
}

TEST(ClusteredAlgorithmsTest, LoopFactorSearchWithoutLoopFactorIsRefused)
{
    e2e::TempDir dir;
    const e2e::Job job = RunAlgorithm(dir, "ComputeLoopFactor", 2);
    ASSERT_TRUE(job.result.exited) << job.AllErr();
    EXPECT_EQ(job.result.status, 1) << job.AllOut() << job.AllErr();
    EXPECT_NE(job.Out(0).find("the scheduler has no loop factor"), std::string::npos) << job.AllOut();
    EXPECT_FALSE(dir.Exists("run.log"));
}

TEST(ClusteredAlgorithmsTest, LoopFactorSearchRunsEveryFactorWithTheAartsSchedule)
{
    // "timelimit 0" ends each of the search's runs after its first chain, so
    // the 198 runs stay short; each still writes its log line.
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg",
              "{ SA_Solver SA_ClusteringSolver { SA_Solver { datafilename qap20.dat "
              "outputfilename run.log } SA_Scheduler SA_AartsScheduler { SA_Scheduler { "
              "timelimit 0 } } algorithm ComputeLoopFactor } }\n");
    e2e::LinkProgram(dir);
    const e2e::Job job = e2e::RunJob(2, {"./SA_QAP", "-cfg", "test.cfg"}, dir.path(), 240);
    ASSERT_TRUE(job.result.exited) << job.AllErr();
    EXPECT_EQ(job.result.status, 0) << job.AllOut() << job.AllErr();
    EXPECT_NE(job.Out(0).find("ClusteringSolver computes loop factor "), std::string::npos)
        << job.AllOut();
    // Each run adds its log lines (as many per run as a single clustered
    // run writes); the runs' loop factors rise from 1 to 99.5 in steps of 0.5.
    std::istringstream log(dir.Read("run.log"));
    std::vector<std::string> factors;
    int lines = 0;
    for (std::string line; std::getline(log, line);) {
        const std::size_t at = line.find("LoopFct=");
        if (at == std::string::npos) continue;
        ++lines;
        const std::string f = line.substr(at + 8, line.find(' ', at) - at - 8);
        if (factors.empty() || factors.back() != f) factors.push_back(f);
    }
    EXPECT_GE(lines, 198);
    EXPECT_EQ(lines % 198, 0);
    ASSERT_EQ(factors.size(), 198u) << dir.Read("run.log");
    for (std::size_t k = 0; k < factors.size(); ++k) {
        std::ostringstream want;
        want << 1.0f + 0.5f * static_cast<float>(k);
        EXPECT_EQ(factors[k], want.str()) << "run " << k;
    }
}

}  // namespace
