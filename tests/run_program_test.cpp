// The library's run sequence as both example programs use it: the exit
// status on the configuration failures, and --help and --version answered
// before any configuration is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// Runs the two built example programs as child processes and checks exit status and output from
// outside. Two tables drive the tests: kPrograms says what to start and which data to supply,
// kCases which configuration to write and which status to expect. Each test works in its own
// temporary directory, where RunProgram links the program under a fixed name and starts it with a
// relative path. The data file gets the same name for both programs, so one set of configurations
// serves both.
struct ProgramUnderTest {
    const char* name;      // the link made in the test directory
    std::string path;      // the built program
    const char* greeting;  // the first line of main
    const char* data;      // data file of the source tree, copied in
    const char* datafile;  // its name in the test directory
};

const ProgramUnderTest kPrograms[] = {
    {"SA_QAP", QUENCHEL_SA_QAP, "Starting example program\n", "data/qap20.dat", "inst.dat"},
    {"SA_TSP", QUENCHEL_SA_TSP, "Starting TSP example program\n", "data/tsp100.dat", "inst.dat"},
};

// The link gives the program a predictable argv[0], such as ./SA_QAP, wherever it was built; the
// usage text is compared with that name.
e2e::Result RunProgram(const e2e::TempDir& dir, const ProgramUnderTest& program,
                       const std::vector<std::string>& args)
{
    const std::string link = dir.file(program.name);
    // One directory can see several runs, and create_symlink throws when the link already exists.
    if (!std::filesystem::exists(link)) std::filesystem::create_symlink(program.path, link);
    std::vector<std::string> argv = {std::string("./") + program.name};
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::Run(argv, dir.path(), 120);
}

// Must stay above kCases: the strings there are built from it during static initialisation, which
// follows the order of definition within a source file.
const std::string kSection = "SA_Solver { datafilename inst.dat randomseed 3 }";

// The file written is config, a blank, body and a newline. With "{" and "}" that is "{ }"; with
// two empty strings the file exists but holds only white space, unlike the null case, where none
// is written.
struct StatusCase {
    const char* name;
    const char* config;  // null: no configuration file
    std::string body;
    int status;
};

// NotClosed and SelfTestPasses differ only in the last brace, which shows that the missing brace
// alone turns status 0 into 1. OnlyBraces names no solver and still counts as success.
const StatusCase kCases[] = {
    {"MissingFile", nullptr, "", 1},
    {"EmptyFile", "", "", 1},
    {"NoOpeningBrace", "x", "SA_Solver SA_SeqSolver { }", 1},
    {"UnknownSolver", "{", "SA_Solver SA_Foo { } }", 1},
    {"NotClosed", "{", "SA_Solver SA_SeqSolver { " + kSection + " algorithm TestProblem }", 1},
    {"UnknownScheduler", "{",
     "SA_Solver SA_SeqSolver { " + kSection + " SA_Scheduler SA_EasyScheduler { } } }", 1},
    {"UnknownAlgorithm", "{", "SA_Solver SA_SeqSolver { " + kSection + " algorithm Quick } }", 1},
    {"MissingDataFile", "{",
     "SA_Solver SA_SeqSolver { SA_Solver { datafilename none.dat } algorithm TestProblem } }", 1},
    {"OnlyBraces", "{", "}", 0},
    {"SelfTestPasses", "{", "SA_Solver SA_SeqSolver { " + kSection + " algorithm TestProblem } }",
     0},
};

class RunStatusTest
    : public testing::TestWithParam<std::tuple<ProgramUnderTest, StatusCase>> {};

TEST_P(RunStatusTest, ExitStatus)
{
    const ProgramUnderTest& program = std::get<0>(GetParam());
    const StatusCase& c = std::get<1>(GetParam());
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile(program.data), program.datafile);
    if (c.config != nullptr) dir.Write("test.cfg", std::string(c.config) + " " + c.body + "\n");
    const e2e::Result r = RunProgram(dir, program, {"-cfg", "test.cfg"});
    // A status means something only if the program ended by itself, so this is asserted before the
    // status is compared.
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // rfind with position 0 matches only at the start of the text. The greeting is expected in the
    // failing cases too, so it has to be printed before the configuration is read.
    EXPECT_EQ(r.out.rfind(program.greeting, 0), 0u) << r.out;
}

