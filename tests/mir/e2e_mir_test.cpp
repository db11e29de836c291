// The multiple-independent-runs solver end to end: "SequentialMIR" and
// "MIR" on nug12 with short runs under the MPI launcher with 1, 2 and 4
// processes (the result files, the log line, the solution written once),
// the refusal of experiments that cannot advance, the guards of the fit,
// and the messages of the solver's section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "SA_MIRSolver.h"
#include "SA_QAPProblem.h"
#include "e2e.h"

namespace {

// nug12: 12 facilities, 66 swaps; the proven optimum is 578.
const int kNug12Optimum = 578;

std::string Nug12() { return e2e::Qaplib("nug12.dat"); }

// A whole configuration file for the MIR solver on nug12. solver: more
// keywords of the solver's own section; base: of its "SA_Solver" section;
// sched: of the schedule's section.
std::string Config(const std::string& solver, const std::string& base = "",
                   const std::string& sched = "SA_Scheduler { initaccratio 0.5 }")
{
    return "{\n SA_Solver SA_MIRSolver\n {\n  " + solver +
           "\n  SA_Solver { datafilename " + Nug12() +
           " solutionfilename best.sol outputfilename run.log randomseed 11 " + base +
           " }\n  SA_Scheduler SA_MIRScheduler { " + sched + " }\n }\n}\n";
}

// Runs the program with np processes in dir on the configuration text. The
// result holds the outputs of all processes one after the other, in rank
// order, each read with its lines joined (the launcher splits lines that a
// process writes in pieces).
e2e::Result RunJob(const e2e::TempDir& dir, int np, const std::string& config)
{
    dir.Write("test.cfg", config);
    e2e::LinkProgram(dir);
    const e2e::Job job = e2e::RunJob(np, {"./SA_QAP", "-cfg", "test.cfg"}, dir.path(), 240);
    e2e::Result r = job.result;
    r.out = job.AllOut();
    r.err = job.AllErr();
    return r;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// No NaN and no infinity in a text, in any of the spellings of the stream
// output.
bool HasNoNonNumbers(const std::string& text)
{
    static const std::regex bad("(^|[^A-Za-z])-?(nan|inf)([^A-Za-z]|$)", std::regex::icase);
    return !std::regex_search(text, bad);
}

std::vector<std::vector<double>> NumberLines(const std::string& text)
{
    std::vector<std::vector<double>> rows;
    for (const std::string& line : e2e::Lines(text)) {
        std::istringstream in(line);
        std::vector<double> row;
        double v;
        while (in >> v) row.push_back(v);
        EXPECT_TRUE(in.eof()) << line;
        rows.push_back(row);
    }
    return rows;
}

// The run lengths of the default experiment on nug12: from the
// neighbourhood size 66 below five times it, growing by 1.1.
const std::vector<int>& Nug12Lengths()
{
    static const std::vector<int> lengths = SA_MIRSolver::RunLengths(66, 330, 1.1f);
    return lengths;
}

// Reads the instance into a problem object of its own.
std::unique_ptr<SA_QAPProblem> LoadNug12()
{
    std::unique_ptr<SA_QAPProblem> p(new SA_QAPProblem());
    testing::internal::CaptureStdout();
    p->ReadProblemData(Nug12().c_str());
    testing::internal::GetCapturedStdout();
    return p;
}

// The solution file (stream form: "n cost", then the permutation) holds a
// permutation of the stated cost; the cost file the same cost. Returns it.
long long CheckSolutionFiles(const e2e::TempDir& dir)
{
    std::istringstream in(dir.Read("best.sol"));
    int n = 0;
    long long cost = -1;
    in >> n >> cost;
    EXPECT_EQ(n, 12);
    std::vector<int> p(12);
    for (int& v : p) in >> v;
    EXPECT_FALSE(in.fail()) << dir.Read("best.sol");
    std::vector<int> sorted = p;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < 12; ++k) EXPECT_EQ(sorted[static_cast<size_t>(k)], k);
    auto problem = LoadNug12();
    EXPECT_EQ(problem->FullCost(p.data()), cost);
    EXPECT_GE(cost, kNug12Optimum);
    EXPECT_TRUE(e2e::CostFileHolds(dir.Read("best.sol.cost"), cost, "best.sol"))
        << dir.Read("best.sol.cost");
    return cost;
}

// The statistics line of the job: one line in the log file, from the
// parallel base's statistics with the schedule's fragment.
void CheckLogLine(const e2e::TempDir& dir, long long cost)
{
    const std::vector<std::string> lines = e2e::Lines(dir.Read("run.log"));
    ASSERT_EQ(lines.size(), 1u) << dir.Read("run.log");
    const std::string& line = lines[0];
    static const std::regex shape(
        "Solv=Seq NPROC=1 F=nug12\\.dat Z=[0-9]+/[0-9]+/[0-9]+/[0-9]+ StartSol=Init  Sched=MIR "
        "OT=MIN T\\(0\\)=[0-9.e+-]+ T=[0-9.e+-]+ I=[0-9]+ N_dT=[0-9]+ N_acc=[0-9]+ N_upd=[0-9]+ "
        "E\\(0\\)=[0-9.e+-]+ E=[0-9.e+-]+ BestE=[0-9]+ TotalIter=[0-9]+ InitAccRatio=0\\.5 "
        "Alpha=[0-9.e+-]+ Betta=1 T_Reset=false PostE=([0-9]+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    EXPECT_EQ(m[1].str(), std::to_string(cost));
}

// The lines "Nr <rank> hat bei RunLength <L> Cost <c> in <s> seconds":
// per rank the run lengths and costs in their order.
struct RunLine {
    int length;
    double cost;
};
std::map<int, std::vector<RunLine>> RunLines(const std::string& out)
{
    std::map<int, std::vector<RunLine>> runs;
    static const std::regex line("^Nr ([0-9]+) hat bei RunLength ([0-9]+) Cost ([0-9.e+]+) in [0-9]+ seconds$");
    for (const std::string& l : e2e::Lines(out)) {
        std::smatch m;
        if (std::regex_match(l, m, line))
            runs[std::stoi(m[1])].push_back({std::stoi(m[2]), std::stod(m[3])});
    }
    return runs;
}

std::string DirectoryListing(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& n : names) all += n + " ";
    return all;
}

class MIRJobTest : public testing::TestWithParam<int> {};

TEST_P(MIRJobTest, SequentialMIR)
{
    const int np = GetParam();
    e2e::TempDir dir;
    const e2e::Result r = RunJob(dir, np, Config("algorithm SequentialMIR Samples 4", "verbose on"));
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (int rank = 0; rank < np; ++rank)
        EXPECT_EQ(Count(r.out, "Process " + std::to_string(rank) + " is alive on "), 1u);
    // The seed of the whole job, once.
    EXPECT_EQ(Count(r.out, "randomseed "), 1u);
    EXPECT_EQ(Count(r.out, "\nrandomseed 11\n"), 1u);
    EXPECT_EQ(Count(r.out, "SA_MIRSolver Konfiguration:\n"
                           "\tEpsilon:\t\t0.1\n\tDerivation:\t\t0\n\tMinimum_RunLength:\t66\n"
                           "\tMaximum_RunLength:\t330\n\tBetta_Runtime:\t\t1.1\n\tSamples:\t\t4\n"
                           "\tAnzahlRuns:\t\t1\n\tRunLaenge:\t\t66\n"),
              1u)
        << r.out;

    // Every process runs ceil(4 / np) samples of every length, then the
    // last run of the maximum length.
    const std::vector<int>& lengths = Nug12Lengths();
    const int per_process = (4 + np - 1) / np;
    const auto runs = RunLines(r.out);
    ASSERT_EQ(runs.size(), static_cast<size_t>(np));
    std::vector<double> sums(lengths.size(), 0.0);
    for (const auto& [rank, list] : runs) {
        ASSERT_EQ(list.size(), lengths.size() * per_process + 1) << rank;
        for (size_t k = 0; k + 1 < list.size(); ++k) {
            EXPECT_EQ(list[k].length, lengths[k % lengths.size()]) << rank << " " << k;
            sums[k % lengths.size()] += list[k].cost;
        }
        EXPECT_EQ(list.back().length, 330);
        EXPECT_EQ(Count(r.out, "Cost after 330 steps on " + std::to_string(rank) + " " +
                                   std::to_string(static_cast<long long>(list.back().cost)) + "\n"),
                  1u);
    }
    EXPECT_EQ(Count(r.out, "We'll make " + std::to_string(np) + " runs of length 330\n"), 1u);
    // The mean step times of the warming-up, reduced to rank 0 and shown
    // there; a job of one process has nothing to reduce.
    EXPECT_EQ(Count(r.out, "\ntime_accept "), np > 1 ? 1u : 0u) << r.out;
    EXPECT_EQ(Count(r.out, "SA_MIRScheduler: WarmingUp completed\n"), 1u);

    // pics/: the four result files, written once, complete.
    ASSERT_TRUE(dir.Exists("pics"));
    EXPECT_EQ(DirectoryListing(dir.file("pics")),
              "PowerLaw PowerLawAverage PowerLawFit PowerLawFit1 ");
    EXPECT_EQ(dir.Read("pics/PowerLawFit1"), "");

    // The averages: the mean final cost of all runs at each length.
    const auto average = NumberLines(dir.Read("pics/PowerLawAverage"));
    ASSERT_EQ(average.size(), lengths.size()) << dir.Read("pics/PowerLawAverage");
    for (size_t i = 0; i < lengths.size(); ++i) {
        ASSERT_EQ(average[i].size(), 2u);
        EXPECT_EQ(average[i][0], lengths[i]);
        const double mean = sums[i] / (np * per_process);
        EXPECT_NEAR(average[i][1], mean, 1e-4 * mean) << lengths[i];
        EXPECT_GE(average[i][1], kNug12Optimum);
    }

    // The measured points: ln N and ln(mean - best), for the lengths whose
    // mean lies above the best cost.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\nEbest  ([0-9]+)\n"))) << r.out;
    const double ebest = std::stod(m[1]);
    EXPECT_EQ(Count(r.out, "\nEbest  "), 1u);
    const auto points = NumberLines(dir.Read("pics/PowerLaw"));
    size_t expected_points = 0;
    for (size_t i = 0, p = 0; i < lengths.size(); ++i) {
        if (!(average[i][1] - ebest > 0.5)) continue;  // costs are whole numbers
        ++expected_points;
        ASSERT_LT(p, points.size());
        ASSERT_EQ(points[p].size(), 2u);
        EXPECT_NEAR(points[p][0], std::log(lengths[i]), 1e-5);
        EXPECT_NEAR(points[p][1], std::log(average[i][1] - ebest), 1e-4);
        ++p;
    }
    EXPECT_EQ(points.size(), expected_points);

    // The fitted line at every length, with the reported exponent as its
    // negated slope.
    const bool fitted = std::regex_search(r.out, m, std::regex("\nAlpha_praxis = ([-0-9.e]+)\n"));
    if (fitted && std::stod(m[1]) != 0.0 && r.err.find("K_praxis can't") == std::string::npos) {
        const double alpha = std::stod(m[1]);
        const auto fit = NumberLines(dir.Read("pics/PowerLawFit"));
        ASSERT_EQ(fit.size(), lengths.size());
        for (size_t i = 0; i < lengths.size(); ++i) {
            EXPECT_NEAR(fit[i][0], std::log(lengths[i]), 1e-5);
            if (i > 0) {
                EXPECT_NEAR((fit[i][1] - fit[0][1]) / (fit[i][0] - fit[0][0]), -alpha,
                            1e-3 * std::fabs(alpha) + 1e-4);
            }
        }
        EXPECT_EQ(Count(r.out, "\nK_praxis = "), 1u);
        EXPECT_EQ(Count(r.out, "\nN1_MIR = "), 1u);
    } else {
        EXPECT_EQ(dir.Read("pics/PowerLawFit"), "");
        EXPECT_NE(r.err.find("SA_MIRSolver: K_praxis can't be calculated\n"), std::string::npos);
    }

    // One writer of the solution; the log line states its cost.
    EXPECT_EQ(Count(r.out, "Best solution found:\n"), 1u) << r.out;
    const long long cost = CheckSolutionFiles(dir);
    CheckLogLine(dir, cost);
    EXPECT_TRUE(HasNoNonNumbers(r.out)) << r.out;
    EXPECT_TRUE(HasNoNonNumbers(dir.Read("run.log")));
    EXPECT_TRUE(HasNoNonNumbers(dir.Read("pics/PowerLaw") + dir.Read("pics/PowerLawFit") +
                                dir.Read("pics/PowerLawAverage")));
}

TEST_P(MIRJobTest, MIR)
{
    const int np = GetParam();
    e2e::TempDir dir;
    const e2e::Result r = RunJob(dir, np, Config("algorithm MIR Samples 3"));
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    // One parallel run per sample and length, reported once by rank 0.
    const std::vector<int>& lengths = Nug12Lengths();
    const std::string p = std::to_string(np);
    const std::regex run_line("^" + p + " Processors RunLength ([0-9]+) Objective ([0-9]+) in [0-9]+ seconds$");
    const std::regex avg_line("^Average: " + p + " Processors RunLength ([0-9]+) Objective ([0-9.e+]+)$");
    std::vector<double> sums(lengths.size(), 0.0);
    size_t runs = 0;
    std::vector<std::pair<int, double>> averages;
    for (const std::string& l : e2e::Lines(r.out)) {
        std::smatch m;
        if (std::regex_match(l, m, run_line)) {
            EXPECT_EQ(std::stoi(m[1]), lengths[runs % lengths.size()]) << l;
            EXPECT_GE(std::stod(m[2]), kNug12Optimum);
            sums[runs % lengths.size()] += std::stod(m[2]);
            ++runs;
        } else if (std::regex_match(l, m, avg_line)) {
            averages.emplace_back(std::stoi(m[1]), std::stod(m[2]));
        }
    }
    EXPECT_EQ(runs, 3 * lengths.size());
    // The average of a length is the mean over the samples of the best
    // final cost of each parallel run: the other processes add nothing.
    ASSERT_EQ(averages.size(), lengths.size()) << r.out;
    for (size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_EQ(averages[i].first, lengths[i]);
        EXPECT_NEAR(averages[i].second, sums[i] / 3, 1e-4 * sums[i]) << lengths[i];
    }
    EXPECT_EQ(Count(r.out, "Barrier 1 66 330 3\n"), static_cast<size_t>(np));
    EXPECT_EQ(Count(r.out, "Barrier 2\n"), static_cast<size_t>(np));
    // No fit in this algorithm: nothing under pics/.
    EXPECT_FALSE(dir.Exists("pics"));

    EXPECT_EQ(Count(r.out, "Best found solution has the value of "), 1u) << r.out;
    const long long cost = CheckSolutionFiles(dir);
    CheckLogLine(dir, cost);
    EXPECT_TRUE(HasNoNonNumbers(r.out + dir.Read("run.log")));
}

INSTANTIATE_TEST_SUITE_P(Processes, MIRJobTest, testing::Values(1, 2, 4));

TEST(MIRRefusal, ExperimentsThatCannotAdvanceEndTheJob)
{
    struct Case {
        const char* keywords;
        const char* message;
    };
    const Case cases[] = {
        {"Betta_Runtime 1", "Betta_Runtime 1 must be a number greater than 1, or the run lengths do not grow!"},
        {"Betta_Runtime 0.9", "Betta_Runtime 0.9 must be a number greater than 1, or the run lengths do not grow!"},
        {"Minimum_RunLength -3", "Minimum_RunLength -3 must be at least 1!"},
        {"Maximum_RunLength 50", "Maximum_RunLength 50 must be greater than Minimum_RunLength 66, or there is no run length to run!"},
        {"Samples -2", "Samples -2 must be at least 1!"},
        {"Minimum_RunLength 1 Maximum_RunLength 2000000000 Betta_Runtime 1.0000001",
         "the run lengths from 1 below 2000000000 growing by 1 are more than the 99999 an experiment holds!"},
    };
    // Each case with one of the two experiments, in turn.
    int turn = 0;
    for (const Case& c : cases) {
        for (const char* algorithm : {(turn++ % 2 == 0) ? "MIR" : "SequentialMIR"}) {
            e2e::TempDir dir;
            const e2e::Result r =
                RunJob(dir, 2, Config(std::string("algorithm ") + algorithm + " " + c.keywords));
            SCOPED_TRACE(std::string(c.keywords) + " " + algorithm);
            ASSERT_TRUE(r.exited) << r.err;
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_EQ(Count(r.out, std::string("In SA_MIRSolver::ReadConfig: ") + c.message + "\n"), 1u)
                << r.out;
            EXPECT_EQ(Count(r.out, "Barrier"), 0u);
            EXPECT_EQ(Count(r.out, "Nr "), 0u);
            EXPECT_FALSE(dir.Exists("pics"));
            EXPECT_FALSE(dir.Exists("run.log"));
            EXPECT_FALSE(dir.Exists("best.sol"));
        }
    }
}

TEST(MIRFit, RunsThatBeatTheReferenceGiveNoFit)
{
    // A reference far above every cost: every mean beats it, no point has
    // a logarithm, and no run length is made up.
    e2e::TempDir dir;
    const e2e::Result r = RunJob(dir, 2, Config("algorithm SequentialMIR Samples 2 Ebest 100000"));
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, " left out of the fit: its mean cost "), Nug12Lengths().size()) << r.out;
    EXPECT_EQ(Count(r.err, "SA_MIRSolver: K_praxis can't be calculated\n"), 2u) << r.err;
    EXPECT_EQ(Count(r.err, "SA_MIRSolver: N1_MIR can't be calculated\n"), 1u) << r.err;
    EXPECT_EQ(Count(r.out, "Alpha_praxis = "), 0u);
    EXPECT_EQ(Count(r.out, "N1_MIR = "), 0u);
    EXPECT_EQ(dir.Read("pics/PowerLaw"), "");
    EXPECT_EQ(dir.Read("pics/PowerLawFit"), "");
    EXPECT_EQ(e2e::Lines(dir.Read("pics/PowerLawAverage")).size(), Nug12Lengths().size());
    // The fallback run length of oldMIR is the neighbourhood size.
    EXPECT_EQ(Count(r.out, "\tRunLaenge:\t\t66\n"), 2u) << r.out;
    EXPECT_EQ(Count(r.out, "We'll make 2 runs of length 330\n"), 1u);
    EXPECT_TRUE(HasNoNonNumbers(r.out + r.err + dir.Read("run.log")));
}

