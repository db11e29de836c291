// Complete annealing runs of the real program: the log line field by field,
// the solution and cost files under the overwrite policies and both write
// functions, the self-test, the time limit and repeatable seeded runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "SA_QAPProblem.h"
#include "e2e.h"

namespace {

// Standard output begins with exactly this text when the program is called as ./SA_QAP with the
// two arguments -cfg and test.cfg. ExampleConfigurationOnQap20 compares the whole output with it,
// so the configuration file must keep the name test.cfg.
const std::string kPrefix =
    "Starting example program\n"
    "argc 3\n"
    "argv[0] ./SA_QAP\n"
    "argv[1] -cfg\n"
    "argv[2] test.cfg\n"
    "The -cfg option can lead to trouble due to error in the mpirun-script!\n"
    "Check if configfilename is the same at all processors:\n"
    "ConfigFileName : test.cfg\n";

// A configuration for qap20.dat in the working directory; extra goes into
// the "SA_Solver" section, sched into the scheduler's.
std::string Config(const std::string& extra, const std::string& sched = "",
                   const std::string& data = "qap20.dat")
{
    // The pieces are joined as plain text. A caller that passes several settings in extra or sched
    // separates them itself with a newline, and data may be a bare name in the working directory
    // or a full path.
    return "{\n SA_Solver SA_SeqSolver\n {\n  SA_Solver\n  {\n   datafilename " + data + "\n   " +
           extra + "\n  }\n  SA_Scheduler SA_SeqEasyScheduler\n  {\n   " + sched +
           "\n  }\n  algorithm SeqAlg\n }\n}\n";
}

// Checking the exit and the status is left to the caller.
e2e::Result RunConfig(const e2e::TempDir& dir, const std::string& config)
{
    // qap20.dat is put in place even when the configuration names another instance. The check
    // matters when one directory serves two runs, as in NeverWritesOnlyWithoutCostFile.
    if (!dir.Exists("qap20.dat")) dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg", config);
    return e2e::RunHere(dir, {"-cfg", "test.cfg"});
}

// The log line printed after "\nn: ".
std::string LogLine(const std::string& out)
{
    // The leading newline ties the marker to the start of a line, so an "n: " inside other text is
    // not taken for the log line.
    const std::string marker = "\nn: ";
    const size_t at = out.find(marker);
    // An empty result makes CheckLogFields fail on the number of fields. Tests that only compare
    // two lines must rule it out themselves.
    if (at == std::string::npos) return "";
    const size_t end = out.find('\n', at + marker.size());
    // If no newline follows, end is npos and the computed length is huge. substr cuts it to what
    // is left, so the rest of the output is returned.
    return out.substr(at + marker.size(), end - at - marker.size());
}

// Checks the fields of a log line in their order and returns the values by
// key.
std::vector<std::pair<std::string, std::string>> CheckLogFields(const std::string& line,
                                                                const std::string& file)
{
    // Accepts forms such as 2660, 0.9, -3.5 and 1e-05. A value printed as nan or inf does not
    // match.
    const std::string num = "-?[0-9]+(\\.[0-9]+)?(e[-+][0-9]+)?";
    const std::string uint = "[0-9]+";
    // The second member is a regular expression that has to match the whole value. For that reason
    // callers pass the file name with its dots escaped, as in "qap20\\.dat".
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"Solv", "Seq"},
        {"NPROC", "1"},
        {"F", file},
        {"Z", uint + "/" + uint + "/" + uint + "/" + uint},
        {"StartSol", "Init|Rnd"},
        {"", ""},  // the blank before the scheduler's fragments
        {"OT", "MIN"},
        {"T(0)", num},
        {"InitialAcceptanceRatio", num},
        {"T", num},
        {"I", uint},
        {"AllI", uint},
        {"N_dT", uint},
        {"N_acc", uint},
        {"N_upd", uint},
        {"E(0)", num},
        {"E", num},
        {"BestE", num},
        {"PostE", num},
        // The run's own fields end every line.
        {"Seed", "[1-9][0-9]*"},
        {"Start", "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"},
        {"Wall", "[0-9]+\\.[0-9]{2}"},
    };
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> parts;
    std::string part;
    // Splitting at single blanks keeps empty pieces, so two blanks in a row give one empty part.
    // The entry with the empty key above stands for that part.
    std::istringstream in(line);
    while (std::getline(in, part, ' ')) parts.push_back(part);
    // A wrong count is reported but does not end the check, so the loop below is bounded by both
    // sizes and still names the first field that is out of place.
    EXPECT_EQ(parts.size(), fields.size()) << line;
    for (size_t k = 0; k < parts.size() && k < fields.size(); ++k) {
        if (fields[k].first.empty()) {
            EXPECT_EQ(parts[k], "") << line;
            continue;
        }
        // The equals sign belongs to the key. Without it "T" would also accept "T(0)=..." and "E"
        // would accept "E(0)=...".
        const std::string key = fields[k].first + "=";
        EXPECT_EQ(parts[k].compare(0, key.size(), key), 0) << "field " << k << " of " << line;
        // The minimum keeps the start position inside the part, since substr throws beyond the
        // end. For a part "T" and the key "T=" it is min(2, 1) = 1, which gives an empty value and
        // a failed match instead of an exception.
        const std::string value = parts[k].substr(std::min(key.size(), parts[k].size()));
        EXPECT_TRUE(std::regex_match(value, std::regex(fields[k].second)))
            << fields[k].first << "=" << value << " in " << line;
        // The value is stored under the expected key even if a check above failed, so callers can
        // go on with their own comparisons.
        values.emplace_back(fields[k].first, value);
    }
    return values;
}

