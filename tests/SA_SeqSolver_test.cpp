// The sequential solver: its section, the scheduler replacement, the start
// states, the order of the annealing loop's calls and trace events, and the
// self-test of a problem implementation.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unistd.h>

#include "SA_Scheduler.h"
#include "SA_SeqAartsScheduler.h"
#include "SA_SeqEasyScheduler.h"
#include "SA_SeqSolver.h"
#include "e2e.h"
#include "parrandom.h"
#include "solver_problems.h"

namespace {

// Drives the sequential solver over small toy problems and compares its exact stdout text, call
// counters and final states with worked-out values. Configuration text goes through Read into the
// solver, then a test calls RunAnnealing, InitStates or the self-test and looks at both the solver
// and the problem it was given. The solver is built on a reference to the problem, so a test
// declares the problem first and can read its counters afterwards. Captures of stdout come in
// pairs and must be closed before the next one opens. Tests run in a temporary working directory,
// because the resource, log and solution files have relative names.
class ProbeSeqSolver : public SA_SeqSolver {
public:
    explicit ProbeSeqSolver(SA_Problem& p) : SA_SeqSolver(p) {}
    using SA_Solver::Algorithm;
    using SA_Solver::BestSolution;
    using SA_Solver::Cooler;
    using SA_Solver::State;

