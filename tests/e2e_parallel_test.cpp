// The clustering solver's independent chains ("SeqAlg") under the MPI
// launcher: every process anneals on its own, the log file gains one line
// per process in rank order, one process (the best, the lowest rank among
// equals) writes the solution files, and the start-up refuses jobs it
// cannot serve. The launcher tags every output line with the rank that
// printed it, so each check knows who said what.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "SA_QAPProblem.h"
#include "e2e.h"

namespace {

using e2e::Job;

// Runs the program in dir under the launcher with np processes; env holds
// NAME=value settings for the processes.
Job RunJob(const e2e::TempDir& dir, int np, const std::vector<std::string>& env = {},
           const std::string& cfg = "test.cfg")
{
    e2e::LinkProgram(dir);
    std::vector<std::string> options;
    for (const std::string& e : env) options.insert(options.end(), {"-x", e});
    return e2e::RunJob(np, {"./SA_QAP", "-cfg", cfg}, dir.path(), 300, options);
}

std::string Config(const std::string& solver_extra, const std::string& sched_extra = "",
                   const std::string& base_extra = "")
{
    return "{ SA_Solver SA_ClusteringSolver {\n"
           "  SA_Solver { datafilename qap20.dat outputfilename run.log solutionfilename * " +
           base_extra +
           " }\n"
           "  SA_Scheduler SA_EasyScheduler { SA_Scheduler { initaccratio 0.8 " + sched_extra +
           " } coolingratio 0.7 subchainfactor 0.5 }\n"
           "  algorithm SeqAlg " + solver_extra + "\n} }\n";
}

std::string Field(const std::string& line, const std::string& key)
{
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find_first_of(" \n", from) - from);
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The cost of the permutation in a solution file ("n cost", then the
// entries), recomputed from the instance.
long long RecomputedCost(const std::string& data, const std::string& solution_text, long long* stored)
{
    std::unique_ptr<SA_QAPProblem> problem(new SA_QAPProblem());
    if (!problem->ReadProblemData(data.c_str())) return -1;
    std::istringstream in(solution_text);
    int n = 0;
    in >> n >> *stored;
    std::vector<int> p(static_cast<size_t>(n));
    for (int& v : p) in >> v;
    if (!in) return -1;
    return problem->FullCost(p.data());
}

// Checks of a finished "SeqAlg" job: one log line per process in rank
// order, the display once, one writer holding the best of all processes.
void CheckSeqAlgJob(const e2e::TempDir& dir, const Job& job, int np, bool maximise)
{
    ASSERT_TRUE(job.result.exited) << job.result.err;
    ASSERT_EQ(job.result.status, 0) << job.result.out << job.result.err;

    const std::vector<std::string> log = e2e::Lines(dir.Read("run.log"));
    ASSERT_EQ(log.size(), static_cast<size_t>(np)) << dir.Read("run.log");
    std::vector<double> best;
    for (int r = 0; r < np; ++r) {
        const std::string& line = log[static_cast<size_t>(r)];
        EXPECT_EQ(line.rfind("Solv=Cluster NPROC=1 F=qap20.dat Z=", 0), 0u) << line;
        EXPECT_NE(line.find(" StrtSl=Init ClstrCmm=Asnc ChMv=first CommM=Sl Equil=Glob MinEff=1.1 "
                            "DoDistr=no Sched=Easy OT=" + std::string(maximise ? "MAX" : "MIN") +
                            " T(0)="),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(" MinAc=0.02 FL=5 C=0.7 LN=95 Short=l PostE="), std::string::npos) << line;
        // The line of rank r is the one that rank printed.
        const auto printed = job.out.find(r);
        ASSERT_NE(printed, job.out.end());
        EXPECT_NE(printed->second.find("n" + std::to_string(r) + ": " + line + "\n"), std::string::npos)
            << printed->second;
        best.push_back(std::stod(Field(line, "PostE")));
        EXPECT_EQ(Field(line, "PostE"), Field(line, "BestE")) << line;
    }

    // The display by every process (each shows its own start temperature);
    // the writer is the best process.
    size_t displays = 0;
    std::vector<int> writers;
    for (const auto& entry : job.out) {
        displays += Count(entry.second, "SA Konfiguration:\n");
        if (entry.second.find("Best found solution has the value of ") != std::string::npos)
            writers.push_back(entry.first);
    }
    EXPECT_EQ(displays, job.out.size());
    EXPECT_NE(job.out.at(0).find("SA Konfiguration:\n\tEingabedatei:      qap20.dat\n"), std::string::npos);
    const double target = maximise ? *std::max_element(best.begin(), best.end())
                                   : *std::min_element(best.begin(), best.end());
    const int expected_writer = static_cast<int>(std::find(best.begin(), best.end(), target) - best.begin());
    ASSERT_EQ(writers, std::vector<int>{expected_writer});

    long long stored = 0;
    const long long cost = RecomputedCost(dir.file("qap20.dat"), dir.Read("qap20.dat.solution"), &stored);
    EXPECT_EQ(static_cast<double>(cost), target);
    EXPECT_EQ(stored, cost);
    EXPECT_TRUE(e2e::CostFileHolds(dir.Read("qap20.dat.solution.cost"), cost, "qap20.dat.solution"))
        << dir.Read("qap20.dat.solution.cost");
}

class SeqAlgJobTest : public ::testing::TestWithParam<int> {};

TEST_P(SeqAlgJobTest, EveryProcessAnnealsAndTheBestWrites)
{
    const int np = GetParam();
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg", Config(""));
    const Job job = RunJob(dir, np);
    CheckSeqAlgJob(dir, job, np, false);
    // Every process announced itself, on its own stream.
    for (int r = 0; r < np; ++r)
        EXPECT_NE(job.out.at(r).find("Process " + std::to_string(r) + " is alive on "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Processes, SeqAlgJobTest, ::testing::Values(1, 2, 3, 4, 8));

TEST(SeqAlgJob, MaximisingWriterHoldsTheLargestCost)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg", Config("", "OptType MAX"));
    const Job job = RunJob(dir, 3);
    CheckSeqAlgJob(dir, job, 3, true);
}

TEST(SeqAlgJob, EqualBestCostsTheLowestRankWrites)
{
    // Every permutation of this instance costs the same.
    e2e::TempDir dir;
    dir.Write("flat.dat", "4\n0 0 0 0\n0 0 0 0\n0 0 0 0\n0 0 0 0\n"
                          "1 2 3 4\n5 6 7 8\n9 1 2 3\n4 5 6 7\n");
    dir.Write("test.cfg",
              "{ SA_Solver SA_ClusteringSolver { SA_Solver { datafilename flat.dat "
              "outputfilename run.log solutionfilename * }\n"
              "  SA_Scheduler SA_EasyScheduler { SA_Scheduler { initialtemperature 1 } } } }\n");
    const Job job = RunJob(dir, 4);
    ASSERT_TRUE(job.result.exited);
    ASSERT_EQ(job.result.status, 0) << job.result.out;
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(job.out.at(r).find("Best found solution has the value of 0\n") != std::string::npos, r == 0)
            << "rank " << r;
    EXPECT_EQ(e2e::Lines(dir.Read("run.log")).size(), 4u);
    EXPECT_TRUE(dir.Exists("flat.dat.solution"));
}

// The log is appended by rank 0, which checks it before the annealing: the
// job ends in every process with status 1, the others told why.
TEST(SeqAlgJob, UnwritableLogFileEndsTheJobBeforeTheAnnealing)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    std::string cfg = Config("");
    cfg.replace(cfg.find("outputfilename run.log"), 22, "outputfilename nodir/run.log");
    dir.Write("test.cfg", cfg);
    const Job job = RunJob(dir, 3);
    ASSERT_TRUE(job.result.exited);
    ASSERT_EQ(job.result.status, 1);
    ASSERT_EQ(job.out.size(), 3u) << job.AllOut();
    EXPECT_EQ(Count(job.out.at(0), "Cannot write the log file nodir/run.log (No such file or "
                                   "directory)! The run is not started.\n"),
              1u)
        << job.out.at(0);
    for (int r = 1; r < 3; ++r)
        EXPECT_EQ(Count(job.out.at(r), "An output path of another process cannot be written! "
                                       "The run is not started.\n"),
                  1u)
            << job.out.at(r);
    for (const auto& rank : job.out) {
        EXPECT_EQ(rank.second.find("Initial solution"), std::string::npos) << rank.second;
        EXPECT_EQ(rank.second.find("Solv=Cluster"), std::string::npos) << rank.second;
    }
    const std::string all = job.Launcher() + job.AllErr();
    EXPECT_EQ(all.find("MPI_ABORT"), std::string::npos) << all;
}

// The run log without its wall-clock times.
std::string WithoutTimes(const std::string& log)
{
    std::string out;
    for (const std::string& line : e2e::Lines(log)) {
        const size_t z = line.find(" Z=");
        const std::string rest = line.substr(line.find(' ', z + 1));
        // The start time and the wall seconds end the line.
        out += line.substr(0, z) + rest.substr(0, rest.find(" Start=")) + "\n";
    }
    return out;
}

TEST(SeqAlgJob, SeededJobRepeatsExactly)
{
    std::string logs[2];
    std::string solutions[2];
    for (int run = 0; run < 2; ++run) {
        e2e::TempDir dir;
        dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
        dir.Write("test.cfg", Config("", "", "randomseed 4711"));
        const Job job = RunJob(dir, 4);
        ASSERT_TRUE(job.result.exited);
        ASSERT_EQ(job.result.status, 0);
        logs[run] = WithoutTimes(dir.Read("run.log"));
        solutions[run] = dir.Read("qap20.dat.solution");
    }
    ASSERT_EQ(e2e::Lines(logs[0]).size(), 4u);
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(solutions[0], solutions[1]);
    // The processes draw from different streams: their runs differ.
    const std::vector<std::string> lines = e2e::Lines(logs[0]);
    EXPECT_NE(Field(lines[0], "T(0)"), Field(lines[1], "T(0)")) << logs[0];
}

TEST(SeqAlgJob, PrintedSeedRepeatsAnUnseededJob)
{
    std::string logs[2];
    std::string seed;
    for (int run = 0; run < 2; ++run) {
        e2e::TempDir dir;
        dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
        dir.Write("test.cfg", Config("", "", run == 0 ? "" : "randomseed " + seed));
        const Job job = RunJob(dir, 3);
        ASSERT_TRUE(job.result.exited);
        ASSERT_EQ(job.result.status, 0);
        // One seed for the job, printed by process 0 alone.
        size_t seeds = 0;
        for (const std::string& l : e2e::Lines(job.AllOut())) seeds += l.rfind("randomseed ", 0) == 0;
        EXPECT_EQ(seeds, 1u) << job.AllOut();
        const std::string line = e2e::LineStartingWith(job.out.at(0), "randomseed ");
        ASSERT_FALSE(line.empty());
        if (run == 0) seed = line.substr(11);
        EXPECT_EQ(line, "randomseed " + seed);
        logs[run] = WithoutTimes(dir.Read("run.log"));
    }
    EXPECT_EQ(logs[0], logs[1]);
}

TEST(StartupGuard, MoreProcessesThanSupportedEndTheJobAtOnce)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg", Config(""));
    const Job job = RunJob(dir, 3, {"QUENCHEL_MAX_PROCESSES=2"});
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.status, 1);
    EXPECT_EQ(Count(job.AllOut(), "SA_ClusteringSolver: 3 processes started, but at most 2 are "
                                  "supported (one random stream each)!\n"),
              1u)
        << job.AllOut();
    EXPECT_NE(job.Out(0).find("at most 2 are supported"), std::string::npos);
    EXPECT_EQ(job.AllOut().find("is alive on"), std::string::npos);
    EXPECT_FALSE(dir.Exists("run.log"));
    EXPECT_FALSE(dir.Exists("qap20.dat.solution"));
}