std::string Field(const std::vector<std::pair<std::string, std::string>>& values,
                  const std::string& key)
{
    // Keys are compared whole, so "E" does not find "E(0)". An absent key yields an empty string.
    for (const auto& kv : values)
        if (kv.first == key) return kv.second;
    return "";
}

// Reads an instance into a problem object of its own (the objects are large).
std::unique_ptr<SA_QAPProblem> Load(const std::string& path)
{
    std::unique_ptr<SA_QAPProblem> p(new SA_QAPProblem());
    // What the reader prints is swallowed to keep it out of the test log. GoogleTest allows one
    // capture of standard output at a time, so Load must not be called while another one is
    // active.
    testing::internal::CaptureStdout();
    p->ReadProblemData(path.c_str());
    testing::internal::GetCapturedStdout();
    return p;
}

// Checks a solution file in the stream form ("n cost", then the entries):
// a permutation whose cost is the stated one. Returns the cost.
long long CheckStreamSolution(const std::string& text, const SA_QAPProblem& problem, int n)
{
    std::istringstream in(text);
    // Empty text leaves 0 and -1 in place, and both then fail the comparisons below.
    int size = 0;
    long long cost = -1;
    in >> size >> cost;
    EXPECT_EQ(size, n);
    // The vector has n entries whatever size the file states, so a wrong size cannot make FullCost
    // read past the end.
    std::vector<int> p(static_cast<size_t>(n));
    for (int& v : p) in >> v;
    // Only fail() is asked. Reading the last number right at the end of the text sets the
    // end-of-file state, which is no error here.
    EXPECT_FALSE(in.fail()) << text;
    // A permutation of 0 to n-1, once sorted, has k at position k. With 0 0 2 the second position
    // holds 0 instead of 1, so duplicates and gaps both show up. The copy keeps the original order
    // for the cost.
    std::vector<int> sorted = p;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < n; ++k) EXPECT_EQ(sorted[static_cast<size_t>(k)], k) << text;
    // The cost is computed anew from the instance data, so the file is checked against the problem
    // and not against the program's own report.
    EXPECT_EQ(problem.FullCost(p.data()), cost) << text;
    return cost;
}

