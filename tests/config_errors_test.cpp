// The configuration file as the program meets it: every failure of the
// top-level reader and of the solver sections, and the mistakes that are
// only reported. Each case runs the real program on its own file.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "e2e.h"

namespace {

// The start-up text that every run in these tests prints before it looks at its configuration. It
// fixes how the program has to be started: as ./SA_QAP with exactly two arguments, -cfg and
// test.cfg, which gives argc 3. A test that passed another file name or one more argument would
// fail on this text before its own message was compared. Like the other strings here it is matched
// byte for byte, spelling and trailing blanks included.
const std::string kPrefix =
    "Starting example program\n"
    "argc 3\n"
    "argv[0] ./SA_QAP\n"
    "argv[1] -cfg\n"
    "argv[2] test.cfg\n"
    "The -cfg option can lead to trouble due to error in the mpirun-script!\n"
    "Check if configfilename is the same at all processors:\n"
    "ConfigFileName : test.cfg\n";

// Printed while the datafilename keyword is being handled, not after the section has closed. Its
// place in an expected output therefore tells how far the reader got: EndsInsideSolverBase has it
// although its section never ends, while UnknownSchedulerBeforeData lacks it because the scheduler
// is refused before any data file is named.
const std::string kRead =
    "Reading data file qap20.dat... \n"
    "Reading datafile qap20.dat\n"
    "Matrix size: 20\n"
    "finished!\n";

// The self-test is quick and prints the same text on every run.
const std::string kSelfTest =
    "RunAnnealing TestProblem should be started!\n"
    "randomseed 5\n"
    "Testing estimation of the neighbourhood size: 190\n"
    "Initial solution: of value 2660\n"
    "Testing Problem::CreateSolution, GetInitialSolution: done\n"
    "Testing Solution::Copy, Problem::GetNeigbor, Reset and Update! \n"
    "\tSingle GetNeighbor : done\n"
    "\tUpdateSolution : done\n"
    "OK\n";

// A complete, balanced inner section, to be placed inside the braces of SA_SeqSolver. The seed
// must stay 5, since kSelfTest expects the line "randomseed 5". The blanks around the braces count
// too: the BraceGluedToWord case shows that "{foo" is not taken as an opening brace.
const std::string kBase = "SA_Solver { datafilename qap20.dat randomseed 5 }";
// 300 characters, 45 above the limit of 255; the LongestTokenAccepted case covers the limit
// itself. The parentheses are needed, because braces would select the constructor that takes a
// list of characters.
const std::string kLong(300, 'x');
// The message of an over-long token names the reader that met it.
std::string LongMessage(const std::string& reader)
{
    // The 300 and the 40 are tied to kLong: the message gives the full length of the token but
    // echoes just its first 40 characters. Changing the length of kLong means changing the number
    // here as well.
    return "In " + reader + ": token of 300 characters refused (at most 255 allowed): \"" +
           std::string(40, 'x') + "...\"!\n";
}

// A self-test run with a scheduler section of the given class and content.
std::string Sched(const std::string& scheduler, const std::string& body)
{
    // The first closing brace ends the scheduler section, the second SA_SeqSolver and the third
    // the top level; kBase brings its own pair. Because kBase comes first, the data file has been
    // read before the scheduler is parsed, so these cases expect kRead in front of their message.
    // The algorithm comes last: a refused body never gets that far, and an accepted one goes on to
    // print kSelfTest.
    return "{ SA_Solver SA_SeqSolver { " + kBase + " SA_Scheduler " + scheduler + " { " + body +
           " } algorithm TestProblem } }\n";
}

// The messages of a value refused by a schedule's own section, and by the
// "SA_Scheduler" section nested in it.
std::string EasyRefused(const std::string& what)
{
    // The argument holds value and keyword together, as in "1.5 for coolingratio". The value is
    // written the way the program reports it, which may differ from the file: 1e39 lies beyond the
    // largest float, about 3.4e38, and is reported as inf. Three lines result, from the inside
    // out: the reader that refuses, then the failure of the scheduler, then that of the solver.
    return "In SA_SeqEasyScheduler::ReadConfig: bad value " + what +
           " specified!\nReadConfing for Scheduler failed!\nReadConfing for Solver failed!\n";
}
std::string AartsRefused(const std::string& what)
{
    // Same nesting depth as EasyRefused, so the same two lines follow; just the name of the
    // refusing reader differs.
    return "In SA_SeqAartsScheduler::ReadConfig: bad value " + what +
           " specified!\nReadConfing for Scheduler failed!\nReadConfing for Solver failed!\n";
}
std::string BaseRefused(const std::string& what)
{
    // One level deeper than the two above, hence the scheduler line twice: once for the nested
    // section and once for the schedule around it. Neither line names the schedule's class, so the
    // same text serves cases with SA_SeqEasyScheduler and with SA_SeqAartsScheduler.
    return "In SA_Scheduler::ReadConfig: bad value " + what +
           " specified!\nReadConfing for Scheduler failed!\nReadConfing for Scheduler "
           "failed!\nReadConfing for Solver failed!\n";
}

// One run of the program: the file it gets and what it must answer. The rows of kCases fill the
// fields by position, so a new field belongs at the end or every row has to change.
struct ConfigCase {
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores. A plain pointer is enough because the rows give string
    // literals, which live as long as the program.
    const char* name;
    // Written to test.cfg as it stands. It has to own its text, since many rows build it from
    // temporaries by concatenation, and a pointer into those would dangle.
    std::string config;
    // Standard output only. Error output has no field here and is merely shown when a check fails.
    std::string out;  // after the start-up lines
    // Zero is expected for a file of nothing but braces and for runs that complete the self-test.
    // An algorithm name that is unknown gives 1 as well, although it is noticed only after the
    // whole file has been read.
    int status;       // exit status: 1 when the configuration cannot be used
};

// The table is built at program start from the strings above, which must therefore stay defined
// before it. Expected messages run from the innermost section outwards, after kRead if the data
// file was reached. In NameConsumesClosingBrace three sections are open and three braces follow:
// the first becomes the output file name, the next two close SA_Solver and SA_SeqSolver, and none
// is left for the top level. Several rows sit at a limit: coolingratio 1 passes and 1.5 fails, and
// frozenlimit 2147483648 is one more than a 32-bit int can hold.
const ConfigCase kCases[] = {
    // Top level.
    {"EmptyFile", "", "Config file does not begin with {!\n", 1},
    {"MissingOpeningBrace", "SA_Solver SA_SeqSolver { " + kBase + " }\n",
     "Config file does not begin with {!\n", 1},
    {"BraceGluedToWord", "{foo }\n", "Config file does not begin with {!\n", 1},
    {"OnlyBraces", "{\n}\n", "", 0},
    {"UnknownSolver", "{ SA_Solver SA_Foo { } }\n", "Unkonwn Solver SA_Foo!\n", 1},
    {"TopLevelEndsAfterSolverKeyword", "{ SA_Solver",
     "In SA_Initializer::ReadConfigFile: Config file does not end with }!\n", 1},
    {"TopLevelNotClosed", "{ SA_Solver SA_SeqSolver { " + kBase + " algorithm TestProblem }\n",
     kRead + "In SA_Initializer::ReadConfigFile: Config file does not end with }!\n", 1},
    {"OverLongTokenAtTopLevel", "{ " + kLong + " }\n",
     LongMessage("SA_Initializer::ReadConfigFile") +
         "In SA_Initializer::ReadConfigFile: Config file does not end with }!\n", 1},
    // A value swallows the "}" of its section: "}" is no number, so the
    // section is refused; a name takes it, and every section then ends one
    // level too late and the file ends inside the top level.
    {"ValueConsumesClosingBrace",
     "{\n  SA_Solver SA_SeqSolver\n  {\n    SA_Solver\n    {\n      datafilename qap20.dat\n"
     "      verboselevel\n    }\n  }\n}\n",
     kRead +
         "In SA_Solver::ReadConfig: bad value } for verboselevel specified!\n"
         "ReadConfing for SA_Solver failed!\nReadConfing for Solver failed!\n", 1},
    {"NameConsumesClosingBrace",
     "{\n  SA_Solver SA_SeqSolver\n  {\n    SA_Solver\n    {\n      datafilename qap20.dat\n"
     "      outputfilename\n    }\n  }\n}\n",
     kRead + "In SA_Initializer::ReadConfigFile: Config file does not end with }!\n", 1},
    // The file ends inside the innermost section: that reader fails
    // silently, every enclosing one with its message.
    {"EndsInsideSchedulerBase",
     "{ SA_Solver SA_SeqSolver { " + kBase +
         " SA_Scheduler SA_SeqEasyScheduler { SA_Scheduler { OptType MIN",
     kRead +
         "ReadConfing for Scheduler failed!\n"
         "ReadConfing for Scheduler failed!\n"
         "ReadConfing for Solver failed!\n", 1},
    {"EndsInsideSolverBase", "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat",
     kRead + "ReadConfing for SA_Solver failed!\nReadConfing for Solver failed!\n", 1},
    {"EndsInsideSolverSection", "{ SA_Solver SA_SeqSolver { " + kBase,
     kRead + "ReadConfing for Solver failed!\n", 1},
    // Sections that do not begin with "{".
    {"SolverSectionWithoutBrace", "{ SA_Solver SA_SeqSolver SA_Solver { } }\n",
     "Config file section for SA_SeqSolver does not begin with {!\n"
     "ReadConfing for Solver failed!\n", 1},
    {"BaseSectionWithoutBrace", "{ SA_Solver SA_SeqSolver { SA_Solver datafilename qap20.dat } }\n",
     "Config file section for SA_Solver does not begin with {!\n"
     "ReadConfing for SA_Solver failed!\n"
     "ReadConfing for Solver failed!\n", 1},
    {"EasySchedulerSectionWithoutBrace",
     "{ SA_Solver SA_SeqSolver { " + kBase + " SA_Scheduler SA_SeqEasyScheduler coolingratio } }\n",
     kRead +
         "In SA_SeqEasyScheduler::ReadConfig: config file section does not begin with {!\n"
         "ReadConfing for Scheduler failed!\n"
         "ReadConfing for Solver failed!\n", 1},
    {"AartsSchedulerSectionWithoutBrace",
     "{ SA_Solver SA_SeqSolver { " + kBase + " SA_Scheduler SA_SeqAartsScheduler x } }\n",
     kRead +
         "In SA_SeqAartsScheduler::ReadConfig: config file section does not begin with {!\n"
         "ReadConfing for Scheduler failed!\n"
         "ReadConfing for Solver failed!\n", 1},
    {"SchedulerBaseWithoutBrace",
     "{ SA_Solver SA_SeqSolver { " + kBase +
         " SA_Scheduler SA_SeqEasyScheduler { SA_Scheduler OptType MIN } } }\n",
     kRead +
         "Config file section for SA_Scheduler does not begin with {!\n"
         "ReadConfing for Scheduler failed!\n"
         "ReadConfing for Scheduler failed!\n"
         "ReadConfing for Solver failed!\n", 1},
    // Scheduler classes of the parallel solvers are refused.
    {"ParallelSchedulerRefused",
     "{ SA_Solver SA_SeqSolver { " + kBase + " SA_Scheduler SA_EasyScheduler { } } }\n",
     kRead + "Unknown Scheduler SA_EasyScheduler!\nReadConfing for Solver failed!\n", 1},
    {"UnknownSchedulerBeforeData", "{ SA_Solver SA_SeqSolver { SA_Scheduler SA_Cool { } } }\n",
     "Unknown Scheduler SA_Cool!\nReadConfing for Solver failed!\n", 1},
    // Over-long tokens fail the section that holds them.
    {"OverLongKeyword", "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat " + kLong +
                            " } } }\n",
     kRead + LongMessage("SA_Solver::ReadConfig") +
         "ReadConfing for SA_Solver failed!\nReadConfing for Solver failed!\n", 1},
    {"OverLongValue", "{ SA_Solver SA_SeqSolver { " + kBase + " algorithm " + kLong + " } }\n",
     kRead + LongMessage("SA_SeqSolver::ReadConfig") + "ReadConfing for Solver failed!\n", 1},
    // Configurations without data.
    {"BaseSectionWithoutDataFile", "{ SA_Solver SA_SeqSolver { SA_Solver { outputfilename qap.log } } }\n",
     "In SA_Solver::ReadConfig: no datafilename specified!\n"
     "ReadConfing for SA_Solver failed!\n"
     "ReadConfing for Solver failed!\n", 1},
    {"EmptyBaseSection", "{ SA_Solver SA_SeqSolver { SA_Solver { } } }\n",
     "In SA_Solver::ReadConfig: no datafilename specified!\n"
     "ReadConfing for SA_Solver failed!\n"
     "ReadConfing for Solver failed!\n", 1},
    {"NoBaseSection", "{ SA_Solver SA_SeqSolver { algorithm SeqAlg } }\n",
     "In SA_SeqSolver::ReadConfig: no datafilename specified!\nReadConfing for Solver failed!\n", 1},
    {"EmptySolverSection", "{ SA_Solver SA_SeqSolver { } }\n",
     "In SA_SeqSolver::ReadConfig: no datafilename specified!\nReadConfing for Solver failed!\n", 1},
    {"StarBeforeDataFile",
     "{ SA_Solver SA_SeqSolver { SA_Solver { solutionfilename * datafilename qap20.dat } } }\n",
     "In SA_Solver::ReadConfig: solutionfilename * needs a datafilename before it!\n"
     "ReadConfing for SA_Solver failed!\n"
     "ReadConfing for Solver failed!\n", 1},
    // Values that would make a run hang or go wrong are refused, and so is
    // text where a number belongs.
    {"CoolingRatioAboveOne", Sched("SA_SeqEasyScheduler", "coolingratio 1.5"),
     kRead + EasyRefused("1.5 for coolingratio"), 1},
    {"CoolingRatioZero", Sched("SA_SeqEasyScheduler", "coolingratio 0"),
     kRead + EasyRefused("0 for coolingratio"), 1},
    {"CoolingRatioNegative", Sched("SA_SeqEasyScheduler", "coolingratio -0.5"),
     kRead + EasyRefused("-0.5 for coolingratio"), 1},
    {"CoolingRatioNotANumber", Sched("SA_SeqEasyScheduler", "coolingratio abc"),
     kRead + EasyRefused("abc for coolingratio"), 1},
    {"CoolingRatioNaN", Sched("SA_SeqEasyScheduler", "coolingratio nan"),
     kRead + EasyRefused("nan for coolingratio"), 1},
    {"SubchainFactorInfinite", Sched("SA_SeqEasyScheduler", "subchainfactor inf"),
     kRead + EasyRefused("inf for subchainfactor"), 1},
    {"SubchainFactorBeyondFloat", Sched("SA_SeqEasyScheduler", "subchainfactor 1e39"),
     kRead + EasyRefused("inf for subchainfactor"), 1},
    {"MinAccRatioInfinite", Sched("SA_SeqEasyScheduler", "minaccratio -inf"),
     kRead + EasyRefused("-inf for minaccratio"), 1},
    {"NegativeSubchainLength", Sched("SA_SeqEasyScheduler", "subchainlength -1"),
     kRead + EasyRefused("-1 for subchainlength"), 1},
    {"ThresholdNaN", Sched("SA_SeqEasyScheduler", "SA_Scheduler { thresholdvalue nan }"),
     kRead + BaseRefused("nan for thresholdvalue"), 1},
    {"InitialTemperatureInfinite",
     Sched("SA_SeqEasyScheduler", "SA_Scheduler { initialtemperature inf }"),
     kRead + BaseRefused("inf for initialtemperature"), 1},
    {"InitAccRatioNaN", Sched("SA_SeqAartsScheduler", "SA_Scheduler { initaccratio nan }"),
     kRead + BaseRefused("nan for initaccratio"), 1},
    {"AartsDeltaBelowMinusOne", Sched("SA_SeqAartsScheduler", "delta -2"),
     kRead + AartsRefused("-2 for delta"), 1},
    {"AartsDeltaNegative", Sched("SA_SeqAartsScheduler", "delta -0.5"),
     kRead + AartsRefused("-0.5 for delta"), 1},
    {"AartsEpsilonNegative", Sched("SA_SeqAartsScheduler", "epsilon -1"),
     kRead + AartsRefused("-1 for epsilon"), 1},
    {"AartsOmegaInfinite", Sched("SA_SeqAartsScheduler", "omega inf"),
     kRead + AartsRefused("inf for omega"), 1},
    {"AartsSubchainFactorNaN", Sched("SA_SeqAartsScheduler", "subchainfactor nan"),
     kRead + AartsRefused("nan for subchainfactor"), 1},
    {"RandomSeedOutOfRange",
     "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat randomseed 2147483647 } } }\n",
     kRead +
         "In SA_Solver::ReadConfig: bad value 2147483647 for randomseed specified!\n"
         "ReadConfing for SA_Solver failed!\n"
         "ReadConfing for Solver failed!\n",
     1},
    // The limits themselves are allowed.
    {"CoolingRatioOne", Sched("SA_SeqEasyScheduler", "coolingratio 1"), kRead + kSelfTest, 0},
    {"AartsDeltaMinusOne", Sched("SA_SeqAartsScheduler", "delta -1 epsilon 0"),
     kRead + kSelfTest, 0},
    // A configuration that does not mean what it says: a keyword no reader
    // of its section knows (a typo), a value that is no number of the
    // keyword's type or lies beyond that type, a word outside its set.
    {"StrayTopLevelKeyword",
     "{\n  foo\n  SA_Solver SA_SeqSolver { " + kBase + " algorithm TestProblem }\n}\n",
     "In SA_Initializer::ReadConfigFile: unrecognized keyword \"foo\"\n", 1},
    {"StrayWordsAfterSolver",
     "{ SA_Solver SA_SeqSolver { " + kBase + " algorithm TestProblem } bar }\n",
     kRead + "In SA_Initializer::ReadConfigFile: unrecognized keyword \"bar\"\n", 1},
    {"MisspelledKeywordWithValue",
     "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat verbosity on randomseed 5 } "
     "algorithm TestProblem } }\n",
     kRead +
         "In SA_Solver::ReadConfig unrecognized keyword \"verbosity\"\n"
         "ReadConfing for SA_Solver failed!\nReadConfing for Solver failed!\n", 1},
    {"UnknownSolverKeyword",
     "{ SA_Solver SA_SeqSolver { " + kBase + " colour red algorithm TestProblem } }\n",
     kRead + "In SeqEasySolver::ReadConfig unrecognized keyword \"colour\"\n"
             "ReadConfing for Solver failed!\n", 1},
    {"MisspelledCoolingRatio", Sched("SA_SeqEasyScheduler", "coolingrate 0.8"),
     kRead + "In SA_SeqEasyScheduler::ReadConfig: unrecognized keyword \"coolingrate\"\n"
             "ReadConfing for Scheduler failed!\nReadConfing for Solver failed!\n", 1},
    {"MisspelledAartsKeyword", Sched("SA_SeqAartsScheduler", "detla 0.5"),
     kRead + "In SA_SeqAartsScheduler::ReadConfig: unrecognized keyword \"detla\"\n"
             "ReadConfing for Scheduler failed!\nReadConfing for Solver failed!\n", 1},
    {"MisspelledSchedulerBaseKeyword", Sched("SA_SeqEasyScheduler", "SA_Scheduler { timelimt 5 }"),
     kRead + "In SA_Scheduler::ReadConfig unrecognized keyword \"timelimt\"\n"
             "ReadConfing for Scheduler failed!\nReadConfing for Scheduler failed!\n"
             "ReadConfing for Solver failed!\n", 1},
    {"OptTypeOutsideItsSet", Sched("SA_SeqEasyScheduler", "SA_Scheduler { OptType max }"),
     kRead + "In SA_Scheduler::ReadConfig unrecognized keyword \"max\" for OptType; let default MIN\n"
             "ReadConfing for Scheduler failed!\nReadConfing for Scheduler failed!\n"
             "ReadConfing for Solver failed!\n", 1},
    {"TimeLimitNotANumber", Sched("SA_SeqEasyScheduler", "SA_Scheduler { timelimit abc }"),
     kRead + BaseRefused("abc for timelimit"), 1},
    {"ThresholdOutsideItsRange", Sched("SA_SeqEasyScheduler", "SA_Scheduler { thresholdvalue 2 }"),
     kRead + BaseRefused("2 for thresholdvalue"), 1},
    {"SubchainLengthBeyondInt", Sched("SA_SeqEasyScheduler", "subchainlength 99999999999"),
     kRead + EasyRefused("99999999999 for subchainlength"), 1},
    {"FrozenLimitNotANumber", Sched("SA_SeqEasyScheduler", "frozenlimit five"),
     kRead + EasyRefused("five for frozenlimit"), 1},
    {"FrozenLimitBeyondInt", Sched("SA_SeqEasyScheduler", "frozenlimit 2147483648"),
     kRead + EasyRefused("2147483648 for frozenlimit"), 1},
    {"StartSolutionOutsideItsSet",
     "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat StartSolution file "
     "startsolutionfile best.sol } algorithm TestProblem } }\n",
     kRead +
         "Unknown keyword file for StartSolution! Use one of Initial, Random, File, Resume.\n"
         "ReadConfing for SA_Solver failed!\nReadConfing for Solver failed!\n", 1},
    {"VerboseOutsideItsSet",
     "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat verbose yes } "
     "algorithm TestProblem } }\n",
     kRead +
         "Unknown keyword yes for verbose! Use one of on, off.\n"
         "ReadConfing for SA_Solver failed!\nReadConfing for Solver failed!\n", 1},
    // Every word of the sets is taken.
    {"StartAndVerboseWords",
     "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat StartSolution Random "
     "StartSolution Initial verbose off randomseed 5 } algorithm TestProblem } }\n",
     kRead + kSelfTest, 0},
    {"RandomSeedNotANumber",
     "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat randomseed seven } } }\n",
     kRead +
         "In SA_Solver::ReadConfig: bad value seven for randomseed specified!\n"
         "ReadConfing for SA_Solver failed!\nReadConfing for Solver failed!\n", 1},
    {"UnknownOverwrite",
     "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat overwritesolution sometimes "
     "randomseed 5 } algorithm TestProblem } }\n",
     kRead +
         "Unknown keyword sometimes for OverwriteSolution! Set to default \"better\"\n"
         "ReadConfing for SA_Solver failed!\nReadConfing for Solver failed!\n", 1},
    {"UnknownWriteFunction",
     "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat writefunction file "
     "randomseed 5 } algorithm TestProblem } }\n",
     kRead +
         "Unknown keyword file for WriteFunktion! Set to default \"stream\"\n"
         "ReadConfing for SA_Solver failed!\nReadConfing for Solver failed!\n", 1},
    // Comments run from "#" to the end of the line.
    {"Comments",
     "# a run of the self-test\n{ SA_Solver SA_SeqSolver { # the solver\n " + kBase +
         " algorithm TestProblem#the self-test\n } }   # end\n",
     kRead + kSelfTest, 0},
    {"UnknownAlgorithm", "{ SA_Solver SA_SeqSolver { " + kBase + " algorithm Quick } }\n",
     kRead + "RunAnnealing Quick should be started!\nUnknown algorithm Quick specified!\n", 1},
    {"LongestTokenAccepted",
     "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat randomseed 5 broadcastbest " +
         std::string(255, 'y') + " } algorithm TestProblem } }\n",
     kRead + kSelfTest, 0},
};

// Holds no state; it only ties the row type to the test, which reads its row through GetParam.
class ConfigErrorTest : public testing::TestWithParam<ConfigCase> {};

// Runs the program once on the row's file and compares exit status, complete standard output and
// the files left behind.
TEST_P(ConfigErrorTest, Output)
{
    // A new directory for each row, so that the two checks for absent files at the end cannot be
    // upset by an earlier run.
    e2e::TempDir dir;
    // The configurations name the data file without a path, so it has to lie beside them. It is
    // copied for every row, including those that fail before reading it; a missing kRead then
    // really means that the reader did not get there.
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    // The name must agree with the argument below and with the last line of kPrefix.
    dir.Write("test.cfg", GetParam().config);
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
    // Ends the test here if the program did not exit by itself, since the status and the output
    // would then say nothing about the configuration.
    ASSERT_TRUE(r.exited) << r.err;
    // A failure here does not stop the test, so a wrong status and a wrong output are reported
    // together, with the error output as a hint.
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    // Equality, not a search: an extra message, a missing one or a changed order fails the row.
    EXPECT_EQ(r.out, kPrefix + GetParam().out);
    // Holds for refused files and self-test runs alike. BaseSectionWithoutDataFile even names
    // qap.log as its output file, and still no such file may appear.
    EXPECT_FALSE(dir.Exists("qap.log"));
    // The self-test must not leave a solution file either, although it creates and updates
    // solutions.
    EXPECT_FALSE(dir.Exists("qap20.dat.solution"));
}

// Without this line the test above would have no rows to run. Each row becomes a test of its own,
// such as Files/ConfigErrorTest.Output/EmptyFile, and can be selected by that name.
INSTANTIATE_TEST_SUITE_P(Files, ConfigErrorTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ConfigCase>& info) {
                             // Names the tests after their rows instead of numbering them, so
                             // inserting a row does not rename those behind it.
                             return std::string(info.param.name);
                         });