TEST(MIRFit, TargetOfZeroHasNoRunLength)
{
    e2e::TempDir dir;
    const e2e::Result r = RunJob(dir, 1, Config("algorithm SequentialMIR Samples 2 Epsilon 0"));
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.err, "SA_MIRSolver: N1_MIR can't be calculated\n"), 1u) << r.err;
    EXPECT_EQ(Count(r.out, "N1_MIR = "), 0u);
    EXPECT_TRUE(HasNoNonNumbers(r.out + r.err));
}

// The fit's exponent, constant and reference cost as the run reported
// them; false when there was no falling power law.
bool FittedLaw(const e2e::Result& r, double* alpha, double* k, double* ebest)
{
    std::smatch m;
    if (!std::regex_search(r.out, m, std::regex("\nAlpha_praxis = ([-0-9.e+]+)\n"))) return false;
    *alpha = std::stod(m[1]);
    if (!std::regex_search(r.out, m, std::regex("\nK_praxis = ([-0-9.e+]+)\n"))) return false;
    *k = std::stod(m[1]);
    if (!std::regex_search(r.out, m, std::regex("\nEbest  ([0-9]+)\n"))) return false;
    *ebest = std::stod(m[1]);
    return *alpha > 0.0;
}

TEST(MIRFit, RunLengthBeyondTheTimeLimitIsClamped)
{
    // A tiny target needs a run far longer than the time limit allows at
    // the measured time per move.
    e2e::TempDir dir;
    const e2e::Result r =
        RunJob(dir, 2, Config("algorithm SequentialMIR Samples 2 Epsilon 1e-12", "verbose on",
                              "SA_Scheduler { initaccratio 0.5 timelimit 5 }"));
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    double alpha = 0, k = 0, ebest = 0;
    if (!FittedLaw(r, &alpha, &k, &ebest)) GTEST_SKIP() << "these runs gave no falling power law";
    const double n1 = k * std::pow(1e-12 * ebest, -1.0 / alpha);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("\ntime_accept ([0-9.e+-]+) "))) << r.out;
    const double fits = 5.0 / std::stod(m[1]);
    if (!(n1 > 2 * fits)) GTEST_SKIP() << "the derived run length fits the limit";
    ASSERT_TRUE(std::regex_search(r.out, m,
                                  std::regex("\nSA_MIRSolver: N1_MIR [0-9.e+]+ does not fit the "
                                             "time limit of 5 seconds; ([0-9]+) is used!\n")))
        << r.out;
    const std::string used = m[1];
    EXPECT_NEAR(std::stod(used), fits, 1e-4 * fits);
    EXPECT_EQ(Count(r.out, "\nN1_MIR = " + used + "\n"), 1u) << r.out;
    EXPECT_TRUE(HasNoNonNumbers(r.out + r.err));
}