TEST(RunTest, ExampleConfigurationOnQap20)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    // The example configuration is stored as test.cfg because kPrefix contains that name.
    dir.CopyIn(e2e::SourceFile("data/example.cfg"), "test.cfg");
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string line = LogLine(r.out);
    const auto values = CheckLogFields(line, "qap20\\.dat");
    EXPECT_EQ(Field(values, "StartSol"), "Init");
    // 2660 is the cost of the identity permutation on qap20, the starting solution of this run.
    EXPECT_EQ(Field(values, "E(0)"), "2660");
    EXPECT_EQ(Field(values, "InitialAcceptanceRatio"), "0.9");
    EXPECT_EQ(Field(values, "PostE"), Field(values, "BestE"));
    // The directory is new, so the log file must hold this one line and nothing before it.
    EXPECT_EQ(dir.Read("qap.log"), line + "\n");

    auto problem = Load(dir.file("qap20.dat"));
    const std::string solution = dir.Read("qap20.dat.solution");
    const long long cost = CheckStreamSolution(solution, *problem, 20);
    EXPECT_EQ(std::to_string(cost), Field(values, "PostE"));
    EXPECT_EQ(dir.Read("qap20.dat.solution.cost"),
              std::to_string(cost) + " // Cost of the Solution in qap20.dat.solution\n");

    // The whole standard output, verbose as the example asks. The example
    // names no seed: the one taken from the clock is shown.
    const std::string seedline = e2e::LineStartingWith(r.out, "randomseed ") + "\n";
    EXPECT_TRUE(std::regex_match(seedline, std::regex("randomseed [1-9][0-9]*\n"))) << seedline;
    std::ostringstream identity;
    // Every entry is printed five characters wide: four blanks before one digit, three before two.
    for (int k = 0; k < 20; ++k) identity << (k < 10 ? "    " : "   ") << k;
    // The parts that change from run to run (seed line, log line, solution and cost) are taken
    // from the output and files checked above. All the rest is fixed text, so an added or moved
    // message fails the comparison.
    const std::string expected =
        kPrefix +
        "Reading data file qap20.dat... \nReading datafile qap20.dat\nMatrix size: 20\nfinished!\n"
        "RunAnnealing SeqAlg should be started!\n" + seedline +
        "Initial solution:\n   20 2660\n" + identity.str() + "\n\n"
        "Doing AartsWarmingUp()-1\n"
        "\nn: " + line + "\n"
        "Best solution found:\n" + solution + "\n"
        "Value of best solutions cost function:\n" + std::to_string(cost) + "\n"
        "Solution written into qap20.dat.solution\n";
    EXPECT_EQ(r.out, expected);
}

TEST(RunTest, Nug12FromTheSharedDirectory)
{
    e2e::TempDir dir;
    const std::string data = e2e::Qaplib("nug12.dat");
    const e2e::Result r = RunConfig(
        dir, Config("solutionfilename best.sol\n   outputfilename nug.log", "coolingratio 0.95", data));
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    auto problem = Load(data);
    std::vector<int> identity(12);
    for (int k = 0; k < 12; ++k) identity[static_cast<size_t>(k)] = k;
    // The expected starting cost is computed from the data, so no figure for this instance has to
    // be kept here.
    const std::string start = std::to_string(problem->FullCost(identity.data()));
    EXPECT_NE(r.out.find("Initial solution: of value " + start + "\n"), std::string::npos) << r.out;

    const std::string line = LogLine(r.out);
    const auto values = CheckLogFields(line, "nug12\\.dat");
    EXPECT_EQ(Field(values, "E(0)"), start);
    EXPECT_EQ(dir.Read("nug.log"), line + "\n");
    const long long cost = CheckStreamSolution(dir.Read("best.sol"), *problem, 12);
    // No permutation can cost less, so a smaller figure would mean a wrong cost. The run is not
    // required to reach the optimum.
    EXPECT_GE(cost, 578);  // the proven optimum
    EXPECT_EQ(std::to_string(cost), Field(values, "PostE"));
    EXPECT_NE(r.out.find("\nBest found solution has the value of " + std::to_string(cost) + "\n"),
              std::string::npos);
    EXPECT_TRUE(e2e::CostFileHolds(dir.Read("best.sol.cost"), cost, "best.sol")) << dir.Read("best.sol.cost");
}