// Runs a job of two processes in which the second reads bad.cfg.
Job RunWithOneBadConfig(const e2e::TempDir& dir)
{
    e2e::LinkProgram(dir);
    std::vector<std::string> argv{QUENCHEL_MPIEXEC, "--oversubscribe", "--tag-output"};
    if (geteuid() == 0) argv.push_back("--allow-run-as-root");
    argv.insert(argv.end(), {QUENCHEL_MPIEXEC_NUMPROC_FLAG, "1", "./SA_QAP", "-cfg", "good.cfg", ":",
                             QUENCHEL_MPIEXEC_NUMPROC_FLAG, "1", "./SA_QAP", "-cfg", "bad.cfg"});
    return e2e::ReadJob(e2e::Run(argv, dir.path(), 120));
}

TEST(StartupGuard, ReadingThatFailsInOneProcessEndsAllOfThem)
{
    // The second process meets a scheduler it does not know; the first
    // reads its configuration successfully and must not wait for it.
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("good.cfg", Config(""));
    std::string bad = Config("");
    bad.replace(bad.find("SA_Scheduler SA_EasyScheduler"), 29, "SA_Scheduler SA_Foo");
    dir.Write("bad.cfg", bad);
    const Job job = RunWithOneBadConfig(dir);
    ASSERT_TRUE(job.result.exited) << job.result.out;
    EXPECT_EQ(job.result.status, 1);
    EXPECT_NE(job.Out(0).find("In SA_ClusteringSolver::ReadConfig: the configuration failed in "
                              "another process!\nReadConfing for Solver failed!\n"),
              std::string::npos)
        << job.Out(0);
    EXPECT_NE(job.Out(1).find("Unknown Scheduler SA_Foo!\nReadConfing for Solver failed!\n"),
              std::string::npos)
        << job.Out(1);
    EXPECT_EQ(job.AllOut().find("SA Konfiguration:"), std::string::npos);
    EXPECT_FALSE(dir.Exists("run.log"));
}

