// Start-up of the program: greeting, banner, the echo of the command line,
// the "-cfg" option and the directory prefix of an absolute program path.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Runs the example program as a child process, each test in its own TempDir, and compares exit
// status and output with literal text. Tests started with RunHere see the program as "./SA_QAP",
// so the whole output is known in advance; the absolute-path tests link the program into a
// directory and build the expected text from that path. A configuration of just "{ }" gives status
// 0 and a file that cannot be opened gives 1, so the status shows which file was picked. The
// exited flag is asserted before status or output is judged.
const std::string kBanner =
    "Quenchel source code information:\n"
    "Version: 2.1\n"
    "Revision: 5.2\n"
    "\n"
    "task: clock functions\n"
    "last update: 16.05.2000\n";

// Expected on standard output between the argument echo and the ConfigFileName line, and only when
// -cfg is followed by a name; UsageTest checks that it is absent otherwise.
const std::string kCfgNotice =
    "The -cfg option can lead to trouble due to error in the mpirun-script!\n"
    "Check if configfilename is the same at all processors:\n";

TEST(StartupTest, DefaultNameWithoutArguments)
{
    // The directory gets no SA.cfg, so the default name is chosen and then fails to open.
    e2e::TempDir dir;
    const e2e::Result r = e2e::RunHere(dir, {});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "Starting example program\n"
              "argc 1\n"
              "argv[0] ./SA_QAP\n"
              "ConfigFileName : SA.cfg\n"
              "Cannot open config file SA.cfg\n");
    // An exact match: the open failure must appear on standard output and add nothing to the
    // banner here.
    EXPECT_EQ(r.err, kBanner);
}

TEST(StartupTest, FileWithOnlyBracesRunsNothing)
{
    e2e::TempDir dir;
    dir.Write("SA.cfg", "{ }\n");
    const e2e::Result r = e2e::RunHere(dir, {});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Starting example program\n"
              "argc 1\n"
              "argv[0] ./SA_QAP\n"
              "ConfigFileName : SA.cfg\n");
    EXPECT_EQ(r.err, kBanner);
}

TEST(StartupTest, EveryArgumentIsEchoed)
{
    e2e::TempDir dir;
    // Four arguments plus the program name give argc 5. The empty string must survive as an
    // argument of its own, which leaves "argv[3] " with nothing after the space.
    const e2e::Result r = e2e::RunHere(dir, {"alpha", "-x", "", "last one"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.out,
              "Starting example program\n"
              "argc 5\n"
              "argv[0] ./SA_QAP\n"
              "argv[1] alpha\n"
              "argv[2] -x\n"
              "argv[3] \n"
              "argv[4] last one\n"
              "ConfigFileName : SA.cfg\n"
              "Cannot open config file SA.cfg\n");
}

TEST(StartupTest, CfgOptionNamesTheFile)
{
    e2e::TempDir dir;
    dir.Write("my.cfg", "{ }\n");
    // The trailing -x shows that the option and its value need not come last.
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "my.cfg", "-x"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Starting example program\n"
              "argc 4\n"
              "argv[0] ./SA_QAP\n"
              "argv[1] -cfg\n"
              "argv[2] my.cfg\n"
              "argv[3] -x\n" +
                  kCfgNotice + "ConfigFileName : my.cfg\n");
}