TEST(RunTest, SeededRunsRepeat)
{
    // With a directory each, neither run can find a log or solution file left by the other.
    e2e::TempDir one;
    e2e::TempDir two;
    const std::string config = Config("randomseed 7\n   outputfilename run.log");
    const e2e::Result a = RunConfig(one, config);
    const e2e::Result b = RunConfig(two, config);
    ASSERT_TRUE(a.exited && b.exited);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    // Clock-dependent fields are cut out before the comparison. " Z=1/2/3/4 " becomes " Z= ", and
    // the closing Start and Wall fields become " Z= " too. StartSol stays, because the pattern
    // wants the equals sign right after "Start". The seed stays as well and has to agree.
    const std::regex times(" Z=[0-9]+/[0-9]+/[0-9]+/[0-9]+ | Start=[-0-9T:]+ Wall=[0-9.]+");
    const std::string la = std::regex_replace(LogLine(a.out), times, " Z= ");
    const std::string lb = std::regex_replace(LogLine(b.out), times, " Z= ");
    // Two missing log lines would compare equal, so an empty one is ruled out first.
    ASSERT_FALSE(la.empty());
    EXPECT_EQ(la, lb);
    EXPECT_EQ(std::regex_replace(a.out, times, " Z= "), std::regex_replace(b.out, times, " Z= "));
}

TEST(RunTest, DefaultsWithoutSchedulerSection)
{
    e2e::TempDir dir;
    const e2e::Result r = RunConfig(
        dir, "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename qap20.dat StartSolution Random } } }\n");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    // No log file configured: the line goes to standard output twice.
    const std::string line = LogLine(r.out);
    const auto values = CheckLogFields(line, "qap20\\.dat");
    EXPECT_EQ(Field(values, "StartSol"), "Rnd");
    // One joined string is searched, so the order of these lines is checked and nothing may stand
    // between them.
    EXPECT_NE(r.out.find("\nn: " + line + "\nCannot open logfile ! Logging to standard output:\n" +
                         line + "\nBest found solution has the value of " + Field(values, "PostE") +
                         "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Doing AartsWarmingUp()-1\n"), std::string::npos);
}

TEST(RunTest, AartsScheduler)
{
    e2e::TempDir dir;
    const e2e::Result r = RunConfig(
        dir, "{ SA_Solver SA_SeqSolver { SA_Scheduler SA_SeqAartsScheduler { } "
             "SA_Solver { datafilename qap20.dat outputfilename run.log } } }\n");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    const std::string line = LogLine(r.out);
    // Position 0 means that the line begins with this text.
    EXPECT_EQ(line.find("Solv=Seq NPROC=1 F=qap20.dat Z="), 0u) << line;
    EXPECT_EQ(dir.Read("run.log"), line + "\n");
    // The schedule's own fragments around the base fragment.
    const std::regex fields(
        "Solv=Seq NPROC=1 F=qap20\\.dat Z=\\d+/\\d+/\\d+/\\d+ StartSol=Init "
        "Sched=Aarts LoopFct=1 OT=MIN T\\(0\\)=[0-9.e+-]+ InitialAcceptanceRatio=0\\.9 T=[0-9.e+-]+ "
        "I=\\d+ AllI=\\d+ N_dT=\\d+ N_acc=\\d+ N_upd=\\d+ E\\(0\\)=2660 E=\\d+ BestE=\\d+ "
        "d=0\\.1 eps=0\\.0001 PostE=\\d+ Seed=\\d+ Start=[-0-9T:]+ Wall=[0-9.]+");
    EXPECT_TRUE(std::regex_match(line, fields)) << line;
}