TEST(StartupGuard, UnreadableDataInOneProcessEndsTheJob)
{
    // The example ends a process whose data cannot be read; the launcher
    // then ends the others, and the job fails.
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("good.cfg", Config(""));
    std::string bad = Config("");
    bad.replace(bad.find("datafilename qap20.dat"), 22, "datafilename none.dat");
    dir.Write("bad.cfg", bad);
    const Job job = RunWithOneBadConfig(dir);
    ASSERT_TRUE(job.result.exited) << job.result.out;
    EXPECT_NE(job.result.status, 0);
    EXPECT_FALSE(dir.Exists("run.log"));
    EXPECT_FALSE(dir.Exists("qap20.dat.solution"));
}

TEST(Algorithms, UnknownAlgorithmEndsEveryProcessWithStatusOne)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    std::string cfg = Config("");
    cfg.replace(cfg.find("algorithm SeqAlg"), 16, "algorithm Foo");
    dir.Write("test.cfg", cfg);
    const Job job = RunJob(dir, 2);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.status, 1);
    EXPECT_EQ(Count(job.AllOut(), "Unknown algorithm Foo specified!\n"), 1u) << job.AllOut();
    EXPECT_NE(job.out.at(0).find("Unknown algorithm Foo specified!\n"), std::string::npos);
    EXPECT_FALSE(dir.Exists("run.log"));
}