// Every program is paired with every case, 2 * 10 = 20 tests.
INSTANTIATE_TEST_SUITE_P(
    Programs, RunStatusTest,
    testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kCases)),
    [](const testing::TestParamInfo<std::tuple<ProgramUnderTest, StatusCase>>& info) {
        // The program name is needed because each case occurs once per program and test names must
        // be unique, as in SA_QAP_MissingFile and SA_TSP_MissingFile.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

class CommandLineTest : public testing::TestWithParam<ProgramUnderTest> {};

// Both answers come before anything of a run: no banner, no command-line
// echo, no configuration file looked for (none exists here).
TEST_P(CommandLineTest, HelpAndVersionBeforeAnyConfiguration)
{
    const ProgramUnderTest& program = GetParam();
    e2e::TempDir dir;
    const std::string self = std::string("./") + program.name;
    // The second form shows that --help is also found after a complete -cfg pair, and that the
    // absent x.cfg does not turn the answer into an error.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"-cfg", "x.cfg", "--help"}}) {
        const e2e::Result help = RunProgram(dir, program, args);
        ASSERT_TRUE(help.exited);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        // Greeting and usage are matched as one prefix, so any line printed between them would
        // fail the comparison.
        EXPECT_EQ(help.out.rfind(std::string(program.greeting) + "Usage: " + self +
                                     " [MPI-OPTIONS] [-cfg Filename]\n       " + self +
                                     " --help | --version\n",
                                 0),
                  0u)
            << help.out;
        for (const char* part : {"SA.cfg", "configuration.md", "parallel.md", "own-problem.md",
                                 "share/doc/Quenchel"})
            EXPECT_NE(help.out.find(part), std::string::npos) << part;
        EXPECT_EQ(help.out.find("ConfigFileName"), std::string::npos);
    }

    const e2e::Result version = RunProgram(dir, program, {"--version"});
    ASSERT_TRUE(version.exited);
    EXPECT_EQ(version.status, 0);
    // Compared as a whole, not as a prefix: nothing may follow the version line.
    EXPECT_EQ(version.out, std::string(program.greeting) + "Quenchel 2.1\n");
    EXPECT_EQ(version.err, "");

    // The name after -cfg is a file name, not an option.
    const e2e::Result named = RunProgram(dir, program, {"-cfg", "--help"});
    ASSERT_TRUE(named.exited);
    EXPECT_EQ(named.status, 1);
    // -cfg takes the next argument as it stands, so --help is looked up as a file, is not found,
    // and the run ends with status 1 like the MissingFile case.
    EXPECT_NE(named.out.find("Cannot open config file --help\n"), std::string::npos) << named.out;
}

// A long option the program does not know, or -h (which is not --help),
// ends it with the usage on standard error and status 2, before the banner
// and before any configuration file is looked for (none exists here).
// Single-dash arguments stay for the problem's own options.
TEST_P(CommandLineTest, UnknownOptionPrintsTheUsageAndEndsWithStatusTwo)
{
    const ProgramUnderTest& program = GetParam();
    e2e::TempDir dir;
    const std::string self = std::string("./") + program.name;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--foo"}, std::vector<std::string>{"-h"},
          std::vector<std::string>{"-cfg", "x.cfg", "--x"}, std::vector<std::string>{"-x", "--cfg"}}) {
        const e2e::Result r = RunProgram(dir, program, args);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.out, program.greeting) << args.back();
        EXPECT_EQ(r.err.rfind(self + ": unknown option " + args.back() + "\nUsage: " + self +
                                  " [MPI-OPTIONS] [-cfg Filename]\n",
                              0),
                  0u)
            << r.err;
    }
}

TEST_P(CommandLineTest, SingleDashArgumentsAreLeftForTheProblem)
{
    const ProgramUnderTest& program = GetParam();
    e2e::TempDir dir;
    const e2e::Result r = RunProgram(dir, program, {"-x", "-cfg", "x.cfg"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("argv[1] -x\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Cannot open config file x.cfg"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLineTest, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<ProgramUnderTest>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