TEST(RunTest, ResourceFileTracesTheRun)
{
    // Blocks for the solver, the scheduler base and the concrete schedule;
    // the default geometric schedule made before the configuration replaced
    // it has no block and says so once.
    e2e::TempDir dir;
    // In each block an event name is followed by a numbered line of text, in which #n is replaced
    // by a value of the run. Here #2 of the solver block gives qap20.dat and #9 gives SeqAlg. The
    // number before the text is not printed, but the blank after it is.
    dir.Write("SA_Output.rsc",
              "SA_Solver\nSA_OUT_INIT\n1 data #2 algorithm #9\nSA_Solver END\n"
              "SA_Scheduler\nSA_OUT_FROZYES\n1 best #17 start #16\nSA_Scheduler END\n"
              "SA_SeqAartsScheduler\nSA_OUT_FROZYES\n1 L=#5 delta=#2\n"
              "SA_OUT_EQUIYES\n20 never printed\nSA_SeqAartsScheduler END\n");
    const e2e::Result r = RunConfig(
        dir, "{ SA_Solver SA_SeqSolver { SA_Scheduler SA_SeqAartsScheduler { } "
             "SA_Solver { datafilename qap20.dat outputfilename run.log } } }\n");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    // Comparing the two positions asks that the first SA_Output message, if there is one, be the
    // one about SA_SeqEasyScheduler and not about a block that the file does contain.
    EXPECT_EQ(r.err.find("SA_Output::SA_Output -> No block specified by (SA_SeqEasyScheduler) in file "
                         "(SA_Output.rsc)\n"),
              r.err.find("SA_Output::SA_Output"))
        << r.err;
    EXPECT_EQ(r.err.find("cannot open file"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Doing AartsWarmingUp()-1\n data qap20.dat algorithm SeqAlg\n"),
              std::string::npos)
        << r.out;
    // The 7 is the length of " BestE=". The blank in front belongs to the search text, and the
    // value runs up to the next blank.
    const std::string best = LogLine(r.out).substr(LogLine(r.out).find(" BestE=") + 7);
    const std::string bestvalue = best.substr(0, best.find(' '));
    // The base block's line comes before the concrete schedule's line, and both stand before the
    // log line. L=190 equals 20*19/2, the number of pairs among 20 positions.
    EXPECT_NE(r.out.find("SA_Scheduler OUTPUT:\n best " + bestvalue + " start 2660\n L=190 delta=0.1\n\nn: "),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("never printed"), std::string::npos);
}

// tai80b's cost bound is beyond 32 bits, so its costs are summed in 64: it
// anneals all the same, and the files hold the exact cost of the
// permutation found.
TEST(RunTest, Tai80bWithCostsBeyondThirtyTwoBits)
{
    e2e::TempDir dir;
    const std::string data = e2e::Qaplib("tai80b.dat");
    const e2e::Result r = RunConfig(
        dir, Config("solutionfilename best.sol\n   outputfilename run.log\n   writefunction path",
                    "coolingratio 0.8", data));
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Cost bound"), std::string::npos) << r.err;
    auto problem = Load(data);
    // Stops the test if the instance does not use the wide sums, because the checks below would
    // then say nothing about them.
    ASSERT_TRUE(problem->WideCosts());
    std::vector<int> identity(80);
    for (int k = 0; k < 80; ++k) identity[static_cast<size_t>(k)] = k;
    const long long start = problem->FullCost(identity.data());

    const std::string line = LogLine(r.out);
    const auto values = CheckLogFields(line, "tai80b\\.dat");
    EXPECT_EQ(dir.Read("run.log"), line + "\n");
    // The file written by the problem: "n  cost", then the permutation,
    // whose cost recomputed from the data is the stated one.
    const std::string solution = dir.Read("best.sol");
    const long long cost = CheckStreamSolution(solution, *problem, 80);
    // CheckStreamSolution skips blanks of any number and so accepts both file forms. The two
    // blanks checked here show that the problem's own write function made the file.
    EXPECT_EQ(solution.substr(0, solution.find('\n')), "80  " + std::to_string(cost));
    // Strictly less than the identity's cost, so a run that merely returns its starting solution
    // fails.
    EXPECT_LT(cost, start);
    EXPECT_GE(cost, 818415043LL);  // the best known cost
    EXPECT_TRUE(e2e::CostFileHolds(dir.Read("best.sol.cost"), cost, "best.sol"))
        << dir.Read("best.sol.cost");
}

TEST(RunTest, TestProblemOnNug12)
{
    e2e::TempDir dir;
    // The algorithm setting stands beside the inner SA_Solver section, not within it, as in
    // Config.
    const e2e::Result r = RunConfig(
        dir, "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename " + e2e::Qaplib("nug12.dat") +
                 " solutionfilename best.sol outputfilename run.log } algorithm TestProblem } }\n");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    // The seed comes from the clock, so it is matched by pattern. 66 is 12*11/2, the number of
    // pairs among nug12's 12 positions.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("RunAnnealing TestProblem should be started!\n"
                                                    "randomseed [1-9][0-9]*\n"
                                                    "Testing estimation of the neighbourhood "
                                                    "size: 66\n")))
        << r.out;
    const std::string tail = "\tSingle GetNeighbor : done\n\tUpdateSolution : done\nOK\n";
    // The size must be asserted first: the subtraction below is unsigned and would wrap for a
    // shorter output, and substr would throw.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    // Both names are configured above, yet the self-test must leave neither file behind.
    EXPECT_FALSE(dir.Exists("run.log"));
    EXPECT_FALSE(dir.Exists("best.sol"));
}