TEST(MIRFit, RunLengthBeyondAnUnsignedLongIsClamped)
{
    e2e::TempDir dir;
    const e2e::Result r =
        RunJob(dir, 1, Config("algorithm SequentialMIR Samples 2 Epsilon 1e-25", "verbose on"));
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    double alpha = 0, k = 0, ebest = 0;
    if (!FittedLaw(r, &alpha, &k, &ebest)) GTEST_SKIP() << "these runs gave no falling power law";
    const double n1 = k * std::pow(static_cast<double>(1e-25f * static_cast<float>(ebest)), -1.0 / alpha);
    const std::string max = std::to_string(std::numeric_limits<unsigned long>::max());
    if (!std::isfinite(n1)) {
        EXPECT_EQ(Count(r.err, "SA_MIRSolver: N1_MIR can't be calculated\n"), 1u) << r.err;
    } else if (n1 > 2e19) {
        EXPECT_EQ(Count(r.out, " exceeds the largest run length; " + max + " is used!\n"), 1u)
            << r.out;
        EXPECT_EQ(Count(r.out, "\nN1_MIR = " + max + "\n"), 1u) << r.out;
    } else {
        GTEST_SKIP() << "the derived run length " << n1 << " fits an unsigned long";
    }
    EXPECT_TRUE(HasNoNonNumbers(r.out + r.err));
}