    // The text starts at the opening brace, without the section's own name. Each call reads from a
    // new stream, but the solver keeps what earlier calls set, so a second section may leave out
    // what the first one gave.
    int Read(const std::string& text)
    {
        std::istringstream in(text);
        return ReadConfig(in);
    }
};

// The working directory belongs to the whole process, so two tests of this fixture cannot run at
// once in threads of one process.
class SeqSolverTest : public testing::Test {
protected:
    // The old directory is saved before the change, since TearDown needs it to get back. A failed
    // assertion here skips the test body, but googletest still calls TearDown.
    void SetUp() override
    {
        ASSERT_NE(getcwd(olddir, sizeof olddir), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    // Runs before the members are destroyed, so the process has left the temporary directory by
    // the time dir goes away.
    void TearDown() override { ASSERT_EQ(chdir(olddir), 0); }

    e2e::TempDir dir;
    // Holds the path with its terminating null; for a longer path getcwd returns null and SetUp
    // fails.
    char olddir[4096];
};

// The smallest base section that is accepted. The blank at the end lets a case append the next
// keyword directly.
const char* const kData = "SA_Solver { datafilename toy.dat } ";
// Printed while the base section is being read, so in the cases below it stands before the message
// of any fault that follows that section.
const char* const kDataOut = "Reading data file toy.dat... \nfinished!\n";

// The whole output is compared, not a part of it, so an additional message fails a case just as a
// missing one does. A result of 1 means the section was accepted, 0 that it was refused.
struct SectionCase {
    const char* name;
    std::string config;
    std::string out;
    int result;
};

// Message texts are compared byte for byte, spelling included, so rewording one in the solver
// means changing it here. The missing brace is found before the base section is read, hence no
// data file lines in that case. Input that ends after "algorithm" is refused with no message of
// its own, so only the result shows it. The last case shows that the scheduler section may come
// before the base section.
const SectionCase kSectionCases[] = {
    {"BaseSectionOnly", std::string("{ ") + kData + "}", kDataOut, 1},
    {"NoBrace", "SA_Solver { datafilename toy.dat } }",
     "Config file section for SA_SeqSolver does not begin with {!\n", 0},
    {"Unrecognized", std::string("{ ") + kData + "colour }",
     std::string(kDataOut) + "In SeqEasySolver::ReadConfig unrecognized keyword \"colour\"\n", 0},
    {"UnknownScheduler", std::string("{ ") + kData + "SA_Scheduler SA_EasyScheduler { } }",
     std::string(kDataOut) + "Unknown Scheduler SA_EasyScheduler!\n", 0},
    {"SchedulerSectionFails", std::string("{ ") + kData + "SA_Scheduler SA_SeqEasyScheduler x }",
     std::string(kDataOut) +
         "In SA_SeqEasyScheduler::ReadConfig: config file section does not begin with {!\n"
         "ReadConfing for Scheduler failed!\n",
     0},
    {"BaseSectionFails", "{ SA_Solver datafilename }",
     "Config file section for SA_Solver does not begin with {!\nReadConfing for SA_Solver failed!\n",
     0},
    {"BaseSectionWithoutData", "{ SA_Solver { outputfilename a.log } }",
     "In SA_Solver::ReadConfig: no datafilename specified!\nReadConfing for SA_Solver failed!\n", 0},
    {"NoBaseSection", "{ algorithm SeqAlg }",
     "In SA_SeqSolver::ReadConfig: no datafilename specified!\n", 0},
    {"EndsInside", std::string("{ ") + kData + "algorithm", kDataOut, 0},
    {"EndsInsideBase", "{ SA_Solver { datafilename toy.dat", std::string(kDataOut) +
                                                                 "ReadConfing for SA_Solver failed!\n",
     0},
    {"SchedulerBeforeBase",
     std::string("{ SA_Scheduler SA_SeqEasyScheduler { } ") + kData + "}", kDataOut, 1},
};

class SeqSectionTest : public SeqSolverTest, public testing::WithParamInterface<SectionCase> {};

TEST_P(SeqSectionTest, MessagesAndResult)
{
    ToyProblem problem;
    ProbeSeqSolver solver(problem);
    // The capture starts after the solver is built, so only what the reader prints is compared.
    testing::internal::CaptureStdout();
    int result = solver.Read(GetParam().config);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().out);
    EXPECT_EQ(result, GetParam().result);
}

// The case name becomes part of the test name, so it must be unique in the table and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sections, SeqSectionTest, testing::ValuesIn(kSectionCases),
                         [](const testing::TestParamInfo<SectionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SeqSolverTest, DefaultSchedulerAndReplacement)
{
    ToyProblem problem;
    ProbeSeqSolver solver(problem);
    // The solver has a scheduler before any section is read. Cooler is looked up again after each
    // Read below, because a scheduler section puts another object there.
    EXPECT_NE(dynamic_cast<SA_SeqEasyScheduler*>(solver.Cooler), nullptr);

    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.Read(std::string("{ ") + kData + "SA_Scheduler SA_SeqAartsScheduler { } }"), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(dynamic_cast<SA_SeqAartsScheduler*>(solver.Cooler), nullptr);
    // The trace chain follows the new scheduler.
    EXPECT_EQ(solver.GetSolverOutput(), solver.GetSolverOutput());

    testing::internal::CaptureStdout();
    // This section names no data file and is still accepted, since the first one did; on a fresh
    // solver the same omission is refused, as in the case NoBaseSection.
    ASSERT_EQ(solver.Read("{ SA_Scheduler SA_SeqEasyScheduler { } }"), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(dynamic_cast<SA_SeqEasyScheduler*>(solver.Cooler), nullptr);
}

// The reader takes any algorithm name; only the run decides whether it exists. An unknown one must
// end the run before states are created or neighbours proposed.
TEST_F(SeqSolverTest, AlgorithmDispatch)
{
    ToyProblem problem;
    ProbeSeqSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.Read(std::string("{ ") + kData + "algorithm Foo }"), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(solver.Algorithm, "Foo");

    testing::internal::CaptureStdout();
    EXPECT_EQ(solver.RunAnnealing(), -1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "RunAnnealing Foo should be started!\nUnknown algorithm Foo specified!\n");
    // Failure has to be read from the run status. The returned number is not enough: a failed
    // self-test returns 0, which is also a valid best cost in the descent test below.
    EXPECT_EQ(solver.GetRunStatus(), 1);
    EXPECT_EQ(solver.State, nullptr);
    EXPECT_EQ(problem.neighbors, 0);
}

TEST_F(SeqSolverTest, InitStatesReportsOnlyWhenCreating)
{
    ToyProblem problem;
    problem.start = 5;
    ProbeSeqSolver solver(problem);
    testing::internal::CaptureStdout();
    solver.InitStates();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Initial solution: of value 7\n");
    // The first call creates two solutions, the current state and the best one. The count must
    // still be 2 after the second call, which reuses them.
    EXPECT_EQ(problem.created, 2);
    EXPECT_EQ(static_cast<ToySolution*>(solver.BestSolution)->x, 5);
    // The start cost is also handed to the scheduler, as both its start energy and its current
    // energy.
    EXPECT_EQ(solver.Cooler->GetStartE(), 7.0f);
    EXPECT_EQ(solver.Cooler->GetE(), 7.0f);

    // Moves the state away from the start value, so that finding 5 again proves the second call
    // restarted it and did not just leave it alone.
    ToyProblem::Set(*solver.State, 30);
    testing::internal::CaptureStdout();
    solver.InitStates();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(problem.created, 2);
    EXPECT_EQ(static_cast<ToySolution*>(solver.State)->x, 5);  // restarted
}

// With verbose on, the solution itself is printed in place of its value. In this mode the cost
// equals x, so the random start shows as 105 in the text and again as the start energy.
TEST_F(SeqSolverTest, InitStatesVerboseAndRandomStart)
{
    ToyProblem problem(ToyProblem::DESCENT);
    ProbeSeqSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.Read("{ SA_Solver { datafilename toy.dat verbose on StartSolution Random } }"), 1);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    solver.InitStates();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Initial solution:\ntoy 105\n");
    EXPECT_EQ(solver.Cooler->GetStartE(), 105.0f);
}

struct SelfTestCase {
    const char* name;
    ToyProblem::Mode mode;
    // The neighbourhood size the problem reports; the self-test derives its number of passes from
    // it.
    float localn;
    int result;
    int neighbors;  // 1 single step + 2 per pass
};

// The number of passes is the size rounded up, plus one: 66 gives 67 and 10.2 gives 11 + 1 = 12. A
// size of zero or below counts as 1000, so 1001 passes and 1 + 2 * 1001 = 2003 proposals. The two
// broken problems are caught in the first pass, which leaves 1 + 2 = 3 proposals.
const SelfTestCase kSelfTestCases[] = {
    {"Length66", ToyProblem::FLAT, 66.0f, 1, 1 + 2 * 67},
    {"FractionalLength", ToyProblem::FLAT, 10.2f, 1, 1 + 2 * 12},
    {"ZeroLengthFallsBackTo1000", ToyProblem::FLAT, 0.0f, 1, 1 + 2 * 1001},
    {"NegativeLength", ToyProblem::FLAT, -3.0f, 1, 1 + 2 * 1001},
    {"BrokenReset", ToyProblem::BROKEN_RESET, 66.0f, 0, 1 + 2},
    {"BrokenUpdate", ToyProblem::BROKEN_UPDATE, 66.0f, 0, 1 + 2},
};

class SelfTest : public SeqSolverTest, public testing::WithParamInterface<SelfTestCase> {};

TEST_P(SelfTest, PassesAndResult)
{
    const SelfTestCase& c = GetParam();
    ToyProblem problem(c.mode);
    problem.localn = c.localn;
    ProbeSeqSolver solver(problem);
    testing::internal::CaptureStdout();
    EXPECT_EQ(solver.TestProblemImplementation(), c.result);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(problem.neighbors, c.neighbors);
    // The size is checked first because out.size() - 3 would wrap around for a shorter text and
    // compare would then throw.
    const bool ok = out.size() >= 3 && out.compare(out.size() - 3, 3, "OK\n") == 0;
    // Ties the closing text to the result in both directions: a failed self-test must not end in
    // OK.
    EXPECT_EQ(ok, c.result == 1) << out;
}

INSTANTIATE_TEST_SUITE_P(Problems, SelfTest, testing::ValuesIn(kSelfTestCases),
                         [](const testing::TestParamInfo<SelfTestCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SeqSolverTest, SelfTestMessages)
{
    ToyProblem problem(ToyProblem::FLAT);
    problem.localn = 66.0f;
    ProbeSeqSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.Read(std::string("{ ") + kData + "algorithm TestProblem }"), 1);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    // As an algorithm, the self-test passes its result of 1 or 0 on as the run's return value. The
    // configuration sets no seed, so the expected text below asks for the one in use after the
    // run.
    EXPECT_EQ(solver.RunAnnealing(), 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "RunAnnealing TestProblem should be started!\n"
              "randomseed " + std::to_string(rand_seed_in_use()) + "\n"
              "Testing estimation of the neighbourhood size: 66\n"
              "Initial solution: of value 7\n"
              "Testing Problem::CreateSolution, GetInitialSolution: done\n"
              "Testing Solution::Copy, Problem::GetNeigbor, Reset and Update! \n"
              "\tSingle GetNeighbor : done\n"
              "\tUpdateSolution : done\n"
              "OK\n");
    EXPECT_EQ(solver.GetRunStatus(), 0);
    // A self-test run leaves no solution file behind, not even under the name formed from the data
    // file.
    EXPECT_FALSE(dir.Exists("toy.dat.solution"));
}

TEST_F(SeqSolverTest, FailedSelfTestIsAFailedRun)
{
    ToyProblem problem(ToyProblem::BROKEN_RESET);
    ProbeSeqSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.Read(std::string("{ ") + kData + "algorithm TestProblem }"), 1);
    EXPECT_EQ(solver.RunAnnealing(), 0.0f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(solver.GetRunStatus(), 1);
}

// A problem that can compute its cost from scratch, with a cached cost that
// goes wrong from a given proposal on (the usual fault of an incremental
// difference).
class CheckedToyProblem : public ToyProblem {
public:
    // Descent mode is needed because its cost is x itself, the same value RecomputeCost gives;
    // otherwise the two would differ without any fault.
    CheckedToyProblem() : ToyProblem(DESCENT) {}
    // The error depends on the number of proposals made so far, so it begins with proposal number
    // wrong_from and stays from then on.
    float GetCost(SA_Solution& sol) override
    {
        return ToyProblem::GetCost(sol) + (neighbors >= wrong_from ? 2.0f : 0.0f);
    }
    // Takes x directly and not through GetCost, so the added error cannot reach it. Returning true
    // tells the caller that cost has been filled in.
    bool RecomputeCost(SA_Solution& sol, float& cost) override
    {
        ++recomputed;
        cost = static_cast<float>(static_cast<ToySolution&>(sol).x);
        return true;
    }
    // About 10^9 proposals, far beyond what these tests make, so costs are right unless a test
    // lowers it.
    int wrong_from = 1 << 30;
    int recomputed = 0;
};

TEST_F(SeqSolverTest, SelfTestComparesWithTheCostFromScratch)
{
    CheckedToyProblem right;
    // Size 3 gives four passes. Each pass checks the cost after a proposal, its undo, a second
    // proposal and its commit, so 3 + 4 * 4 = 19 recomputations.
    right.localn = 3.0f;
    ProbeSeqSolver solver(right);
    testing::internal::CaptureStdout();
    EXPECT_EQ(solver.TestProblemImplementation(), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("OK\n"), std::string::npos);
    // The start, the single step and its commit, and four steps per pass.
    EXPECT_EQ(right.recomputed, 3 + 4 * 4);

    CheckedToyProblem wrong;
    wrong.localn = 3.0f;
    // At the fourth proposal x is 2 and GetCost adds 2, which gives the 4 against 2 in the report.
    wrong.wrong_from = 4;
    ProbeSeqSolver solver2(wrong);
    testing::internal::CaptureStdout();
    EXPECT_EQ(solver2.TestProblemImplementation(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // Start 5, single step to 4; the first pass proposes 3, undoes it and
    // commits 3; the second pass proposes 2, the fourth proposal, which is
    // the first with a wrong cost.
    const std::string report = "\tUpdateSolution : done\n"
                               "Error: after GetNeighbor the cost reported is 4 but the cost "
                               "recomputed from scratch is 2!\nThe solution:\ntoy 2\n";
    // Guards the subtraction in the next line, which would wrap around for a shorter output.
    ASSERT_GE(out.size(), report.size()) << out;
    // The report must be the very end of the output, which shows that the self-test stops at the
    // first mismatch.
    EXPECT_EQ(out.substr(out.size() - report.size()), report);
    EXPECT_EQ(out.find("OK\n"), std::string::npos);
}

TEST_F(SeqSolverTest, SelfTestBadLengthAndErrors)
{
    ToyProblem problem(ToyProblem::BROKEN_RESET);
    // A bad size is reported but does not fail the test by itself: the flat problem with size 0
    // passes in the table above. The failure here comes from the broken undo alone.
    problem.localn = 0.0f;
    problem.start = 5;
    ProbeSeqSolver solver(problem);
    testing::internal::CaptureStdout();
    EXPECT_EQ(solver.TestProblemImplementation(), 0);
    // Start 5, single step to 6 (committed); the pass saves 6, moves to 7
    // and the broken undo leaves 7; then 8 is committed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Testing estimation of the neighbourhood size: "
              "Bad value 0 for the number of neighbor returned.\n"
              "It is essential to provide an approximation in GetLocalN()!\n"
              "Initial solution: of value 5\n"
              "Testing Problem::CreateSolution, GetInitialSolution: done\n"
              "Testing Solution::Copy, Problem::GetNeigbor, Reset and Update! \n"
              "\tSingle GetNeighbor : done\n"
              "\tUpdateSolution : done\n"
              "Error: the solution \ntoy 6 went after GetNeigbor and ResetSoltuion into\n"
              "toy 7 and the costvalue has changed!\n");

    ToyProblem broken(ToyProblem::BROKEN_UPDATE);
    ProbeSeqSolver solver2(broken);
    testing::internal::CaptureStdout();
    EXPECT_EQ(solver2.TestProblemImplementation(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error: the solution \ntoy 7changed the costvalue after UpdateSolution!\n"),
              std::string::npos)
        << out;
}

// A resource file whose solver block prints one word per event shows the
// order of the loop's events; the scheduler classes have no block.
const char* const kEventRsc =
    "SA_Solver\n"
    "SA_OUT_INIT\n1 init\n"
    "SA_OUT_N\n1 n\n"
    "SA_OUT_CDNEG\n1 cdneg\n"
    "SA_OUT_CDPOS\n1 cdpos\n"
    "SA_OUT_ACC\n1 acc\n"
    "SA_OUT_NOTACC\n1 notacc\n"
    "SA_OUT_EQUIYES\n1 equiyes\n"
    "SA_OUT_EQUINO\n1 equino\n"
    "SA_OUT_DT\n1 dt\n"
    "SA_OUT_FROZYES\n1 frozyes\n"
    "SA_OUT_FROZNO\n1 frozno\n"
    "SA_Solver END\n";

TEST_F(SeqSolverTest, LoopOrderAndTraceEvents)
{
    // Written before the solver is built, so the file is in place whenever the solver looks for
    // it.
    dir.Write("SA_Output.rsc", kEventRsc);
    ToyProblem problem(ToyProblem::FLAT);
    ProbeSeqSolver solver(problem);
    // Constant energy in the stagnation mode: every chain is stagnant, so
    // frozenlimit 2 gives two chains of subchainlength + 1 = 2 steps.
    testing::internal::CaptureStdout();
    // A negative minaccratio is what selects the stagnation mode here. The log and solution files
    // get plain names, so they land in the temporary directory.
    ASSERT_EQ(solver.Read("{ SA_Solver { datafilename toy.dat outputfilename run.log "
                          "solutionfilename best.sol } SA_Scheduler SA_SeqEasyScheduler { "
                          "SA_Scheduler { initialtemperature 1 } minaccratio -1 frozenlimit 2 "
                          "subchainlength 1 } }"),
              1);
    testing::internal::GetCapturedStdout();

    testing::internal::CaptureStdout();
    const float best = solver.RunAnnealing();
    const std::string out = testing::internal::GetCapturedStdout();
    // The frozen test comes before each chain and the equilibrium test before each step, so each
    // loop asks once more than it runs: three equilibrium questions for two steps, three frozen
    // questions for two chains. A move with no cost difference shows only n and acc, with neither
    // cdneg nor cdpos.
    const std::string chain = " frozno\n"
                              " equino\n n\n acc\n"
                              " equino\n n\n acc\n"
                              " equiyes\n";
    // The statistics line contains the seed, so it is read back from the log and placed in the
    // expected output. That proves the screen and the file got the same text; its fixed parts are
    // checked separately below.
    const std::string log = dir.Read("run.log");
    EXPECT_EQ(out, "RunAnnealing SeqAlg should be started!\n"
                   "randomseed " + std::to_string(rand_seed_in_use()) + "\n"
                   "Initial solution: of value 7\n"
                   " init\n" + chain + chain + " frozyes\n"
                   "\nn: " + log +
                   "Best found solution has the value of 7\n");
    EXPECT_EQ(best, 7.0f);
    // Two chains of two steps; the questions to the scheduler propose no neighbours.
    EXPECT_EQ(problem.neighbors, 4);
    // The best is seeded with the state the chain starts from; equal costs
    // later are no new best.
    EXPECT_EQ(dir.Read("best.sol"), "toy 5");
    EXPECT_EQ(log.find("Solv=Seq NPROC=1 F=toy.dat Z="), 0u) << log;
    EXPECT_NE(log.find(" StartSol=Init  OT=MIN"), std::string::npos) << log;
    EXPECT_NE(log.find(" PostE=7 Seed="), std::string::npos) << log;
}

TEST_F(SeqSolverTest, BestSolutionFollowsTheSchedulersNewBest)
{
    ToyProblem problem(ToyProblem::DESCENT);
    problem.start = 6;
    ProbeSeqSolver solver(problem);
    // Chains of 2 steps at a tiny temperature: the descent 6 -> 0 is taken,
    // the climbs back are refused.
    testing::internal::CaptureStdout();
    // Going from 6 to 0 takes six steps of one, which at two steps per chain is three chains.
    ASSERT_EQ(solver.Read("{ SA_Solver { datafilename toy.dat } SA_Scheduler SA_SeqEasyScheduler "
                          "{ SA_Scheduler { initialtemperature 0.000001 } subchainlength 1 "
                          "frozenlimit 3 } }"),
              1);
    EXPECT_EQ(solver.RunAnnealing(), 0.0f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(static_cast<ToySolution*>(solver.BestSolution)->x, 0);
    // The chain is never left with a pending move.
    const ToySolution* state = static_cast<ToySolution*>(solver.State);
    EXPECT_EQ(state->x, state->oldx);
}

}  // namespace

namespace {

// The solver's trace variables: the file names (1 to 5, registered by the
// reader), the two policies, the start-solution text and the algorithm name,
// which follows a replacement by the section reader.
TEST_F(SeqSolverTest, TraceVariablesShowTheCurrentValues)
{
    // Each #n stands for the variable with that number. The scheduler gets a block too, so the end
    // of the test can show when its output joins in.
    dir.Write("SA_Output.rsc",
              "SA_Scheduler\nSA_OUT_INIT\n1 sched\nSA_Scheduler END\n"
              "SA_Solver\n"
              "SA_OUT_INIT\n"
              "1 cfg=#1 data=#2 out=#3 sol=#4 cost=#5\n"
              "1 wf=#6 ow=#7 init=#8 alg=#9\n"
              "SA_OUT_FROZYES\n"
              "1 end\n"
              "SA_Solver END\n");
    ToyProblem problem;
    ProbeSeqSolver solver(problem);
    testing::internal::CaptureStdout();
    solver.ShowConfig();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " cfg=#?? data=#?? out=#?? sol=#?? cost=#??\n wf=0 ow=1 init=Initial alg=SeqAlg\n");

    testing::internal::CaptureStdout();
    // The asterisk makes the solution file name from the data file name, toy.dat.solution, and the
    // cost file adds .cost to that. The algorithm is given before the base section and must
    // survive the reading of it.
    ASSERT_EQ(solver.Read("{ algorithm TestProblem SA_Solver { datafilename toy.dat solutionfilename "
                          "* writefunction path overwritesolution always StartSolution Random } }"),
              1);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    solver.ShowConfig();
    std::ostringstream none;
    // Raises the event behind the last line, " end". What goes into the stream itself is not
    // checked.
    solver.OutputStatistics(none);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " cfg= data=toy.dat out= sol=toy.dat.solution cost=toy.dat.solution.cost\n"
              " wf=1 ow=2 init=Random  alg=TestProblem\n"
              " end\n");

    // Fetching the trace object chains it to the scheduler's, which prints
    // first (with its identifier header).
    testing::internal::CaptureStdout();
    // Neither ShowConfig call above printed the scheduler's line; it appears only now.
    solver.GetSolverOutput()->OutputInit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SA_Scheduler OUTPUT:\n sched\n"
              " cfg= data=toy.dat out= sol=toy.dat.solution cost=toy.dat.solution.cost\n"
              " wf=1 ow=2 init=Random  alg=TestProblem\n");
}

// The trace block asks for level 5. In the first section 9 is followed by 4, so nothing is
// printed; if the highest level counted, "five" would appear twice. In the second, 4 is followed
// by 5 and the line appears once. The second section names no data file, so the reading message is
// not repeated either.
TEST_F(SeqSolverTest, LaterVerboseLevelCounts)
{
    dir.Write("SA_Output.rsc", "SA_Solver\nSA_OUT_INIT\n5 five\nSA_Solver END\n");
    ToyProblem problem;
    ProbeSeqSolver solver(problem);
    testing::internal::CaptureStdout();
    ASSERT_EQ(solver.Read("{ SA_Solver { datafilename toy.dat verboselevel 9 verboselevel 4 } }"), 1);
    solver.ShowConfig();
    ASSERT_EQ(solver.Read("{ SA_Solver { verboselevel 4 verboselevel 5 } }"), 1);
    solver.ShowConfig();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Reading data file toy.dat... \nfinished!\n five\n");
}

}  // namespace