TEST(StartupTest, OnlyTheFirstCfgCounts)
{
    e2e::TempDir dir;
    // Only the second name exists. Had the later -cfg won, the run would end with status 0 instead
    // of 1.
    dir.Write("b.cfg", "{ }\n");
    const e2e::Result r = e2e::RunHere(dir, {"-v", "-cfg", "a.cfg", "-cfg", "b.cfg"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(kCfgNotice + "ConfigFileName : a.cfg\nCannot open config file a.cfg\n"),
              std::string::npos)
        << r.out;
}

struct UsageCase {
    // Becomes part of the test name, so it must be unique and hold only characters that GoogleTest
    // accepts there.
    const char* name;
    std::vector<std::string> args;
};

class UsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, CfgAsLastArgument)
{
    e2e::TempDir dir;
    const e2e::Result r = e2e::RunHere(dir, GetParam().args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    const std::string tail = "Usage: ./SA_QAP[MPI-OPTIONS] [-cfg Filename]\n";
    // Must precede the substr call: with shorter output the unsigned subtraction would wrap and
    // substr would throw.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    // The run has to stop at the usage line, before a file name is settled or the notice printed.
    EXPECT_EQ(r.out.find("ConfigFileName"), std::string::npos);
    EXPECT_EQ(r.out.find("The -cfg option"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Arguments, UsageTest,
                         testing::Values(UsageCase{"Alone", {"-cfg"}},
                                         UsageCase{"AfterOthers", {"-x", "y", "-cfg"}}),
                         [](const testing::TestParamInfo<UsageCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(StartupTest, AbsoluteProgramPathPrefixesTheDefaultName)
{
    e2e::TempDir dir;
    const std::string program = e2e::LinkProgram(dir);
    dir.Write("SA.cfg", "{ }\n");
    e2e::TempDir elsewhere;
    const e2e::Result r = e2e::Run({program}, elsewhere.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    // The file next to the program was found although the program ran in
    // another directory.
    EXPECT_EQ(r.out, "Starting example program\n"
                     "argc 1\n"
                     "argv[0] " + program + "\n"
                     "ConfigFileName : " + dir.path() + "/SA.cfg\n");
}

TEST(StartupTest, AbsoluteProgramPathPrefixesTheCfgName)
{
    e2e::TempDir dir;
    const std::string program = e2e::LinkProgram(dir);
    dir.Write("run.cfg", "{ }\n");
    // Started in the root directory, so run.cfg is found only through the program's directory.
    const e2e::Result r = e2e::Run({program, "-cfg", "run.cfg"}, "/");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(kCfgNotice + "ConfigFileName : " + dir.path() + "/run.cfg\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Cannot open"), std::string::npos) << r.out;
}

TEST(StartupTest, AbsoluteProgramPathKeepsAnAbsoluteName)
{
    e2e::TempDir dir;
    const std::string program = e2e::LinkProgram(dir);
    e2e::TempDir elsewhere;
    elsewhere.Write("run.cfg", "{ }\n");
    // Link and working directory are both dir while the file lies in elsewhere, so prefixing the
    // absolute name would make the open fail.
    const e2e::Result r = e2e::Run({program, "-cfg", elsewhere.file("run.cfg")}, dir.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Starting example program\n"
                     "argc 3\n"
                     "argv[0] " + program + "\n"
                     "argv[1] -cfg\n"
                     "argv[2] " + elsewhere.file("run.cfg") + "\n" +
                     kCfgNotice + "ConfigFileName : " + elsewhere.file("run.cfg") + "\n");

    // The same rule for a missing file: the error repeats the name without a prefix.
    const e2e::Result missing = e2e::Run({program, "-cfg", "/home/u/run.cfg"}, dir.path());
    ASSERT_TRUE(missing.exited);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("ConfigFileName : /home/u/run.cfg\n"
                               "Cannot open config file /home/u/run.cfg\n"),
              std::string::npos)
        << missing.out;
}

TEST(StartupTest, LongProgramPathAndName)
{
    // Neither the directory prefix nor the name has a length limit.
    e2e::TempDir dir;
    std::string sub = dir.path();
    // Six levels of a slash and 40 letters, "aaa..." to "fff...", add 246 characters to the path.
    for (int k = 0; k < 6; ++k) sub += "/" + std::string(40, 'a' + k);
    std::filesystem::create_directories(sub);
    const std::string program = sub + "/SA_QAP";
    std::filesystem::create_symlink(e2e::Program(), program);
    // 200 characters stay below the usual 255-byte limit for one file name, so the open fails
    // because the file is absent.
    const std::string name(200, 'c');
    const e2e::Result r = e2e::Run({program, "-cfg", name}, dir.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);  // there is no such file
    EXPECT_NE(r.out.find("ConfigFileName : " + sub + "/" + name + "\n"), std::string::npos) << r.out;
}

}  // namespace