TEST(MIRResults, UnwritablePicsIsSaidOnce)
{
    e2e::TempDir dir;
    dir.Write("pics", "not a directory\n");
    const e2e::Result r = RunJob(dir, 2, Config("algorithm SequentialMIR Samples 2"));
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "SA_MIRSolver: the results of the fit cannot be written into "
                           "pics/PowerLawAverage, pics/PowerLaw, pics/PowerLawFit, "
                           "pics/PowerLawFit1!\n"),
              1u)
        << r.out;
    EXPECT_EQ(dir.Read("pics"), "not a directory\n");
    EXPECT_TRUE(dir.Exists("best.sol"));
}

TEST(MIRResults, WithoutLogFileTheLineGoesToStandardOutputOnce)
{
    e2e::TempDir dir;
    std::string config = Config("algorithm MIR Samples 1");
    config.replace(config.find("outputfilename run.log "), 23, "");
    const e2e::Result r = RunJob(dir, 2, config);
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "Cannot open logfile ! Logging to standard output:\nSolv=Seq NPROC=1 "
                           "F=nug12.dat Z="),
              1u)
        << r.out;
    EXPECT_EQ(Count(r.out, "Cannot open logfile"), 1u);
}

TEST(MIRResults, PictureFilesOfTheJobAreWholeLines)
{
    // Every process anneals, but only process 0 writes the schedule's
    // picture files: each line an integer and a number.
    e2e::TempDir dir;
    std::filesystem::create_directory(dir.file("pictures"));
    const e2e::Result r =
        RunJob(dir, 2, Config("algorithm SequentialMIR Samples 2", "",
                              "SA_Scheduler { initaccratio 0.5 picturedirectory pictures }"));
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    static const std::regex line("[0-9]+ -?[0-9.e+-]+");
    for (const char* name : {"CostFunction", "BestCostFunktion", "Temperature"}) {
        const std::vector<std::string> lines = e2e::Lines(dir.Read(std::string("pictures/") + name));
        EXPECT_FALSE(lines.empty()) << name;
        size_t bad = 0;
        for (const std::string& l : lines)
            if (!std::regex_match(l, line)) ++bad;
        EXPECT_EQ(bad, 0u) << name;
    }
}

