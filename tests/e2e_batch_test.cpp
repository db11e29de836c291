// What long batch jobs rely on: the paths a run writes are checked before
// anything is annealed, in every process of a job.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "e2e.h"

namespace {

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Job {
    e2e::Result result;
    std::map<int, std::string> out;  // standard output of each rank
};

Job RunJob(const e2e::TempDir& dir, int np, const std::string& cfg)
{
    e2e::LinkProgram(dir);
    std::vector<std::string> argv = e2e::Launcher(np, {"--tag-output"});
    argv.insert(argv.end(), {"./SA_QAP", "-cfg", cfg});
    Job job;
    job.result = e2e::Run(argv, dir.path(), 300);
    job.out = e2e::OutputByRank(job.result.out);
    return job;
}

// A sequential run of qap20 with extra keywords in the solver's and in the
// scheduler's base section.
std::string SeqConfig(const std::string& base, const std::string& sched = "")
{
    return "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat randomseed 3 " + base +
           " } SA_Scheduler SA_SeqEasyScheduler { SA_Scheduler { " + sched +
           " } coolingratio 0.5 } } }\n";
}

// ---------------------------------------------------------------------------
// Start-up checks of the output paths

struct PathCase {
    const char* name;
    const char* base;         // the SA_Solver section's extra keywords
    const char* sched;        // the SA_Scheduler section's
    const char* in_the_way;   // a directory made first ("" for none)
    const char* file_in_the_way;  // a file made first ("" for none)
    const char* message;
};

const PathCase kPathCases[] = {
    {"SolutionInMissingDirectory", "solutionfilename nodir/best.sol checkpoint 1", "", "", "",
     "Cannot write the solution file nodir/best.sol (No such file or directory)! The run is "
     "not started.\n"},
    {"DirectoryInTheSolutionsPlace", "solutionfilename best.sol", "", "best.sol", "",
     "Cannot write the solution file best.sol (Is a directory)! The run is not started.\n"},
    {"DirectoryInTheCostFilesPlace", "solutionfilename best.sol", "", "best.sol.cost", "",
     "Cannot write the cost file best.sol.cost (Is a directory)! The run is not started.\n"},
    {"LogInMissingDirectory", "outputfilename nodir/x.log", "", "", "",
     "Cannot write the log file nodir/x.log (No such file or directory)! The run is not "
     "started.\n"},
    {"DirectoryInTheLogsPlace", "outputfilename x.log", "", "x.log", "",
     "Cannot write the log file x.log (Is a directory)! The run is not started.\n"},
    {"MissingPictureDirectory", "", "picturedirectory nosuchdir", "", "",
     "Cannot write the picture directory nosuchdir (No such file or directory)! The run is not "
     "started.\n"},
    {"FileAsPictureDirectory", "", "picturedirectory pics", "", "pics",
     "Cannot write the picture directory pics (Not a directory)! The run is not started.\n"},
    {"ProgressFileInMissingDirectory", "progress 1 progressformat json progressfile nodir/p.json", "",
     "", "", "Cannot write the progress file nodir/p.json (No such file or directory)! The run is not "
     "started.\n"},
};

class PathCheckTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathCheckTest, EndsWithStatusOneNamingThePathBeforeAnnealing)
{
    const PathCase& c = GetParam();
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("run.cfg", SeqConfig(c.base, c.sched));
    if (c.in_the_way[0] != '\0') {
        ASSERT_EQ(mkdir(dir.file(c.in_the_way).c_str(), 0755), 0);
    }
    if (c.file_in_the_way[0] != '\0') dir.Write(c.file_in_the_way, "x\n");
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "run.cfg"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(Count(r.out, c.message), 1u) << r.out;
    EXPECT_EQ(r.out.find("RunAnnealing"), std::string::npos) << r.out;
    // The check leaves nothing behind (its probes are removed).
    for (const char* left : {"best.sol", "best.sol.cost", "x.log"}) {
        if (std::string(c.in_the_way) == left) continue;
        EXPECT_FALSE(dir.Exists(left)) << left;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PathCheckTest, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             return std::string(info.param.name);
                         });

// The picture directory's own lines come first, as they always did.
TEST(PathCheck, AMissingPictureDirectoryKeepsItsThreeLines)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("run.cfg", SeqConfig("", "picturedirectory nosuchdir"));
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "run.cfg"});
    EXPECT_EQ(r.status, 1);
    const std::string lines = "Cannot create output file nosuchdir/CostFunction!\n"
                              "Cannot create output file nosuchdir/Temperature!\n"
                              "Cannot create output file nosuchdir/BestCostFunktion!\n";
    const size_t at = r.out.find(lines);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_LT(at, r.out.find("Cannot write the picture directory nosuchdir"));
}

// Paths that can be written pass: an existing log is appended to, not
// replaced, and the run writes everything.
TEST(PathCheck, WritablePathsPassAndAreWritten)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    ASSERT_EQ(mkdir(dir.file("pics").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    dir.Write("x.log", "earlier line\n");
    dir.Write("run.cfg", SeqConfig("outputfilename x.log solutionfilename out/best.sol",
                                   "picturedirectory pics"));
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "run.cfg"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Cannot write"), std::string::npos) << r.out;
    EXPECT_EQ(dir.Read("x.log").rfind("earlier line\nSolv=Seq ", 0), 0u) << dir.Read("x.log");
    EXPECT_TRUE(dir.Exists("out/best.sol.cost"));
    EXPECT_FALSE(dir.Read("pics/CostFunction").empty());
}

std::string ParConfig(const std::string& base, const std::string& algorithm = "SeqAlg")
{
    return "{ SA_Solver SA_ClusteringSolver {\n"
           "  SA_Solver { datafilename qap20.dat randomseed 5 " + base + " }\n"
           "  SA_Scheduler SA_EasyScheduler { SA_Scheduler { initaccratio 0.8 } "
           "coolingratio 0.5 subchainfactor 0.5 }\n"
           "  algorithm " + algorithm + "\n} }\n";
}

// Any process of a job may hold the best, so each checks the solution
// files; each ends with status 1 before the annealing, by itself. (The log,
// checked by rank 0 alone: SeqAlgJob.UnwritableLogFileEndsTheJobBeforeTheAnnealing.)
TEST(PathCheckJob, EveryProcessChecksTheSolutionFiles)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("par.cfg", ParConfig("solutionfilename nodir/best.sol"));
    const Job job = RunJob(dir, 2, "par.cfg");
    EXPECT_EQ(job.result.status, 1) << job.result.out << job.result.err;
    ASSERT_EQ(job.out.size(), 2u) << job.result.out;
    for (const auto& rank : job.out) {
        EXPECT_EQ(Count(rank.second, "Cannot write the solution file nodir/best.sol (No such "
                                     "file or directory)! The run is not started.\n"),
                  1u)
            << rank.second;
        EXPECT_EQ(rank.second.find("Initial solution"), std::string::npos) << rank.second;
    }
    // Ended by the processes themselves, not by an abort of the job.
    EXPECT_EQ(job.result.err.find("MPI_ABORT"), std::string::npos) << job.result.err;
}

}  // namespace
