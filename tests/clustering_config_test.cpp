// The clustering solver's section and the parallel geometric schedule's
// section as the program meets them (one process): every refusal and every
// reported mistake with its exact message, and the configuration display
// and log fragment that the accepted settings produce.
#include <gtest/gtest.h>

#include <string>

#include "e2e.h"

namespace {

// What the program prints while it reads the data file. In an expected output it marks the point
// where the nested SA_Solver section was handled: a mistake placed before kBase is reported
// without it or ahead of it, a mistake placed after kBase follows it.
const std::string kRead =
    "Reading data file qap20.dat... \n"
    "Reading datafile qap20.dat\n"
    "Matrix size: 20\n"
    "finished!\n";
// The blanks at both ends are needed because the cases glue fragments together: "foo" + kBase must
// give the separate word foo, and kBase + "MinEff 0.8" must not run into the closing brace.
const std::string kBase = " SA_Solver { datafilename qap20.dat outputfilename run.log } ";
// An empty scheduler section is accepted, so the cases that test solver settings need no schedule
// values of their own.
const std::string kSched = " SA_Scheduler SA_EasyScheduler { } ";
// Printed once for each solver section that fails, innermost first, so a failing nested SA_Solver
// yields it twice. The spelling is the program's own and is compared character by character.
const std::string kFailed = "ReadConfing for Solver failed!\n";
// The missing scheduler is reported ahead of a missing data file: EmptySection lacks both and
// expects this message alone.
const std::string kNoScheduler = "In SA_ClusteringSolver::ReadConfig: no SA_Scheduler specified!\n";
// Shows that the settings before it were accepted: parsing got as far as the algorithm keyword,
// and the run ended there without kFailed and without any annealing.
const std::string kFoo = "Unknown algorithm Foo specified!\n";

// The output after the solver's start-up lines (the last of which names
// the host).
std::string AfterStartup(const std::string& out)
{
    const size_t alive = out.find("Process 0 is alive on ");
    // The returned text matches no expected output, so the comparison fails and its message shows
    // everything the program printed.
    if (alive == std::string::npos) return "(no start-up line)\n" + out;
    // Skips the rest of the host line and its newline. Were that newline absent, npos + 1 would
    // wrap to 0 and the whole output would be returned.
    return out.substr(out.find('\n', alive) + 1);
}

// Wraps the body as a complete configuration with both closing braces. The blanks inside the
// braces keep the body's first and last words apart from them, so 300 x's reach the reader as one
// token of exactly 300 characters.
std::string Solver(const std::string& body)
{
    return "{ SA_Solver SA_ClusteringSolver { " + body + " } }\n";
}

// A whole configuration with one scheduler setting; the run then stops at
// the unknown algorithm.
std::string WithScheduler(const std::string& setting)
{
    // kBase stands first, so the data file has been read before the scheduler setting is judged;
    // every expectation built on this helper therefore starts with kRead.
    return Solver(kBase + " SA_Scheduler SA_EasyScheduler { " + setting + " } algorithm Foo");
}

// One configuration and the outcome it must have. The text is written to the file unchanged, and
// the output is compared as a whole, so an additional or reordered message fails the case.
struct Case {
    // Becomes the last part of the test's name, so it must be unique within the table and made of
    // letters and digits only.
    const char* name;
    std::string config;
    std::string out;
    // Exit status. It is 1 even in the rows whose settings are accepted, because those stop at the
    // unknown algorithm.
    int status;
};

// The ending tells the two outcomes apart: kFailed means the section was refused, kFoo means the
// mistake was only reported and reading went on. For example, coolingratio 0 ends in kFailed but
// frozenlimit 0 in kFoo. The rows are built from the string constants above during static
// initialization, which follows definition order within a file, so those constants must stay ahead
// of this table.
const Case kCases[] = {
    // Refused sections.
    {"SectionWithoutBrace", "{ SA_Solver SA_ClusteringSolver algorithm SeqAlg }\n",
     "Config file section for SA_ClusteringSolver does not begin with {!\n" + kFailed, 1},
    {"EmptySection", Solver(""), kNoScheduler + kFailed, 1},
    {"NestedSolverSectionFails", Solver("SA_Solver { }"),
     "In SA_Solver::ReadConfig: no datafilename specified!\n" + kFailed + kFailed, 1},
    {"NoScheduler", Solver(kBase), kRead + kNoScheduler + kFailed, 1},
    {"NoDataFile", Solver(kSched),
     "In SA_ClusteringSolver::ReadConfig: no datafilename specified!\n" + kFailed, 1},
    {"SequentialSchedulerRefused", Solver(kBase + " SA_Scheduler SA_SeqEasyScheduler { }"),
     kRead + "Unknown Scheduler SA_SeqEasyScheduler!\n" + kFailed, 1},
    {"SchedulerSectionWithoutBrace", Solver(kBase + " SA_Scheduler SA_EasyScheduler coolingratio"),
     kRead + "In SA_EasyScheduler::ReadConfig: config file section does not begin with {!\n"
             "ReadConfing for Scheduler failed!\n" + kFailed, 1},
    {"SchedulerBaseFails", Solver(kBase + " SA_Scheduler SA_EasyScheduler { SA_Scheduler x }"),
     kRead + "Config file section for SA_Scheduler does not begin with {!\n"
             "ReadConfing for Scheduler failed!\nReadConfing for Scheduler failed!\n" + kFailed, 1},
    {"EndsInsideSection", "{ SA_Solver SA_ClusteringSolver { " + kBase, kRead + kFailed, 1},
    {"OverLongToken", Solver(std::string(300, 'x')),
     "In SA_ClusteringSolver::ReadConfig: token of 300 characters refused (at most 255 allowed): \"" +
         std::string(40, 'x') + "...\"!\n" + kFailed, 1},
    {"CoolingRatioAboveOne", WithScheduler("coolingratio 1.5"),
     kRead + "In SA_EasyScheduler::ReadConfig: bad value 1.5 for coolingratio specified!\n"
             "ReadConfing for Scheduler failed!\n" + kFailed, 1},
    {"CoolingRatioZero", WithScheduler("coolingratio 0"),
     kRead + "In SA_EasyScheduler::ReadConfig: bad value 0 for coolingratio specified!\n"
             "ReadConfing for Scheduler failed!\n" + kFailed, 1},
    {"CoolingRatioNotANumber", WithScheduler("coolingratio abc"),
     kRead + "In SA_EasyScheduler::ReadConfig: bad value abc for coolingratio specified!\n"
             "ReadConfing for Scheduler failed!\n" + kFailed, 1},
    {"SubchainFactorInfinite", WithScheduler("subchainfactor inf"),
     kRead + "In SA_EasyScheduler::ReadConfig: bad value inf for subchainfactor specified!\n"
             "ReadConfing for Scheduler failed!\n" + kFailed, 1},
    {"MinAccRatioNotFinite", WithScheduler("minaccratio nan"),
     kRead + "In SA_EasyScheduler::ReadConfig: bad value nan for minaccratio specified!\n"
             "ReadConfing for Scheduler failed!\n" + kFailed, 1},
    {"SubchainLengthNegative", WithScheduler("subchainlength -5"),
     kRead + "In SA_EasyScheduler::ReadConfig: bad value -5 for subchainlength specified!\n"
             "ReadConfing for Scheduler failed!\n" + kFailed, 1},
    // A keyword the section does not know, or a word outside a keyword's
    // set: refused after its message.
    {"UnrecognizedKeyword", Solver("foo" + kBase + kSched + "algorithm Foo"),
     "In SA_ClusteringSolver::ReadConfig unrecognized keyword \"foo\"\n" + kFailed, 1},
    {"BadCommunicationMode", Solver("CommunicationMode sol" + kBase + kSched + "algorithm Foo"),
     "In SA_ClusteringSolver::ReadConfig unrecognized keyword \"sol\" for CommunicationMode! "
     "Leaving default mode Solution.\n" + kFailed, 1},
    {"BadEquilibrium", Solver("Equilibrium local" + kBase + kSched + "algorithm Foo"),
     "In SA_ClusteringSolver::ReadConfig unrecognized keyword \"local\" for Equilibrium! Leaving "
     "default mode Global.\n" + kFailed, 1},
    {"ChooseMoveNo", Solver("ChooseMove no" + kBase + kSched + "algorithm Foo"),
     "Bad value 'no' for ChooseMove in the config file! Leaving default first.\n" + kFailed, 1},
    {"ChooseMoveUnknown", Solver("ChooseMove Best" + kBase + kSched + "algorithm Foo"),
     "Bad value 'Best' for ChooseMove in the config file! Leaving first.\n" + kFailed, 1},
    {"DistributeUnknown",
     Solver("DistributeSolutionAfterSubchain all" + kBase + kSched + "algorithm Foo"),
     "Bad value all for DistributeSolutionAfterSubchain in the config file! Leaving it "
     "unchanged.\n" + kFailed, 1},
    {"SchedulerUnknownKeyword", WithScheduler("colour"),
     kRead + "In SA_EasyScheduler::ReadConfig: unrecognized keyword \"colour\"\n"
             "ReadConfing for Scheduler failed!\n" + kFailed, 1},
    {"SubchainReductionUpperCase", WithScheduler("subchainreduction SQRT"),
     kRead + "In SA_EasyScheduler::ReadConfig: bad value SQRT for subchainlength specified! "
             "Leaving default \"linear\"\nReadConfing for Scheduler failed!\n" + kFailed, 1},
    {"MaxClusterNotANumber", Solver("MaxCluster all" + kBase + kSched + "algorithm Foo"),
     "In SA_ClusteringSolver::ReadConfig: bad value all for MaxCluster specified!\n" + kFailed, 1},
    {"MinEffNotANumber", Solver("MinEff high" + kBase + kSched + "algorithm Foo"),
     "In SA_ClusteringSolver::ReadConfig: bad value high for MinEff specified!\n" + kFailed, 1},
    // Reported, the default kept; the run goes on (and stops at the unknown
    // algorithm).
    {"MinEffAbove", Solver("MinEff 2" + kBase + kSched + "algorithm Foo"),
     "Bad value for MinEff in the config file! Leaving default: clustering to maximize "
     "speedup*efficiency!\n" + kRead + kFoo, 1},
    {"MinEffNegative", Solver("MinEff -1" + kBase + kSched + "algorithm Foo"),
     "Bad value for MinEff in the config file! Leaving default: clustering to maximize "
     "speedup*efficiency!\n" + kRead + kFoo, 1},
    {"MaxClusterTooLarge", Solver("MaxCluster 99" + kBase + kSched + "algorithm Foo"),
     "Bad value 99 for MaxCluster in the config file! Leaving default 0\n" + kRead + kFoo, 1},
    {"MaxClusterNegative", Solver("MaxCluster -3" + kBase + kSched + "algorithm Foo"),
     "Bad value -3 for MaxCluster in the config file! Leaving default 0\n" + kRead + kFoo, 1},
    {"MaxClusterTwice", Solver("MaxCluster 0 MaxCluster 0" + kBase + kSched + "algorithm Foo"),
     "Changing of MaxCluster is not implemented jet; sorry !\n" + kRead + kFoo, 1},
    {"FrozenLimitZero", WithScheduler("frozenlimit 0"),
     kRead + "In SA_EasyScheduler::ReadConfig: bad value 0 for frozenlimit specified!\n" + kFoo, 1},
    {"MinAccRatioOne", WithScheduler("minaccratio 1"),
     kRead + "In SA_EasyScheduler::ReadConfig: bad value 1 for minaccratio specified!\n" + kFoo, 1},
};

// Adds nothing to the gtest base; it exists to bind the Case parameter type to the test below.
class ClusteringConfigTest : public testing::TestWithParam<Case> {};

// Runs the program once per row, then compares exit status and standard output. Standard error is
// not compared, only shown if the process did not exit normally.
TEST_P(ClusteringConfigTest, Output)
{
    e2e::TempDir dir;
    // The copy must bear the name that kBase gives as datafilename.
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg", GetParam().config);
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
    // Fatal, since the status and output of a run that did not exit normally would say nothing
    // about the configuration.
    ASSERT_TRUE(r.exited) << r.err;
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(AfterStartup(r.out), GetParam().out);
    // kBase names run.log as the output file, but no row gets as far as running an algorithm, so
    // the log must not appear.
    EXPECT_FALSE(dir.Exists("run.log"));
}

INSTANTIATE_TEST_SUITE_P(Files, ClusteringConfigTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Replaces gtest's default numeric suffix, so a failure reads
                             // Files/ClusteringConfigTest.Output/NoScheduler and the row can be
                             // found or filtered by name.
                             return std::string(info.param.name);
                         });