TEST(MIRResults, EarlierResultsAreReplacedWhole)
{
    e2e::TempDir dir;
    std::filesystem::create_directory(dir.file("pics"));
    dir.Write("pics/PowerLawAverage", std::string(100000, 'x'));
    const e2e::Result r = RunJob(dir, 2, Config("algorithm SequentialMIR Samples 2"));
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto average = NumberLines(dir.Read("pics/PowerLawAverage"));
    EXPECT_EQ(average.size(), Nug12Lengths().size());
    EXPECT_EQ(DirectoryListing(dir.file("pics")),
              "PowerLaw PowerLawAverage PowerLawFit PowerLawFit1 ");
}

TEST(MIRShipped, ExampleConfigurationRunsWithTwoProcesses)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    std::ifstream in(e2e::SourceFile("data/mir.cfg"));
    std::ostringstream text;
    text << in.rdbuf();
    const e2e::Result r = RunJob(dir, 2, text.str());
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "We'll make 2 runs of length 950\n"), 1u) << r.out;
    EXPECT_EQ(e2e::Lines(dir.Read("qap.log")).size(), 1u);
    EXPECT_TRUE(dir.Exists("qap20.dat.solution"));
    EXPECT_EQ(e2e::Lines(dir.Read("pics/PowerLawAverage")).size(),
              SA_MIRSolver::RunLengths(190, 950, 1.1f).size());
}