TEST(RunTest, TimeLimitEndsTheRun)
{
    e2e::TempDir dir;
    const e2e::Result r = RunConfig(
        dir, Config("solutionfilename best.sol\n   outputfilename run.log",
                    "SA_Scheduler { timelimit 1 }\n   coolingratio 0.99999",
                    e2e::Qaplib("tai100a.dat")));
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, 0);
    // The log line follows the message directly: a run stopped by the limit still reports its
    // result, writes its files and returns status 0.
    EXPECT_NE(r.out.find("TIME LIMIT EXPIRED!!! \n Annealing process stoppt! \n\nn: Solv=Seq "),
              std::string::npos)
        << r.out;
    const std::string line = LogLine(r.out);
    CheckLogFields(line, "tai100a\\.dat");
    EXPECT_EQ(dir.Read("run.log"), line + "\n");
    auto problem = Load(e2e::Qaplib("tai100a.dat"));
    const long long cost = CheckStreamSolution(dir.Read("best.sol"), *problem, 100);
    EXPECT_TRUE(e2e::CostFileHolds(dir.Read("best.sol.cost"), cost, "best.sol")) << dir.Read("best.sol.cost");
}

// A chain length far beyond any run (the warming-up walk has that length
// too) with a time limit: the run ends within the limit, in its warming-up.
TEST(RunTest, TimeLimitEndsAWarmingUpOfNoEnd)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    // The run is set up here and not by RunConfig because RunHere needs its third argument, a
    // bound of 60 seconds, so that a run that ignores its limit fails the test instead of blocking
    // it.
    dir.Write("test.cfg", Config("outputfilename run.log", "SA_Scheduler { timelimit 1 }\n   subchainfactor 1e30"));
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"}, 60);
    ASSERT_TRUE(r.exited) << "still running after 60 s";
    EXPECT_EQ(r.status, 0) << r.err;
    // The limit message must follow the warming-up line at once, which shows that the run was
    // stopped in that phase.
    EXPECT_NE(r.out.find("Doing AartsWarmingUp()-1\nTIME LIMIT EXPIRED!!! \n Annealing process stoppt! \n"),
              std::string::npos)
        << r.out;
    // Even when stopped this early the line must have all its fields, with plain numbers for
    // temperature and ratio.
    CheckLogFields(LogLine(r.out), "qap20\\.dat");
}

