// The solver base: its configuration section, the run log, the solution and
// cost files under the overwrite policies, and the hill climber.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "SA_Scheduler.h"
#include "SA_SeqSolver.h"
#include "e2e.h"
#include "solver_problems.h"

namespace {

// Opens the protected parts of the solver to the tests.
class ProbeSolver : public SA_SeqSolver {
public:
    explicit ProbeSolver(SA_Problem& p) : SA_SeqSolver(p) {}
    using SA_Solver::Algorithm;
    using SA_Solver::BestSolution;
    using SA_Solver::Cooler;
    using SA_Solver::DataFileName;
    using SA_Solver::FileReadTime;
    using SA_Solver::GetInitialSolution_fp;
    using SA_Solver::InitialSolutionStr;
    using SA_Solver::InitialSolutionTime;
    using SA_Solver::OutputFileName;
    using SA_Solver::OverwriteSolution;
    using SA_Solver::PostprocTime;
    using SA_Solver::SATime;
    using SA_Solver::SolutionCostFileName;
    using SA_Solver::SolutionFileName;
    using SA_Solver::State;
    using SA_Solver::VerboseMode;
    using SA_Solver::WriteFct;

    // Calls ReadConfig with the class name in front, so virtual dispatch is off and the base
    // section is parsed even if a derived class has its own ReadConfig. The result is 1 for an
    // accepted section and 0 for a refused one.
    int ReadBase(const std::string& text)
    {
        std::istringstream in(text);
        return SA_Solver::ReadConfig(in);
    }
    // A best solution of value x (the DESCENT toy's cost is x).
    void SetBest(int x)
    {
        // The first call creates the solution and later calls change its value in place, so a test
        // can go from 4 to 3 on the same solver to simulate a second, better run.
        if (BestSolution == nullptr) BestSolution = P->CreateSolution();
        ToyProblem::Set(*BestSolution, x);
    }
};

// Every test runs in a fresh working directory: no resource file of another
// test can reach the trace objects, and files land in the directory.
class SolverTest : public testing::Test {
protected:
    // The old directory has to be saved before the change, since TearDown needs it to get back. A
    // fatal failure here makes gtest skip the test body, so no test writes its files into the
    // directory the runner was started from.
    void SetUp() override
    {
        ASSERT_NE(getcwd(olddir, sizeof olddir), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    // Leaves the temporary directory before the fixture's members are destroyed: gtest runs
    // TearDown first and the destructor of dir afterwards.
    void TearDown() override { ASSERT_EQ(chdir(olddir), 0); }

    e2e::TempDir dir;
    // getcwd returns null when the path does not fit into this buffer, and the assertion in SetUp
    // turns that into a failure.
    char olddir[4096];
};

// A written log line without the run's own fields at its end (seed, start
// time, wall seconds), which CreateLog does not write.
std::string NoRunFields(const std::string& text)
{
    // Also a check of the format: a field that does not match stays in the text and makes the
    // caller's comparison fail. The seed must be positive without a leading zero, so " Seed=17"
    // can match and " Seed=0" cannot; the wall time needs exactly two decimals. The regex is
    // static, so it is compiled once for the whole run.
    static const std::regex fields(" Seed=[1-9][0-9]* Start=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8} "
                                   "Wall=[0-9]+\\.[0-9]{2}\n");
    // The pattern takes in the line end, so the replacement puts it back. Several log lines in one
    // text are each stripped, which the append test relies on.
    return std::regex_replace(text, fields, "\n");
}

// One configuration section with the complete standard output and the result it must give.
struct ReadCase {
    // Becomes the last part of the gtest test name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    const char* config;
    // Compared as a whole, so an extra or missing message fails the case just as a wrong one does.
    const char* out;
    int result;
};

// The data file is read as soon as its keyword is met. That is why the "Reading data file" lines
// come before the complaint about a later word, and why they are absent when the section fails
// earlier. Words are separated by white space, so "{datafilename" is one word and no opening
// brace. A section that ends before its closing brace gives 0 without a message of its own. No
// test here creates toy.dat: the cases rely on ToyProblem accepting the name without a file.
const ReadCase kReadCases[] = {
    {"Minimal", "{ datafilename toy.dat }", "Reading data file toy.dat... \nfinished!\n", 1},
    {"NoBrace", "datafilename toy.dat }",
     "Config file section for SA_Solver does not begin with {!\n", 0},
    {"BraceGluedToWord", "{datafilename toy.dat }",
     "Config file section for SA_Solver does not begin with {!\n", 0},
    {"EndsInside", "{ datafilename toy.dat", "Reading data file toy.dat... \nfinished!\n", 0},
    {"ValueMissingAtEnd", "{ datafilename toy.dat outputfilename", "Reading data file toy.dat... \nfinished!\n", 0},
    // An unknown keyword, or a word outside a keyword's set, refuses the
    // section.
    {"Unrecognized", "{ datafilename toy.dat colour blue }",
     "Reading data file toy.dat... \nfinished!\n"
     "In SA_Solver::ReadConfig unrecognized keyword \"colour\"\n",
     0},
    {"CaseSensitive", "{ datafilename toy.dat startsolution Random }",
     "Reading data file toy.dat... \nfinished!\n"
     "In SA_Solver::ReadConfig unrecognized keyword \"startsolution\"\n",
     0},
    {"UnknownOverwrite", "{ datafilename toy.dat overwritesolution sometimes }",
     "Reading data file toy.dat... \nfinished!\n"
     "Unknown keyword sometimes for OverwriteSolution! Set to default \"better\"\n",
     0},
    {"UnknownWriteFunction", "{ datafilename toy.dat writefunction file }",
     "Reading data file toy.dat... \nfinished!\n"
     "Unknown keyword file for WriteFunktion! Set to default \"stream\"\n",
     0},
    // A value is read whatever it is: "}" is no integer.
    {"ValueIsBrace", "{ datafilename toy.dat verboselevel } }",
     "Reading data file toy.dat... \nfinished!\n"
     "In SA_Solver::ReadConfig: bad value } for verboselevel specified!\n", 0},
    {"ValueIsBraceForAName", "{ datafilename toy.dat outputfilename } }",
     "Reading data file toy.dat... \nfinished!\n", 1},
    {"ValueIsBraceThenEnd", "{ datafilename toy.dat outputfilename }",
     "Reading data file toy.dat... \nfinished!\n", 0},
    {"RandomSeedNotANumber", "{ datafilename toy.dat randomseed seven }",
     "Reading data file toy.dat... \nfinished!\n"
     "In SA_Solver::ReadConfig: bad value seven for randomseed specified!\n", 0},
    {"RandomSeedBeyondInt", "{ datafilename toy.dat randomseed 99999999999 }",
     "Reading data file toy.dat... \nfinished!\n"
     "In SA_Solver::ReadConfig: bad value 99999999999 for randomseed specified!\n", 0},
    {"RandomSeedZeroKeepsTheClock", "{ datafilename toy.dat randomseed 0 }",
     "Reading data file toy.dat... \nfinished!\n", 1},
    {"NoDataFile", "{ outputfilename run.log }",
     "In SA_Solver::ReadConfig: no datafilename specified!\n", 0},
    {"StarBeforeDataFile", "{ solutionfilename * datafilename toy.dat }",
     "In SA_Solver::ReadConfig: solutionfilename * needs a datafilename before it!\n", 0},
    {"BroadcastBestIgnored", "{ datafilename toy.dat broadcastbest 1 }",
     "Reading data file toy.dat... \nfinished!\n", 1},
};

// Joins the fresh directory of SolverTest with the table parameter; SetUp and TearDown run around
// each case.
class SolverReadTest : public SolverTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(SolverReadTest, MessagesAndResult)
{
    ToyProblem problem;
    ProbeSolver solver(problem);
    // The capture starts after construction, so the expected text covers the parsing alone.
    testing::internal::CaptureStdout();
    int result = solver.ReadBase(GetParam().config);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().out);
    EXPECT_EQ(result, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Sections, SolverReadTest, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             // Gives the cases readable names in place of the running index gtest
                             // would use.
                             return std::string(info.param.name);
                         });

TEST_F(SolverTest, DefaultsAfterConstruction)
{
    ToyProblem problem;
    ProbeSolver solver(problem);
    // Seven characters, as is the "Random " with its trailing blank that the keyword test expects.
    // Code that compares this string has to count that blank.
    EXPECT_STREQ(solver.InitialSolutionStr, "Initial");
    EXPECT_STREQ(solver.Algorithm, "SeqAlg");
    EXPECT_STREQ(solver.DataFileName, "");
    EXPECT_STREQ(solver.SolutionFileName, "");
    EXPECT_EQ(solver.WriteFct, STREAM);
    EXPECT_EQ(solver.OverwriteSolution, BETTER);
    EXPECT_EQ(solver.VerboseMode, 0);
    EXPECT_TRUE(solver.GetInitialSolution_fp == &SA_Problem::GetInitialSolution);
    // No solution exists until a run or a helper such as SetBest makes one, so callers must expect
    // null here.
    EXPECT_EQ(solver.GetCurrentSolution(), nullptr);
    EXPECT_EQ(solver.GetBestSolution(), nullptr);
}

TEST_F(SolverTest, KeywordsSetTheMembers)
{
    ToyProblem problem;
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    // The order matters: "*" builds the name from the data file already read. "data/inst12.dat"
    // gives "data/inst12.dat.solution", and the cost file adds ".cost" to that. The directory part
    // is kept, so the solution lands beside the data.
    ASSERT_EQ(solver.ReadBase("{ datafilename data/inst12.dat solutionfilename * outputfilename "
                              "qap.log overwritesolution always writefunction path verbose on "
                              "StartSolution Random }"),
              1);
    // Ends the capture and drops the text. It cannot be left out where another capture follows,
    // because gtest allows one capture of standard output at a time.
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(solver.DataFileName, "data/inst12.dat");
    EXPECT_STREQ(solver.SolutionFileName, "data/inst12.dat.solution");
    EXPECT_STREQ(solver.SolutionCostFileName, "data/inst12.dat.solution.cost");
    EXPECT_STREQ(solver.OutputFileName, "qap.log");
    EXPECT_EQ(solver.OverwriteSolution, ALWAYS);
    EXPECT_EQ(solver.WriteFct, PATH);
    EXPECT_EQ(solver.VerboseMode, 1);
    EXPECT_STREQ(solver.InitialSolutionStr, "Random ");
    EXPECT_TRUE(solver.GetInitialSolution_fp == &SA_Problem::GetRandomSolution);
}

TEST_F(SolverTest, LaterValuesOverrideAndOtherValuesKeepDefaults)
{
    ToyProblem problem;
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    // BETTER and STREAM are also the defaults, so naming never and path first shows that the later
    // word really sets the value back. The plain solution file name shows that ".cost" is added
    // without "*" too.
    ASSERT_EQ(solver.ReadBase("{ datafilename a.dat solutionfilename best.sol verbose on "
                              "verbose off StartSolution Initial overwritesolution never "
                              "overwritesolution better writefunction path writefunction stream }"),
              1);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(solver.SolutionFileName, "best.sol");
    EXPECT_STREQ(solver.SolutionCostFileName, "best.sol.cost");
    EXPECT_EQ(solver.VerboseMode, 1);  // "off" changes nothing
    EXPECT_STREQ(solver.InitialSolutionStr, "Initial");
    EXPECT_EQ(solver.OverwriteSolution, BETTER);
    EXPECT_EQ(solver.WriteFct, STREAM);
}

TEST_F(SolverTest, FailedDataFileStopsTheSectionAtOnce)
{
    // Stands in for a data file that cannot be read: a result of 0 is the failure signal
    // ReadConfig looks at.
    class FailingProblem : public ToyProblem {
    public:
        int ReadProblemData(const char*) override { return 0; }
    } problem;
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    // "colour" is an unknown keyword and would add its own message if parsing went on. Its absence
    // from the output shows that the section ends at the failed data file.
    EXPECT_EQ(solver.ReadBase("{ datafilename bad.dat colour }"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Reading data file bad.dat... \nError reading data file!\n");
}

TEST_F(SolverTest, TokenLimitIs255Characters)
{
    ToyProblem problem;
    ProbeSolver solver(problem);
    // The longest token allowed, here used as a value; it must arrive in OutputFileName uncut.
    const std::string ok(255, 'k');
    testing::internal::CaptureStdout();
    EXPECT_EQ(solver.ReadBase("{ datafilename toy.dat outputfilename " + ok + " }"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reading data file toy.dat... \nfinished!\n");
    EXPECT_EQ(std::string(solver.OutputFileName), ok);

    ProbeSolver solver2(problem);
    // One character over the limit, this time where a keyword is expected. The message quotes the
    // first 40 characters followed by "...", so a huge token does not flood the output.
    const std::string toolong(256, 'k');
    testing::internal::CaptureStdout();
    EXPECT_EQ(solver2.ReadBase("{ datafilename toy.dat " + toolong + " }"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Reading data file toy.dat... \nfinished!\n"
              "In SA_Solver::ReadConfig: token of 256 characters refused (at most 255 allowed): \"" +
                  std::string(40, 'k') + "...\"!\n");
}

TEST_F(SolverTest, LongestNamesFitWithTheirSuffixes)
{
    ToyProblem problem;
    ProbeSolver solver(problem);
    // The longest data file name allowed. With ".solution" (9) and ".cost" (5) the derived name
    // has 255 + 9 + 5 = 269 characters, so the storage for the cost file name must be larger than
    // the token limit.
    const std::string name(255, 'd');
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadBase("{ datafilename " + name + " solutionfilename * }"), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(solver.SolutionCostFileName), name + ".solution.cost");
}

TEST_F(SolverTest, LogLineFields)
{
    ToyProblem problem(ToyProblem::DESCENT);
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadBase("{ datafilename some/dir/inst12.dat }"), 1);
    testing::internal::GetCapturedStdout();
    // Four different values, so that a swapped pair would show in the Z field. Its order is file
    // reading, initial solution, annealing, postprocessing.
    solver.FileReadTime = 1;
    solver.InitialSolutionTime = 2;
    solver.SATime = 3;
    solver.PostprocTime = 4;
    solver.SetBest(612);
    // The scheduler's part of the line is taken from the scheduler itself, so this test pins its
    // place in the line and not its content.
    std::ostringstream sched;
    solver.Cooler->CreateLog(sched);

    std::ostringstream line;
    solver.CreateLog(line);
    // F holds the data file name without its directories: "some/dir/inst12.dat" is logged as
    // "inst12.dat". PostE is the cost of the best solution, which for the DESCENT toy is the 612
    // set above.
    EXPECT_EQ(line.str(), "Solv=Seq NPROC=1 F=inst12.dat Z=1/2/3/4 StartSol=Init " + sched.str() +
                              " PostE=612\n");

    // A second section on the same solver switches the start solution. The result is not checked,
    // since what counts is that the log then says "Rnd" where it said "Init".
    std::istringstream random("{ StartSolution Random }");
    testing::internal::CaptureStdout();
    solver.SA_Solver::ReadConfig(random);
    testing::internal::GetCapturedStdout();
    std::ostringstream line2;
    solver.CreateLog(line2);
    EXPECT_NE(line2.str().find(" StartSol=Rnd "), std::string::npos) << line2.str();
}

TEST_F(SolverTest, WriteLogAppendsOneLinePerRun)
{
    ToyProblem problem(ToyProblem::DESCENT);
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadBase("{ datafilename toy.dat outputfilename run.log }"), 1);
    testing::internal::GetCapturedStdout();
    solver.SetBest(3);
    // The expected line comes from CreateLog, so the test below is about where WriteLog sends it
    // and how often.
    std::ostringstream expect;
    solver.CreateLog(expect);

    testing::internal::CaptureStdout();
    // With true, the line goes to standard output behind "n: " and is appended to the log file.
    // The second call must leave the first line in place, hence two equal lines in run.log.
    solver.WriteLog(true);
    solver.WriteLog(true);
    EXPECT_EQ(NoRunFields(testing::internal::GetCapturedStdout()),
              "\nn: " + expect.str() + "\nn: " + expect.str());
    EXPECT_EQ(NoRunFields(dir.Read("run.log")), expect.str() + expect.str());

    testing::internal::CaptureStdout();
    // With false, the line goes to standard output alone, without the "n: " prefix. It is compared
    // without NoRunFields, so the seed and time fields must be absent here, and run.log must still
    // hold two lines.
    solver.WriteLog(false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expect.str());
    EXPECT_EQ(NoRunFields(dir.Read("run.log")), expect.str() + expect.str());
}

TEST_F(SolverTest, WriteLogFallsBackToStandardOutput)
{
    ToyProblem problem(ToyProblem::DESCENT);
    // Without an outputfilename the name in the message is empty, which explains the blank before
    // "!". The line then appears twice on standard output: once as the usual echo and once in
    // place of the file.
    ProbeSolver none(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(none.ReadBase("{ datafilename toy.dat }"), 1);
    testing::internal::GetCapturedStdout();
    none.SetBest(3);
    std::ostringstream line;
    none.CreateLog(line);
    testing::internal::CaptureStdout();
    none.WriteLog(true);
    EXPECT_EQ(NoRunFields(testing::internal::GetCapturedStdout()),
              "\nn: " + line.str() + "Cannot open logfile ! Logging to standard output:\n" +
                  line.str());
    // No log file was asked for: the run has not failed.
    EXPECT_EQ(none.GetRunStatus(), 0);

    // The directory nodir does not exist, so opening the log file fails. The same line can serve
    // as the expected text because data file, best cost and settings equal those of the first
    // solver.
    ProbeSolver bad(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(bad.ReadBase("{ datafilename toy.dat outputfilename nodir/run.log }"), 1);
    testing::internal::GetCapturedStdout();
    bad.SetBest(3);
    testing::internal::CaptureStdout();
    bad.WriteLog(true);
    EXPECT_EQ(NoRunFields(testing::internal::GetCapturedStdout()),
              "\nn: " + line.str() + "Cannot open logfile nodir/run.log! Logging to standard output:\n" +
                  line.str());
    // The log file asked for could not be written: the run fails.
    EXPECT_EQ(bad.GetRunStatus(), 1);
}

// Best cost 5; the stored cost file holds what the case says.
struct PolicyCase {
    // Used as the gtest test name, so the same rules hold as for ReadCase.
    const char* name;
    const char* policy;
    const char* stored;  // null: no cost file
    bool verbose;
    // Covers both files: solution and cost are replaced together or both keep their old content. A
    // case with false here must give a stored text, because the check reads it as the expected
    // content of the cost file.
    bool written;
    const char* messages;  // after the cost report
};

// The toy is minimised, so against the run's 5 a stored 3 is better, a stored 5 is equal and a
// stored 9 is worse. An equal cost does not count as an improvement and leaves the files alone.
// The empty text differs from null: the cost file then exists but yields no number, which brings
// the two messages that a missing file does not. Even "always" looks at the stored cost, as its
// unreadable case shows.
const PolicyCase kPolicyCases[] = {
    {"BetterNoFile", "better", nullptr, false, true, ""},
    {"BetterEqual", "better", "5 // old\n", false, false, ""},
    {"BetterWorseRun", "better", "3 // old\n", false, false, ""},
    {"BetterBetterRun", "better", "9 // old\n", false, true, ""},
    // A cost file that holds no number is no stored result: the run's
    // result is saved instead of lost.
    {"BetterUnreadable", "better", "garbage\n", false, true,
     "Read from best.sol.cost failed!\n"
     "Stored result in best.sol has no cost! Treated as no stored result.\n"},
    {"BetterEmpty", "better", "", false, true,
     "Read from best.sol.cost failed!\n"
     "Stored result in best.sol has no cost! Treated as no stored result.\n"},
    {"NeverNoFile", "never", nullptr, false, true, ""},
    {"NeverBetterRun", "never", "9 // old\n", false, false, ""},
    {"NeverUnreadable", "never", "garbage\n", false, true,
     "Read from best.sol.cost failed!\n"
     "Stored result in best.sol has no cost! Treated as no stored result.\n"},
    {"AlwaysWorseRun", "always", "3 // old\n", false, true, ""},
    {"AlwaysUnreadable", "always", "garbage\n", false, true,
     "Read from best.sol.cost failed!\n"
     "Stored result in best.sol has no cost! Treated as no stored result.\n"},
    {"VerboseBetter", "better", "9 // old\n", true, true,
     "Solution better than known found. Solution written into best.sol\n"},
    {"VerboseNotBetter", "better", "5 // old\n", true, false,
     "Best found solution is not better than known!\n"},
};

class PolicyTest : public SolverTest, public testing::WithParamInterface<PolicyCase> {};

TEST_P(PolicyTest, WritesOnlyWhenThePolicyAllows)
{
    const PolicyCase& c = GetParam();
    ToyProblem problem(ToyProblem::DESCENT);
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadBase(std::string("{ datafilename toy.dat solutionfilename best.sol "
                                          "overwritesolution ") +
                              c.policy + (c.verbose ? " verbose on }" : " }")),
              1);
    testing::internal::GetCapturedStdout();
    // Written after ReadBase and before WriteSolution, so the policy decision has to read the file
    // at the time of writing.
    if (c.stored != nullptr) dir.Write("best.sol.cost", c.stored);
    // The old solution file exists in every case, even without a cost file. The NoFile cases are
    // still written, so it is the cost file that decides whether a stored result exists.
    dir.Write("best.sol", "old solution");
    solver.SetBest(5);

    testing::internal::CaptureStdout();
    solver.WriteSolution();
    // Verbose mode prints the solution itself before its cost; otherwise one line with the cost is
    // enough. The report comes first, whatever the policy decides afterwards.
    const std::string report = c.verbose ? "Best solution found:\ntoy 5\n"
                                           "Value of best solutions cost function:\n5\n"
                                         : "Best found solution has the value of 5\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), report + c.messages);
    if (c.written) {
        // The number stands at the start of the file so that the next run can read it back; the
        // rest of the line is a note for people.
        EXPECT_EQ(dir.Read("best.sol.cost"), "5 // Cost of the Solution in best.sol\n");
        EXPECT_EQ(dir.Read("best.sol"), "toy 5");
    } else {
        EXPECT_EQ(dir.Read("best.sol.cost"), c.stored);
        EXPECT_EQ(dir.Read("best.sol"), "old solution");
    }
}

INSTANTIATE_TEST_SUITE_P(Policies, PolicyTest, testing::ValuesIn(kPolicyCases),
                         [](const testing::TestParamInfo<PolicyCase>& info) {
                             return std::string(info.param.name);
                         });

// A solution file is configured, yet without a best solution WriteSolution neither reports nor
// creates it.
TEST_F(SolverTest, NoBestSolutionNoOutput)
{
    ToyProblem problem(ToyProblem::DESCENT);
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadBase("{ datafilename toy.dat solutionfilename best.sol }"), 1);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    solver.WriteSolution();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(dir.Exists("best.sol"));
}

TEST_F(SolverTest, NoSolutionFileOnlyReports)
{
    ToyProblem problem(ToyProblem::DESCENT);
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadBase("{ datafilename toy.dat }"), 1);
    testing::internal::GetCapturedStdout();
    // With no solutionfilename the cost is still reported, and the output shows no complaint about
    // a missing file.
    solver.SetBest(4);
    testing::internal::CaptureStdout();
    solver.WriteSolution();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Best found solution has the value of 4\n");
}

TEST_F(SolverTest, UncreatableFilesAreReported)
{
    ToyProblem problem(ToyProblem::DESCENT);
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    // The missing directory makes the file impossible to create, and the cost report must still
    // appear before the error.
    ASSERT_EQ(solver.ReadBase("{ datafilename toy.dat solutionfilename nodir/best.sol }"), 1);
    testing::internal::GetCapturedStdout();
    solver.SetBest(4);
    testing::internal::CaptureStdout();
    solver.WriteSolution();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Best found solution has the value of 4\n"
              "Cannot open file nodir/best.sol! Solution not written!\n");
    // Nothing was saved: the run fails.
    EXPECT_EQ(solver.GetRunStatus(), 1);
}

TEST_F(SolverTest, PathModeLetsTheProblemWrite)
{
    ToyProblem problem(ToyProblem::DESCENT);
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadBase("{ datafilename toy.dat solutionfilename best.sol writefunction "
                              "path verbose on }"),
              1);
    testing::internal::GetCapturedStdout();
    solver.SetBest(4);
    testing::internal::CaptureStdout();
    solver.WriteSolution();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Best solution found:\ntoy 4\nValue of best solutions cost function:\n4\n"
              "Solution written into best.sol\n");
    // Counts the calls of the problem's own writer, to show that "path" hands the file over to it
    // once and does not stream the solution.
    EXPECT_EQ(problem.path_writes, 1);
    // The problem writes a file beside the solution file, which then takes
    // its place together with the cost file.
    EXPECT_EQ(problem.last_path.compare(0, 12, "best.sol.tmp"), 0) << problem.last_path;
    // "best.sol.tmp" has 12 characters and six more follow, which gives 18. The test checks just
    // the length of that ending, so its characters are free to differ from run to run.
    EXPECT_EQ(problem.last_path.size(), 18u);
    EXPECT_EQ(problem.written_x, 4);
    EXPECT_EQ(dir.Read("best.sol"), "");  // the toy writes nothing itself
    EXPECT_EQ(dir.Read("best.sol.cost"), "4 // Cost of the Solution in best.sol\n");