TEST(Algorithms, SelfTestInEveryProcess)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    std::string cfg = Config("");
    cfg.replace(cfg.find("algorithm SeqAlg"), 16, "algorithm TestProblem");
    dir.Write("test.cfg", cfg);
    const Job job = RunJob(dir, 2);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.status, 0) << job.result.out;
    for (int r = 0; r < 2; ++r) {
        EXPECT_NE(job.out.at(r).find("Testing Solution::Copy, Problem::GetNeigbor, Reset and Update! \n"),
                  std::string::npos);
        EXPECT_NE(job.out.at(r).find("OK\nTesting IO-Operations with Solution and Move!\n"),
                  std::string::npos)
            << job.out.at(r);
    }
    EXPECT_EQ(Count(job.AllOut(), "Initial solution auf proc 0 of value 2660\n"), 1u) << job.AllOut();
}

}  // namespace

namespace {

TEST(SeqAlgJob, ShippedParallelConfigurationRuns)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.CopyIn(e2e::SourceFile("data/parallel.cfg"), "test.cfg");
    const Job job = RunJob(dir, 2);
    ASSERT_TRUE(job.result.exited);
    ASSERT_EQ(job.result.status, 0) << job.result.out;
    EXPECT_EQ(e2e::Lines(dir.Read("qap.log")).size(), 2u);
    EXPECT_TRUE(dir.Exists("qap20.dat.solution"));
    EXPECT_TRUE(dir.Exists("qap20.dat.solution.cost"));
}

}  // namespace

