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
    std::vector<std::string> argv{QUENCHEL_MPIEXEC, "-np", "1", "--oversubscribe"};
    if (geteuid() == 0) argv.push_back("--allow-run-as-root");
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

}  // namespace