    // Now the problem's writer reports a failure. The cost 3 beats the 4 stored by the first
    // write, so the policy "better" allows the attempt and the failure message is reached.
    problem.path_result = false;
    solver.SetBest(3);
    testing::internal::CaptureStdout();
    solver.WriteSolution();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Best solution found:\ntoy 3\nValue of best solutions cost function:\n3\n"
              "Solution better than known found. Write solution into best.sol failed!\n");
}

TEST_F(SolverTest, StoredCostReadsBackExactly)
{
    // Six significant digits would store 2.10525e+07 and let an equal or
    // slightly worse run replace the files later.
    ToyProblem problem(ToyProblem::DESCENT);
    ProbeSolver solver(problem);
    // One capture spans reading and the three writes; its text is dropped, since this test looks
    // at the files.
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadBase("{ datafilename toy.dat solutionfilename best.sol }"), 1);
    solver.SetBest(21052466);
    solver.WriteSolution();
    EXPECT_EQ(dir.Read("best.sol.cost"), "21052466 // Cost of the Solution in best.sol\n");
    // Worse than the stored 21052466 by 14, so the files must stay. Rounded to six digits the
    // stored cost would read as 21052500, and 21052480 would wrongly pass as better.
    solver.SetBest(21052480);
    solver.WriteSolution();
    solver.SetBest(21052466);
    solver.WriteSolution();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir.Read("best.sol"), "toy 21052466");
}