// The seed line of a run without a configured seed, pasted into the
// configuration, repeats that run.
TEST(RunTest, PrintedSeedRepeatsTheRun)
{
    e2e::TempDir one;
    e2e::TempDir two;
    const e2e::Result a = RunConfig(one, Config("outputfilename run.log"));
    ASSERT_EQ(a.status, 0);
    const std::string seed = e2e::LineStartingWith(a.out, "randomseed ");
    // The line goes into the second configuration as it stands, so it has to be a complete setting
    // with a nonzero seed before it is used.
    ASSERT_TRUE(std::regex_match(seed, std::regex("randomseed [1-9][0-9]*"))) << a.out;
    const e2e::Result b = RunConfig(two, Config(seed + "\n   outputfilename run.log"));
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(e2e::LineStartingWith(b.out, "randomseed "), seed);
    const std::regex times(" Z=[0-9]+/[0-9]+/[0-9]+/[0-9]+ | Start=[-0-9T:]+ Wall=[0-9.]+");
    // The same fields are masked as in SeededRunsRepeat, while the Seed field remains and must be
    // equal in both lines.
    const std::string la = std::regex_replace(LogLine(a.out), times, " Z= ");
    ASSERT_FALSE(la.empty());
    EXPECT_EQ(la, std::regex_replace(LogLine(b.out), times, " Z= "));
}

// --- the overwrite policies in real runs; the seed makes every run find
// the same cost C ---

class PolicyRunTest : public testing::Test {
protected:
    // Runs once before the suite's tests and makes the reference result, in a directory with no
    // stored files. Each test then compares its own files with these texts.
    static void SetUpTestSuite()
    {
        e2e::TempDir dir;
        const e2e::Result r = RunConfig(dir, Config("randomseed 7\n   solutionfilename *"));
        ASSERT_EQ(r.status, 0);
        // The directory here is local to this function, so the file contents are copied into
        // static strings that outlive it and are freed in TearDownTestSuite.
        cost = new std::string(dir.Read("qap20.dat.solution.cost"));
        solution = new std::string(dir.Read("qap20.dat.solution"));
        ASSERT_FALSE(cost->empty());
    }
    static void TearDownTestSuite()
    {
        delete cost;
        delete solution;
    }
    // Runs with the policy on a directory whose cost file holds stored
    // (nothing when null) and whose solution file holds the stored solution
    // (by default the identity, of cost 2660).
    e2e::Result RunPolicy(const std::string& policy, const char* stored,
                          const std::string& write = "stream",
                          const std::string& stored_solution = Identity())
    {
        // Null only means that no cost file is written. One left by an earlier run in the same
        // directory stays and must be removed by the test.
        if (stored != nullptr) dir.Write("qap20.dat.solution.cost", stored);
        dir.Write("qap20.dat.solution", stored_solution);
        // The seed is the one of the reference run and must remain so, otherwise ExpectWritten
        // would compare results of different runs.
        return RunConfig(dir, Config("randomseed 7\n   solutionfilename *\n   overwritesolution " +
                                     policy + "\n   writefunction " + write));
    }
    void ExpectWritten()
    {
        // The files are compared as a whole, which fits the stream form of the reference only. A
        // run with the path function needs its own expected text.
        EXPECT_EQ(dir.Read("qap20.dat.solution.cost"), *cost);
        EXPECT_EQ(dir.Read("qap20.dat.solution"), *solution);
    }
    void ExpectKept(const char* stored)
    {
        // Holds only for runs that stored the default solution, since the file is compared with
        // Identity().
        EXPECT_EQ(dir.Read("qap20.dat.solution.cost"), stored);
        EXPECT_EQ(dir.Read("qap20.dat.solution"), Identity());
    }
    // The identity permutation of qap20 in the example's file form.
    static std::string Identity()
    {
        std::string text = "20  2660\n";
        for (int k = 0; k < 20; ++k) text += std::to_string(k) + " ";
        return text;
    }
    static constexpr const char* kIdentityCost = "2660 // Cost of the Solution in qap20.dat.solution\n";

    // GoogleTest makes a new fixture object for each test, so every test starts with a directory
    // of its own.
    e2e::TempDir dir;
    static std::string* cost;
    static std::string* solution;
};

std::string* PolicyRunTest::cost = nullptr;
std::string* PolicyRunTest::solution = nullptr;