// Kept out of the table because the table's test writes test.cfg for every row, and here it must
// not exist.
TEST(ConfigFileTest, MissingFile)
{
    e2e::TempDir dir;
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    // The start-up lines already contain the file name, so they are printed before the failed
    // attempt to open it.
    EXPECT_EQ(r.out, kPrefix + "Cannot open config file test.cfg\n");
}

// A data file that is missing or cannot be read: its name and the reason,
// then the reader's own message, and the program ends.
TEST(ConfigFileTest, UnreadableDataFileEndsTheProgram)
{
    // Two different failures: a name that does not exist, and one that exists but cannot be read
    // as a file. The reasons are the system's own texts for these errors, so they depend on the C
    // library's wording.
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"none.dat", "No such file or directory"}, {"adir", "Is a directory"}};
    for (const auto& c : cases) {
        // Created inside the loop: with a shared directory, the mkdir below would fail in the
        // second round because adir would already be there.
        e2e::TempDir dir;
        // Made in both rounds, though only the second one uses it. If it could not be made, the
        // second case would report a missing file instead of a directory, so the test stops here.
        ASSERT_EQ(mkdir(dir.file("adir").c_str(), 0755), 0);
        // The explicit std::string is needed because a literal and a char pointer cannot be joined
        // with +.
        dir.Write("test.cfg", std::string("{ SA_Solver SA_SeqSolver { SA_Solver { datafilename ") +
                                  c.name + " } } }\n");
        const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        // Compared with kRead, the lines "Matrix size" and "finished!" are absent, and no
        // "ReadConfing" line follows: the program ends within the data reader and does not return
        // through the enclosing sections.
        EXPECT_EQ(r.out, kPrefix + "Reading data file " + c.name + "... \nReading datafile " + c.name +
                             "\n");
        // Searched for rather than compared whole, so other error output before or after it does
        // no harm. The two lines must still follow each other directly, the cause first.
        EXPECT_NE(r.err.find(std::string("Cannot read the data file ") + c.name + " (" + c.reason +
                             ")!\nError reading matrix size!\n"),
                  std::string::npos)
            << r.err;
    }
}

// Tells the two sections apart by their algorithm. Had the first solver run, Quick would have
// given "Unknown algorithm" and status 1; the self-test and status 0 show that the second one was
// used.
TEST(ConfigFileTest, SecondSolverSectionReplacesTheFirst)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    // The first part closes only its own section and leaves the top level open; the last brace of
    // the second part closes that. Both sections are valid and name the data file, so replacement
    // is the only thing under test.
    dir.Write("test.cfg", "{ SA_Solver SA_SeqSolver { " + kBase + " algorithm Quick }\n"
                          "  SA_Solver SA_SeqSolver { " + kBase + " algorithm TestProblem } }\n");
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    // The order shows the sequence of steps: the first section is read in full, data included, the
    // replacement is announced before the second section's data is read, and the solver starts
    // only after that. The message names the class, which is the same for both sections here.
    EXPECT_EQ(r.out, kPrefix + kRead +
                         "In SA_Initializer::ReadConfigFile: solver section SA_SeqSolver replaces "
                         "the earlier solver!\n" +
                         kRead + kSelfTest);
}

}  // namespace