TEST_F(SolverTest, MaximisingComparesTheOtherWay)
{
    ToyProblem problem(ToyProblem::DESCENT);
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadBase("{ datafilename toy.dat solutionfilename best.sol }"), 1);
    testing::internal::GetCapturedStdout();
    // The direction of optimisation lives outside the solver and would carry over into later
    // tests, so it is saved here and restored below. The checks in between are EXPECT and not
    // ASSERT, so a failed one does not leave the test before the restore.
    const int saved = OptType;
    OptType = Opt::MAX;
    dir.Write("best.sol", "toy 9");
    dir.Write("best.sol.cost", "9 // old\n");
    // When maximising, 5 is worse than the stored 9 and the file must stay, though minimising
    // would replace it. The 12 further down is better and is written.
    solver.SetBest(5);
    testing::internal::CaptureStdout();
    solver.WriteSolution();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir.Read("best.sol.cost"), "9 // old\n");
    solver.SetBest(12);
    testing::internal::CaptureStdout();
    solver.WriteSolution();
    testing::internal::GetCapturedStdout();
    OptType = saved;
    EXPECT_EQ(dir.Read("best.sol.cost"), "12 // Cost of the Solution in best.sol\n");
}

TEST_F(SolverTest, HillClimberOnAPlateauCountsLocalNFailures)
{
    ToyProblem problem(ToyProblem::FLAT);
    // The climber stops once the number of failures reaches this value, so a fraction counts as
    // one more try: 10 failures are below 10.2, the 11th is not. That gives the 11 dots and the 11
    // neighbours expected below.
    problem.localn = 10.2f;
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadBase("{ datafilename toy.dat }"), 1);
    testing::internal::GetCapturedStdout();
    solver.SetBest(5);
    solver.State = problem.CreateSolution();
    // Differs from the best value 5, so the final check can tell which of the two solutions the
    // climb started from. The FLAT toy's cost is 7 whatever x is, hence the 7 in the report.
    ToyProblem::Set(*solver.State, 40);

    testing::internal::CaptureStdout();
    solver.HillClimber();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "HillClimber SeqAlg should be started!\nHill Climber started!\nCounting failures:\n" +
                  std::string(11, '.') + "Best found solution has the value of 7\n");
    EXPECT_EQ(problem.neighbors, 11);
    // Started from the best solution, and every move was undone.
    EXPECT_EQ(static_cast<ToySolution*>(solver.GetBestSolution())->x, 5);
}

