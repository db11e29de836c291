// The program started by the MPI launcher with one process: the same
// sequential run as without the launcher, ending with status 0.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "e2e.h"

namespace {

TEST(MpiRunTest, OneProcessUnderTheLauncher)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg",
              "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat solutionfilename * "
              "outputfilename run.log randomseed 7 } } }\n");
    e2e::LinkProgram(dir);
    std::vector<std::string> argv = e2e::Launcher(1);
    argv.insert(argv.end(), {"./SA_QAP", "-cfg", "test.cfg"});
    const e2e::Result r = e2e::Run(argv, dir.path());
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;

    const std::string prefix =
        "Starting example program\n"
        "argc 3\n"
        "argv[0] ./SA_QAP\n"
        "argv[1] -cfg\n"
        "argv[2] test.cfg\n"
        "The -cfg option can lead to trouble due to error in the mpirun-script!\n"
        "Check if configfilename is the same at all processors:\n"
        "ConfigFileName : test.cfg\n"
        "Reading data file qap20.dat... \n";
    EXPECT_EQ(r.out.substr(0, prefix.size()), prefix);
    const std::string log = dir.Read("run.log");
    ASSERT_EQ(log.find("Solv=Seq NPROC=1 F=qap20.dat Z="), 0u) << log;
    EXPECT_NE(r.out.find("\nn: " + log + "Best found solution has the value of "), std::string::npos)
        << r.out;
    EXPECT_TRUE(dir.Exists("qap20.dat.solution"));
    EXPECT_TRUE(dir.Exists("qap20.dat.solution.cost"));
    EXPECT_NE(r.err.find("Quenchel source code information:\n"), std::string::npos);
}

std::vector<std::string> Launch(int processes)
{
    std::vector<std::string> argv = e2e::Launcher(processes);
    argv.insert(argv.end(), {"./SA_QAP", "-cfg", "test.cfg"});
    return argv;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The sequential solver in a job of several processes: every process runs
// on its own, the notice says so once, and only the first process writes
// the log line and the solution files.
TEST(MpiRunTest, SequentialSolverInTwoProcesses)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg",
              "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat solutionfilename * "
              "outputfilename run.log randomseed 7 } } }\n");
    e2e::LinkProgram(dir);
    const e2e::Result r = e2e::Run(Launch(2), dir.path());
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    // Each line of the notice once; the other process's lines may come
    // between them (the launcher merges the processes' output by lines).
    EXPECT_EQ(Count(r.out, "SA_SeqSolver runs independently in each of the 2 processes; only "
                           "process 0 writes the log and solution files.\n"),
              1u)
        << r.out;
    EXPECT_EQ(Count(r.out, "The parallel form of independent runs is SA_ClusteringSolver with "
                           "algorithm SeqAlg.\n"),
              1u)
        << r.out;
    // The launcher may join the two processes' lines mid-line: count the
    // log lines themselves, not the line breaks before them.
    EXPECT_EQ(Count(r.out, "n: Solv=Seq"), 2u) << r.out;
    const std::string log = dir.Read("run.log");
    EXPECT_EQ(Count(log, "\n"), 1u) << log;
    EXPECT_EQ(log.find("Solv=Seq NPROC=1 F=qap20.dat Z="), 0u) << log;
    EXPECT_TRUE(dir.Exists("qap20.dat.solution"));
    EXPECT_TRUE(dir.Exists("qap20.dat.solution.cost"));
    EXPECT_EQ(r.out.find("Cannot open"), std::string::npos) << r.out;
}

// A configuration that cannot be used fails the job in every process.
TEST(MpiRunTest, UnusableConfigurationFailsTheJob)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg",
              "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat } "
              "SA_Scheduler SA_SeqEasyScheduler { coolingratio 1.5 } } }\n");
    e2e::LinkProgram(dir);
    const e2e::Result r = e2e::Run(Launch(2), dir.path());
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(Count(r.out, "In SA_SeqEasyScheduler::ReadConfig: bad value 1.5 for coolingratio "
                           "specified!\n"),
              2u)
        << r.out;
    EXPECT_EQ(Count(r.out, "ReadConfing for Solver failed!\n"), 2u) << r.out;
}

}  // namespace