// The table above compares standard output only, so this echo needs a test of its own. It searches
// for the line instead of comparing the whole stream, leaving room for other text there.
TEST(ClusteringConfig, SubchainReductionEchoedOnStandardError)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg", WithScheduler("subchainreduction none"));
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
    EXPECT_NE(r.err.find("DBG: ==================> none\n"), std::string::npos) << r.err;
}

// Accepted settings: what the display and the log line show.
struct Shown {
    const char* name;
    // Inserted between kBase and the scheduler section; empty means that the defaults are shown.
    std::string settings;  // of the solver's section
    // Must be complete and in order, because the test places it directly between the
    // start-solution line and the scheduler's block. The ConstantSizeMove line is expected only in
    // the row that sets it.
    std::string display;   // the solver's part of the display
    // Ends with a blank so that the last value is matched whole: "DoDistr=no " would not accept a
    // longer word.
    std::string log;       // the solver's part of the log line, after "Z=.../.../.../... "
};

// Display and log word the same setting differently, such as Async and Asnc, so each row spells
// out both. MinEff selects among three goals: 0 shows MIN tau_0, 0.8 shows a size bound by that
// efficiency, and the default, logged as 1.1, shows MAX Speedup*Efficiency. ExchangeFunctions is
// accepted but appears in neither expected text.
const Shown kShown[] = {
    {"Defaults", "",
     "\tClusterComm:       Async\n\tChooseMove:        First\n\tCommunicationMode: Solution\n"
     "\tEquilibrium:       Global\n\tClustering:        MAX Speedup*Efficiency\n"
     "\tDoDistr:           no\n",
     "StrtSl=Init ClstrCmm=Asnc ChMv=first CommM=Sl Equil=Glob MinEff=1.1 DoDistr=no "},
    {"ChooseBestSwitchesCommunication", "ChooseMove best",
     "\tClusterComm:       Async\n\tChooseMove:        Best\n\tCommunicationMode: Solution\n"
     "\tEquilibrium:       Global\n\tClustering:        MAX Speedup*Efficiency\n"
     "\tDoDistr:           no\n",
     "StrtSl=Init ClstrCmm=Asnc ChMv=best CommM=Sl Equil=Glob MinEff=1.1 DoDistr=no "},
    {"GroupWinsOverChooseMove", "CommunicateInCluster Group ChooseMove boltzmann",
     "\tClusterComm:       Group\n\tChooseMove:        Boltzmann\n\tCommunicationMode: Solution\n"
     "\tEquilibrium:       Global\n\tClustering:        MAX Speedup*Efficiency\n"
     "\tDoDistr:           no\n",
     "StrtSl=Init ClstrCmm=Grp ChMv=boltz CommM=Sl Equil=Glob MinEff=1.1 DoDistr=no "},
    {"GroupWinsInEitherOrder", "ChooseMove random CommunicateInCluster Group",
     "\tClusterComm:       Group\n\tChooseMove:        Random\n\tCommunicationMode: Solution\n"
     "\tEquilibrium:       Global\n\tClustering:        MAX Speedup*Efficiency\n"
     "\tDoDistr:           no\n",
     "StrtSl=Init ClstrCmm=Grp ChMv=rnd CommM=Sl Equil=Glob MinEff=1.1 DoDistr=no "},
    {"MoveLocalMinTauConstantSize",
     "CommunicationMode Move Equilibrium Local MinEff 0 DistributeSolutionAfterSubchain best "
     "ConstantSizeMove yes ExchangeFunctions MPI",
     "\tClusterComm:       Async\n\tChooseMove:        First\n\tCommunicationMode: Move\n"
     "\tEquilibrium:       Local\n\tClustering:        MIN tau_0\n\tDoDistr:           best\n"
     "\tConstantSizeMove:  yes\n",
     "StrtSl=Init ClstrCmm=Asnc ChMv=first CommM=Mv Equil=Loc MinEff=0 DoDistr=best "},
    {"EfficiencyBound", "MinEff 0.8 DistributeSolutionAfterSubchain boltzmann",
     "\tClusterComm:       Async\n\tChooseMove:        First\n\tCommunicationMode: Solution\n"
     "\tEquilibrium:       Global\n\tClustering:        MAX size with efficiency >= 0.8\n"
     "\tDoDistr:           bolzmann\n",
     "StrtSl=Init ClstrCmm=Asnc ChMv=first CommM=Sl Equil=Glob MinEff=0.8 DoDistr=boltz "},
    {"RandomDistribution", "DistributeSolutionAfterSubchain random Equilibrium Global",
     "\tClusterComm:       Async\n\tChooseMove:        First\n\tCommunicationMode: Solution\n"
     "\tEquilibrium:       Global\n\tClustering:        MAX Speedup*Efficiency\n"
     "\tDoDistr:           random\n",
     "StrtSl=Init ClstrCmm=Asnc ChMv=first CommM=Sl Equil=Glob MinEff=1.1 DoDistr=rnd "},
};