// The section's messages, in a single process started without the launcher.
TEST(MIRSection, Messages)
{
    struct Case {
        std::string config;
        int status;  // of the program
        std::vector<std::string> printed;
        std::vector<std::string> absent;
    };
    const std::string data = "SA_Solver { datafilename " + Nug12() + " }";
    const std::string failed = "ReadConfing for Solver failed!\n";
    const Case cases[] = {
        {"{ SA_Solver SA_MIRSolver { algorithm TestMIRScheduler Foo 3 " + data + " } }", 1,
         {"In SA_MIRSolver::ReadConfig unrecognized keyword \"Foo\"\n" + failed},
         {"unrecognized keyword \"3\"", "Barrier", "Nr "}},
        {"{ SA_Solver SA_MIRSolver { " + data + " } }", 1,
         {"Unknown algorithm SeqAlg specified!\n"},
         {"Barrier"}},
        {"{ SA_Solver SA_MIRSolver { algorithm Foo " + data + " } }", 1,
         {"Unknown algorithm Foo specified!\n"},
         {"Barrier"}},
        {"{ SA_Solver SA_MIRSolver { algorithm MIRTest " + data + " } }", 0, {},
         {"Unknown algorithm", "Barrier"}},
        {"{ SA_Solver SA_MIRSolver { SA_Scheduler SA_AartsScheduler { } " + data + " } }", 1,
         {"Wrong Scheduler SA_AartsScheduler!\n" + failed},
         {"Unknown algorithm"}},
        {"{ SA_Solver SA_MIRSolver algorithm MIR }", 1,
         {"Config file section for SA_MIRSolver does not begin with {!\n" + failed},
         {}},
        {"{ SA_Solver SA_MIRSolver { algorithm MIR SA_Scheduler SA_EasyScheduler { } " + data + " } }",
         1,
         {"In SA_MIRSolver::ReadConfig: algorithm MIR needs the scheduler SA_MIRScheduler!\n" +
          failed},
         {"Barrier"}},
        {"{ SA_Solver SA_MIRSolver { algorithm TestMIRScheduler Fraction 0 " + data + " } }", 0,
         {"In SA_MIRSolver::ReadConfig: Fraction 0 is not a positive divisor; 1 is used!\n"},
         {"failed"}},
        {"{ SA_Solver SA_MIRSolver { algorithm TestMIRScheduler SA_Scheduler SA_MIRScheduler { "
         "SA_Scheduler { foo } } " + data + " } }",
         1,
         {"In SA_Scheduler::ReadConfig unrecognized keyword \"foo\"\n"
          "ReadConfing for Scheduler failed!\nReadConfing for Scheduler failed!\n" + failed},
         {}},
        {"{ SA_Solver SA_MIRSolver { algorithm TestMIRScheduler SA_Scheduler SA_MIRScheduler "
         "Alpha } " + data + " } }",
         1,
         {"In SA_MIRScheduler::ReadConfig: config file section does not begin with {!\n"
          "ReadConfing for Scheduler failed!\n" + failed},
         {}},
        {"{ SA_Solver SA_MIRSolver { algorithm MIR Epsilon nan " + data + " } }", 1,
         {"In SA_MIRSolver::ReadConfig: bad value nan for Epsilon specified!\n" + failed},
         {"Barrier"}},
        {"{ SA_Solver SA_MIRSolver { algorithm TestMIRScheduler } }", 1,
         {"In SA_MIRSolver::ReadConfig: no datafilename specified!\n" + failed},
         {}},
        {"{ SA_Solver SA_MIRSolver { } }", 1,
         {"In SA_MIRSolver::ReadConfig: no datafilename specified!\n" + failed},
         {}},
    };
    for (const Case& c : cases) {
        e2e::TempDir dir;
        dir.Write("test.cfg", c.config);
        const e2e::Result r = e2e::RunHere(dir, {"-cfg", "test.cfg"});
        SCOPED_TRACE(c.config);
        ASSERT_TRUE(r.exited) << r.err;
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(Count(r.out, "MPI nicht initialisiert! Initialisiere MPI...\n"), 1u) << r.out;
        EXPECT_EQ(Count(r.out, "Process 0 is alive on "), 1u) << r.out;
        for (const std::string& text : c.printed) EXPECT_EQ(Count(r.out, text), 1u) << r.out;
        for (const std::string& text : c.absent) EXPECT_EQ(Count(r.out, text), 0u) << text << r.out;
    }
}

}  // namespace