TEST_F(PolicyRunTest, BetterWritesTheFirstResult)
{
    // The stored identity is present but has no cost file, and the result must still be written.
    EXPECT_EQ(RunPolicy("better", nullptr).status, 0);
    ExpectWritten();
    EXPECT_TRUE(std::regex_match(*cost, std::regex("[0-9]+ // Cost of the Solution in "
                                                   "qap20\\.dat\\.solution\n")))
        << *cost;
}

TEST_F(PolicyRunTest, BetterKeepsAnEqualResult)
{
    const std::string same = *cost;
    dir.Write("qap20.dat.solution", *solution);
    struct stat before;
    // The inode is taken before RunPolicy, which writes the same solution text once more before
    // the run. The comparison therefore relies on Write keeping the inode of an existing file.
    ASSERT_EQ(stat(dir.file("qap20.dat.solution").c_str(), &before), 0);
    EXPECT_EQ(RunPolicy("better", same.c_str(), "stream", *solution).status, 0);
    EXPECT_EQ(dir.Read("qap20.dat.solution.cost"), same);
    // Not even rewritten: a rename would have given the file a new inode.
    struct stat after;
    ASSERT_EQ(stat(dir.file("qap20.dat.solution").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(PolicyRunTest, BetterRepairsACostFileThatClaimsMoreThanItsSolution)
{
    // The cost file claims 1, its solution costs 2660: the pair is made
    // consistent and then replaced by the better result.
    const e2e::Result r = RunPolicy("better", "1 // Cost of the Solution in qap20.dat.solution\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Stored cost in qap20.dat.solution.cost does not match the solution in "
                         "qap20.dat.solution! Cost file made anew from the solution.\n"),
              std::string::npos)
        << r.out;
    ExpectWritten();
}

TEST_F(PolicyRunTest, BetterReplacesAWorseStoredResult)
{
    // The result is lower than both the claimed 999999 and the 2660 of the stored identity.
    EXPECT_EQ(RunPolicy("better", "999999 // old\n").status, 0);
    ExpectWritten();
}

TEST_F(PolicyRunTest, BetterWithUnreadableCostFile)
{
    // The stored solution still tells its cost: the result is compared
    // with that, not lost.
    const e2e::Result r = RunPolicy("better", "none\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Read from qap20.dat.solution.cost failed!\n"), std::string::npos) << r.out;
    ExpectWritten();
}

TEST_F(PolicyRunTest, NeverWritesOnlyWithoutCostFile)
{
    // The result would be better than the stored 2660, yet both files must stay as they were.
    EXPECT_EQ(RunPolicy("never", kIdentityCost).status, 0);
    ExpectKept(kIdentityCost);
    // RunPolicy does not delete the cost file, so it is removed here. The solution file is present
    // in the second run too, which shows that the cost file alone decides.
    std::filesystem::remove(dir.file("qap20.dat.solution.cost"));
    EXPECT_EQ(RunPolicy("never", nullptr).status, 0);
    ExpectWritten();
}

TEST_F(PolicyRunTest, AlwaysReplacesEvenABetterStoredResult)
{
    // No result can beat the claimed cost of 1, so only a policy that ignores the stored value
    // replaces the files.
    EXPECT_EQ(RunPolicy("always", "1 // old\n").status, 0);
    ExpectWritten();
}

TEST_F(PolicyRunTest, PathLetsTheProblemWriteTheFile)
{
    const e2e::Result r = RunPolicy("always", nullptr, "path");
    EXPECT_EQ(r.status, 0);
    // The file form: "n  cost", newline, every entry followed by a blank.
    std::istringstream in(*solution);
    int n = 0;
    std::string c;
    in >> n >> c;
    std::string expected = std::to_string(n) + "  " + c + "\n";
    int v;
    while (in >> v) expected += std::to_string(v) + " ";
    EXPECT_EQ(dir.Read("qap20.dat.solution"), expected);
    // The cost file has the same content whichever function writes the solution.
    EXPECT_EQ(dir.Read("qap20.dat.solution.cost"), *cost);
}

}  // namespace