class ClusteringShownTest : public testing::TestWithParam<Shown> {};

// Unlike the refusal cases, this one names a known algorithm and lets the run finish, because the
// log line is checked as well as the display.
TEST_P(ClusteringShownTest, DisplayAndLog)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    // Distinct values are given for temperature, cooling ratio and subchain reduction so that they
    // can be recognised in the output. The acceptance ratio and frozen limit are left out, which
    // makes the 0.02 and 5 expected below the scheduler's defaults.
    dir.Write("test.cfg",
              Solver(kBase + GetParam().settings +
                     " SA_Scheduler SA_EasyScheduler { SA_Scheduler { initialtemperature 10 } "
                     "coolingratio 0.5 subchainlength 10 subchainreduction sqrt } algorithm SeqAlg"));
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
    ASSERT_TRUE(r.exited) << r.err;
    // Fatal, because the log is read further down and is only meaningful after a successful run.
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string display =
        "SA Konfiguration:\n\tEingabedatei:      qap20.dat\n\tAusgabedatei:      run.log\n"
        "\tStartSolution:     Initial\n" + GetParam().display +
        "SA_EasyScheduler Konfiguration:\n\tcooling factor:       0.5\n"
        "\tstart temperature:    10\n\tmax subchain length:  10\n\tMinAcceptRatio:       0.02\n"
        "\tFrozenlimit:          5\n\tsubchain shortening:  s\n";
    // The block is one string, so its lines must be adjacent and in order, while the output around
    // it is free to vary.
    EXPECT_NE(r.out.find(display), std::string::npos) << r.out;
    const std::string log = dir.Read("run.log");
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    ASSERT_EQ(log.rfind("Solv=Cluster NPROC=1 F=qap20.dat Z=", 0), 0u) << log;
    // Finds the start of the field after Z=, whose values differ between runs. The + 1 inside
    // steps over the blank before Z, or the search would stop on it at once. With "... F=qap20.dat
    // Z=1/2/3/4 StrtSl=", " Z=" is at 32, the search from 33 finds the blank at 42, and the next
    // field starts at 43.
    const size_t after_times = log.find(' ', log.find(" Z=") + 1) + 1;
    EXPECT_EQ(log.substr(after_times, GetParam().log.size()), GetParam().log) << log;
    // The starting temperature is fixed by the configuration; the value after the second T= is a
    // result of the run, so the match ends before it. The next check resumes behind it for the
    // same reason.
    EXPECT_NE(log.find(" Sched=Easy OT=MIN T(0)=10 T="), std::string::npos) << log;
    EXPECT_NE(log.find(" MinAc=0.02 FL=5 C=0.5 LN=10 Short=s PostE="), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Settings, ClusteringShownTest, testing::ValuesIn(kShown),
                         [](const testing::TestParamInfo<Shown>& info) {
                             // Names are unique within this table only; the differing fixture and
                             // prefix keep them apart from those of the refusal cases.
                             return std::string(info.param.name);
                         });

// StartSolution belongs inside the nested SA_Solver section, which kBase has already closed, so
// this case writes that section out in full. The settings table covers only the Initial start.
TEST(ClusteringConfig, RandomStartShownAndLogged)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("test.cfg",
              Solver(" SA_Solver { datafilename qap20.dat outputfilename run.log StartSolution Random } "
                     " SA_Scheduler SA_EasyScheduler { SA_Scheduler { initialtemperature 10 } "
                     "coolingratio 0.5 subchainlength 10 } algorithm SeqAlg"));
    const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\tStartSolution:     Random\n"), std::string::npos) << r.out;
    // The blanks on both sides make this match a whole field of the log line, not part of a longer
    // one.
    EXPECT_NE(dir.Read("run.log").find(" StrtSl=Rnd "), std::string::npos);
}

}  // namespace