namespace {

TEST(SeqAlgJob, PictureFilesWrittenByProcessZeroAlone)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    ASSERT_EQ(mkdir(dir.file("pics").c_str(), 0755), 0);
    dir.Write("test.cfg", Config("", "picturedirectory pics"));
    const Job job = RunJob(dir, 4);
    ASSERT_TRUE(job.result.exited);
    ASSERT_EQ(job.result.status, 0) << job.result.out;
    // The cost curve is process 0's: one point per step of its run, the
    // last at its step count plus its accepted moves (each counts twice in
    // the curve's step numbers).
    const std::vector<std::string> log = e2e::Lines(dir.Read("run.log"));
    ASSERT_EQ(log.size(), 4u);
    const long steps = std::stol(Field(log[0], "I"));
    const long accepted = std::stol(Field(log[0], "N_acc"));
    const std::vector<std::string> points = e2e::Lines(dir.Read("pics/CostFunction"));
    ASSERT_EQ(points.size(), static_cast<size_t>(steps));
    EXPECT_EQ(std::stol(points.back().substr(0, points.back().find(' '))), steps + accepted);
    EXPECT_FALSE(dir.Read("pics/Temperature").empty());
}

}  // namespace

namespace {

// A configuration of two solver sections: the second replaces the first,
// and the job runs only the second, on the MPI the first one started.
TEST(SolverSections, SecondParallelSectionReplacesTheFirst)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    std::string first = Config("");
    std::string second = Config("");
    // One top-level block holding both sections.
    first = first.substr(0, first.rfind('}'));
    second = second.substr(second.find('{') + 1);
    dir.Write("test.cfg", first + second);
    const Job job = RunJob(dir, 2);
    ASSERT_TRUE(job.result.exited) << job.result.out << job.result.err;
    EXPECT_EQ(job.result.status, 0) << job.result.out << job.result.err;
    for (int rank = 0; rank < 2; ++rank) {
        ASSERT_EQ(job.out.count(rank), 1u) << job.result.out;
        EXPECT_EQ(Count(job.out.at(rank), "replaces the earlier solver!\n"), 1u);
        // The second solver found MPI running.
        EXPECT_EQ(Count(job.out.at(rank), "MPI bereits initialisiert!\n"), 1u);
    }
    EXPECT_EQ(e2e::Lines(dir.Read("run.log")).size(), 2u);
    EXPECT_TRUE(dir.Exists("qap20.dat.solution"));
}

// Every process reads the same broken data file: each one says so and ends
// with status 1 on its own; none is taken down by the others.
TEST(DataFileErrors, EveryProcessEndsWithStatusOneAfterItsMessage)
{
    e2e::TempDir dir;
    dir.Write("qap20.dat", "20\n1 2 x\n");
    dir.Write("test.cfg", Config(""));
    const Job job = RunJob(dir, 3);
    ASSERT_TRUE(job.result.exited) << job.result.out << job.result.err;
    EXPECT_EQ(job.result.status, 1);
    const std::string all = job.AllOut() + job.AllErr() + job.Launcher();
    // Every process reports the error once, on its own error output.
    ASSERT_EQ(job.err.size(), 3u) << all;
    for (const auto& [rank, text] : job.err)
        EXPECT_EQ(Count(text, "Error while reading element a0,2 !\n"), 1u) << "rank " << rank << "\n" << all;
    EXPECT_EQ(all.find("MPI_ABORT"), std::string::npos) << all;
    EXPECT_EQ(all.find("signal"), std::string::npos) << all;
    EXPECT_FALSE(dir.Exists("run.log"));
}

}  // namespace
