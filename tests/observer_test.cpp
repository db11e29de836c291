// Observers attached to a run in code (tests/observer/observer_program.cpp
// prints what they are told): every chain end with its counters, the new
// bests, the end; a stop asked for by any of the calls ends the run as an
// interrupt does, alone and in a job of four processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// The value after " key=" in line ("" when absent).
std::string Field(const std::string& line, const std::string& key)
{
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find_first_of(" \n", from) - from);
}

// The lines of out that hold prefix, from there on (in a job the line of
// the end may follow the hill climber's dots of a process that does not
// write the solution).
std::vector<std::string> LinesStarting(const std::string& out, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : e2e::Lines(out)) {
        const size_t at = line.find(prefix);
        if (at != std::string::npos) found.push_back(line.substr(at));
    }
    return found;
}

std::string SeqConfig(const std::string& base_extra)
{
    return "{ SA_Solver SA_SeqSolver {\n"
           "  SA_Solver { datafilename qap20.dat solutionfilename best.sol outputfilename run.log "
           "randomseed 5 " + base_extra + " }\n"
           "  SA_Scheduler SA_SeqEasyScheduler { coolingratio 0.9 frozenlimit 5 subchainfactor 1 }\n"
           "} }\n";
}

// The program linked into dir and started there as "./observer_program", so
// that the configuration is read from dir.
std::string LinkObserverProgram(const e2e::TempDir& dir)
{
    std::filesystem::create_symlink(QUENCHEL_OBSERVER_PROGRAM, dir.file("observer_program"));
    return "./observer_program";
}

e2e::Result RunObserved(const e2e::TempDir& dir, const std::vector<std::string>& options)
{
    std::vector<std::string> argv = {LinkObserverProgram(dir)};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-cfg", "test.cfg"});
    return e2e::Run(argv, dir.path(), 120);
}

// The checks every chain-end line of one process passes: numbered from 1 in
// order, each chain's temperature the one announced at the end of the one
// before, its counters adding up to the running total.
void CheckChains(const std::vector<std::string>& chains)
{
    ASSERT_FALSE(chains.empty());
    std::string next;
    unsigned long total = std::stoul(Field(chains.front(), "total")) -
                          std::stoul(Field(chains.front(), "proposals"));
    for (size_t i = 0; i < chains.size(); ++i) {
        const std::string& c = chains[i];
        EXPECT_EQ(c.rfind("observer: chain " + std::to_string(i + 1) + " ", 0), 0u) << c;
        if (i > 0) {
            EXPECT_EQ(Field(c, "T"), next) << c;
        }
        next = Field(c, "next");
        const unsigned long proposals = std::stoul(Field(c, "proposals"));
        const unsigned long accepted = std::stoul(Field(c, "accepted"));
        EXPECT_GT(proposals, 0u) << c;
        EXPECT_LE(accepted, proposals) << c;
        EXPECT_NEAR(std::stod(Field(c, "acceptance")), double(accepted) / double(proposals), 1e-5)
            << c;
        total += proposals;
        EXPECT_EQ(std::stoul(Field(c, "total")), total) << c;
    }
}

// The new bests strictly fall, and the end reports the last of them.
void CheckBests(const std::string& out, const std::string& end_best)
{
    const std::vector<std::string> bests = LinesStarting(out, "observer: best ");
    ASSERT_FALSE(bests.empty()) << out;
    for (size_t i = 1; i < bests.size(); ++i)
        EXPECT_LT(std::stod(bests[i].substr(15)), std::stod(bests[i - 1].substr(15))) << out;
    EXPECT_EQ(bests.back().substr(15), end_best) << out;
}

TEST(ObserverTest, AFinishedRunReportsEveryChainItsBestsAndItsEnd)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg", SeqConfig(""));
    const e2e::Result r = RunObserved(dir, {});
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out;

    const std::vector<std::string> chains = LinesStarting(r.out, "observer: chain ");
    CheckChains(chains);
    EXPECT_NE(r.out.find("counter: chains " + std::to_string(chains.size()) + "\n"),
              std::string::npos) << r.out;
    // The first new best comes with the end of the first chain.
    EXPECT_LT(r.out.find("observer: best "), r.out.find("observer: chain 1 ")) << r.out;

    const std::vector<std::string> ends = LinesStarting(r.out, "observer: end ");
    ASSERT_EQ(ends.size(), 1u) << r.out;
    const std::string best = e2e::LineStartingWith(r.out, "Best found solution has the value of ")
                                 .substr(37);
    EXPECT_EQ(ends[0], "observer: end interrupted=0 stopped=0 status=0 best=" + best +
                           " job_best_known=1 job_best=" + best + " on 0");
    CheckBests(r.out, best);
    // The end comes after the log line and the solution are written.
    EXPECT_LT(r.out.find("\nn: "), r.out.find("observer: end ")) << r.out;
    EXPECT_TRUE(dir.Exists("run.log"));
}

struct StopCase {
    const char* name;
    const char* stop;      // the call that asks to stop
    const char* at;        // at its n-th call
    const char* extra;     // added to the SA_Solver section
    const char* stopping;  // the lines of that call begin so
};

const StopCase kStops[] = {
    {"AtAChainEnd", "chain", "3", "", "observer: chain "},
    {"AtANewBest", "best", "2", "", "observer: best "},
    {"AtAProgressReport", "progress", "2", "progress 0.000001", "observer: progress "},
};

class ObserverStopTest : public testing::TestWithParam<StopCase> {};