TEST_F(SolverTest, HillClimberTakesEveryImprovement)
{
    ToyProblem problem(ToyProblem::DESCENT);
    // From 3 the climb makes three improving moves, 3 to 2 to 1 to 0. At 0 no neighbour is better,
    // so two failures follow, shown as the two dots, and the climb ends.
    problem.localn = 2.0f;
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadBase("{ datafilename toy.dat solutionfilename best.sol }"), 1);
    testing::internal::GetCapturedStdout();
    solver.SetBest(3);
    solver.State = problem.CreateSolution();
    ToyProblem::Set(*solver.State, 3);

    testing::internal::CaptureStdout();
    solver.HillClimber();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "HillClimber SeqAlg should be started!\nHill Climber started!\nCounting failures:\n"
              "Solution improved!\nSolution improved!\nSolution improved!\n"
              "..Best found solution has the value of 0\n");
    EXPECT_EQ(static_cast<ToySolution*>(solver.GetBestSolution())->x, 0);
    // HillClimber writes the solution file itself at its end; the test makes no call of
    // WriteSolution.
    EXPECT_EQ(dir.Read("best.sol"), "toy 0");
    // The neighbourhood temperature is the scheduler's relative temperature.
    EXPECT_EQ(problem.last_rel_temp, solver.Cooler->GetRelativeT());
}

TEST_F(SolverTest, HillClimberWithoutStatesStartsFromTheInitialSolution)
{
    ToyProblem problem(ToyProblem::DESCENT);
    problem.localn = 1.0f;
    // Neither a best nor a current solution is set, so the climb must fetch its start from the
    // problem, which gives 2. Two improvements lead to 0, and the limit of 1 allows a single
    // failure after them.
    problem.start = 2;
    ProbeSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.ReadBase("{ datafilename toy.dat }"), 1);
    // Runs inside the same capture as ReadBase, so the text also holds the data file messages.
    // That is why the check searches for a part of it.
    solver.HillClimber();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Solution improved!\nSolution improved!\n.Best found solution has the value of 0\n"),
              std::string::npos)
        << out;
    // An assertion that stops the test, because the next line follows the pointer.
    ASSERT_NE(solver.GetBestSolution(), nullptr);
    EXPECT_EQ(static_cast<ToySolution*>(solver.GetBestSolution())->x, 0);
}

}  // namespace
