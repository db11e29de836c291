// The program started by the MPI launcher with one process: the same
// sequential run as without the launcher, ending with status 0.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "e2e.h"

namespace {

// Runs the job inside dir, so the relative names ./SA_QAP and test.cfg resolve there. The caller
// must have written test.cfg and called LinkProgram on the same directory first.
e2e::Job RunJob(int processes, const e2e::TempDir& dir)
{
    return e2e::RunJob(processes, {"./SA_QAP", "-cfg", "test.cfg"}, dir.path());
}

TEST(MpiRunTest, OneProcessUnderTheLauncher)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    // With solutionfilename * the solution name is derived from the data file: qap20.dat gives
    // qap20.dat.solution, and its cost file adds .cost, as checked at the end.
    dir.Write("test.cfg",
              "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat solutionfilename * "
              "outputfilename run.log randomseed 7 } } }\n");
    e2e::LinkProgram(dir);
    const e2e::Job job = RunJob(1, dir);
    const e2e::Result& r = job.result;
    // Stops here if the launcher did not exit normally, since the status and output checks below
    // would then mean little.
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string out = job.Out(0);

    // The argument echo depends on the exact command in RunJob: argc 3 is the program name plus
    // its two arguments.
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
    EXPECT_EQ(out.substr(0, prefix.size()), prefix);
    const std::string log = dir.Read("run.log");
    // Position 0 means the line opens the log. The text read here keeps its line end, so the
    // search below also demands that the cost report follows directly on the next line of the
    // output.
    ASSERT_EQ(log.find("Solv=Seq NPROC=1 F=qap20.dat Z="), 0u) << log;
    EXPECT_NE(out.find("\nn: " + log + "Best found solution has the value of "), std::string::npos)
        << out;
    EXPECT_TRUE(dir.Exists("qap20.dat.solution"));
    EXPECT_TRUE(dir.Exists("qap20.dat.solution.cost"));
    EXPECT_NE(job.Err(0).find("Quenchel source code information:\n"), std::string::npos);
}

// Counts occurrences, overlapping ones included, because the search resumes one character after
// each hit: "aa" is found twice in "aaa". No hit gives 0.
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
    const e2e::Job job = RunJob(2, dir);
    ASSERT_TRUE(job.result.exited) << job.result.err;
    EXPECT_EQ(job.result.status, 0) << job.result.err;
    // The notice once, from process 0; each process its own log line.
    const std::string notice =
        "SA_SeqSolver runs independently in each of the 2 processes; only process 0 writes the "
        "log and solution files.\nThe parallel form of independent runs is SA_ClusteringSolver "
        "with algorithm SeqAlg.\n";
    // Together the two counts pin down the speaker: one in process 0's output and one in the whole
    // job leaves none for process 1.
    EXPECT_EQ(Count(job.Out(0), notice), 1u) << job.Out(0);
    EXPECT_EQ(Count(job.AllOut(), notice), 1u) << job.AllOut();
    for (int rank : {0, 1}) EXPECT_EQ(Count(job.Out(rank), "\nn: Solv=Seq"), 1u) << job.Out(rank);
    const std::string log = dir.Read("run.log");
    // One line end means one log entry, although both processes printed their own line. That entry
    // still says NPROC=1.
    EXPECT_EQ(Count(log, "\n"), 1u) << log;
    EXPECT_EQ(log.find("Solv=Seq NPROC=1 F=qap20.dat Z="), 0u) << log;
    EXPECT_TRUE(dir.Exists("qap20.dat.solution"));
    EXPECT_TRUE(dir.Exists("qap20.dat.solution.cost"));
    EXPECT_EQ(job.AllOut().find("Cannot open"), std::string::npos) << job.AllOut();
}

// A configuration that cannot be used fails the job in every process.
TEST(MpiRunTest, UnusableConfigurationFailsTheJob)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    // The ratio 1.5 is rejected while the configuration is read, so no annealing is needed to make
    // the job fail.
    dir.Write("test.cfg",
              "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat } "
              "SA_Scheduler SA_SeqEasyScheduler { coolingratio 1.5 } } }\n");
    e2e::LinkProgram(dir);
    const e2e::Job job = RunJob(2, dir);
    ASSERT_TRUE(job.result.exited) << job.result.err;
    // Any nonzero status will do here; the messages checked per rank below establish the cause.
    EXPECT_NE(job.result.status, 0);
    for (int rank : {0, 1}) {
        EXPECT_EQ(Count(job.Out(rank), "In SA_SeqEasyScheduler::ReadConfig: bad value 1.5 for "
                                       "coolingratio specified!\n"),
                  1u)
            << job.Out(rank);
        EXPECT_EQ(Count(job.Out(rank), "ReadConfing for Solver failed!\n"), 1u) << job.Out(rank);
    }
}

}  // namespace