TEST_P(ObserverStopTest, EndsTheRunAsAnInterruptDoes)
{
    const StopCase& c = GetParam();
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg", SeqConfig(c.extra));
    const e2e::Result r = RunObserved(dir, {"--stop", c.stop, "--at", c.at});
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.out;

    // The n-th such call, then the stop and the hill climb of an interrupt.
    size_t at = r.out.find(c.stopping);
    for (int n = std::stoi(c.at); n > 1 && at != std::string::npos; --n)
        at = r.out.find(c.stopping, at + 1);
    ASSERT_NE(at, std::string::npos) << r.out;
    const size_t stop = r.out.find("Stop requested!\nInvoking HillClimber!\n"
                                   "Best found solution has the value of ");
    ASSERT_NE(stop, std::string::npos) << r.out;
    EXPECT_LT(at, stop);
    EXPECT_EQ(r.out.find("Signal No:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Hill Climber started!\n", stop), std::string::npos) << r.out;
    // No chain ends after the stop, no log line, the solution written.
    EXPECT_EQ(r.out.find("observer: chain ", stop), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\nn: "), std::string::npos) << r.out;
    EXPECT_FALSE(dir.Exists("run.log"));
    EXPECT_TRUE(dir.Exists("best.sol"));
    CheckChains(LinesStarting(r.out, "observer: chain "));

    const std::vector<std::string> lines = e2e::Lines(r.out);
    ASSERT_GE(lines.size(), 3u);
    const std::string best = Field(LinesStarting(r.out, "observer: end ").at(0), "best");
    EXPECT_EQ(lines[lines.size() - 3], "observer: end interrupted=1 stopped=1 status=0 best=" +
                                           best + " job_best_known=1 job_best=" + best + " on 0");
    EXPECT_EQ(lines.back(), "Solver deleted!");
    CheckBests(r.out, best);
}

INSTANTIATE_TEST_SUITE_P(Calls, ObserverStopTest, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// A job of four independent chains; the observers of process 2 stop it at
// their second chain end when asked to.
std::map<int, std::string> RunJob(const e2e::TempDir& dir, const std::vector<std::string>& options,
                                  e2e::Result& result)
{
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg",
              "{ SA_Solver SA_ClusteringSolver {\n"
              "  SA_Solver { datafilename qap20.dat outputfilename run.log solutionfilename best.sol"
              " randomseed 9 }\n"
              "  SA_Scheduler SA_EasyScheduler { coolingratio 0.8 subchainfactor 0.5 }\n"
              "  algorithm SeqAlg\n} }\n");
    std::vector<std::string> argv = e2e::Launcher(4, {"--tag-output"});
    argv.push_back(LinkObserverProgram(dir));
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-cfg", "test.cfg"});
    result = e2e::Run(argv, dir.path(), 300);
    return e2e::OutputByRank(result.out);
}

TEST(ObserverJobTest, EachProcessSeesItsChainAndProcessZeroTheJobsBest)
{
    e2e::TempDir dir;
    e2e::Result r;
    const std::map<int, std::string> out = RunJob(dir, {}, r);
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(out.size(), 4u) << r.out;
    double lowest = 1e30;
    int holder = -1;
    for (const auto& [rank, text] : out) {
        CheckChains(LinesStarting(text, "observer: chain "));
        const std::vector<std::string> ends = LinesStarting(text, "observer: end ");
        ASSERT_EQ(ends.size(), 1u) << text;
        EXPECT_EQ(ends[0].find("observer: end interrupted=0 stopped=0 status=0 "), 0u) << ends[0];
        EXPECT_EQ(Field(ends[0], "job_best_known"), rank == 0 ? "1" : "0") << ends[0];
        CheckBests(text, Field(ends[0], "best"));
        const double best = std::stod(Field(ends[0], "best"));
        if (best < lowest) {
            lowest = best;
            holder = rank;
        }
    }
    const std::string end0 = LinesStarting(out.at(0), "observer: end ").at(0);
    EXPECT_EQ(std::stod(Field(end0, "job_best")), lowest) << end0;
    const std::string holder_text = end0.substr(end0.rfind(" on ") + 4);
    EXPECT_EQ(std::stod(Field(LinesStarting(out.at(std::stoi(holder_text)), "observer: end ").at(0),
                              "best")),
              lowest)
        << end0 << " " << holder;
}

TEST(ObserverJobTest, AStopInOneProcessEndsTheJobInOrder)
{
    e2e::TempDir dir;
    e2e::Result r;
    const std::map<int, std::string> out =
        RunJob(dir, {"--stop", "chain", "--at", "2", "--rank", "2"}, r);
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(out.size(), 4u) << r.out;
    for (const auto& [rank, text] : out) {
        const std::vector<std::string> ends = LinesStarting(text, "observer: end ");
        ASSERT_EQ(ends.size(), 1u) << text;
        EXPECT_EQ(Field(ends[0], "interrupted"), "1") << ends[0];
        EXPECT_EQ(Field(ends[0], "stopped"), rank == 2 ? "1" : "0") << ends[0];
        EXPECT_EQ(Field(ends[0], "job_best_known"), rank == 0 ? "1" : "0") << ends[0];
        EXPECT_NE(text.find("Solver deleted!"), std::string::npos) << text;
    }
    const std::string& stopper = out.at(2);
    EXPECT_NE(stopper.find("observer: chain 2 "), std::string::npos) << stopper;
    EXPECT_EQ(stopper.find("observer: chain 3 "), std::string::npos) << stopper;
    EXPECT_NE(stopper.find("Stop requested!\n"), std::string::npos) << stopper;
    // An interrupted run writes no log line; the best is stored.
    EXPECT_FALSE(dir.Exists("run.log"));
    EXPECT_TRUE(dir.Exists("best.sol"));
}

}  // namespace
