// The start-up object in the test process: the rewriting of the argument
// list, the options left to the problem, and the interrupt sequence (each
// interrupt scenario runs in a child process, as it ends the process).
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "SA_Initializer.h"
#include "SA_Program.h"
#include "SA_SeqSolver.h"
#include "e2e.h"
#include "solver_problems.h"

namespace {

class ArgsProblem : public ToyProblem {
public:
    void EvaluateOptions(int* argc, char*** argv) override
    {
        seen.clear();
        for (int i = 0; i < *argc; ++i) seen.push_back((*argv)[i]);
    }
    std::vector<std::string> seen;
};

// Runs ReadConfigFile in dir on a copy of args; returns what is left in
// the argument array afterwards, up to its terminating null.
std::vector<std::string> ReadWith(const e2e::TempDir& dir, std::vector<std::string> args,
                                  ArgsProblem& problem, std::string* out = nullptr)
{
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    char olddir[4096];
    EXPECT_NE(getcwd(olddir, sizeof olddir), nullptr);
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    struct sigaction saved;
    sigaction(SIGINT, nullptr, &saved);
    SA_Initializer init;
    testing::internal::CaptureStdout();
    SA_Solver* solver = init.ReadConfigFile(static_cast<int>(args.size()), argv.data(), problem);
    std::string text = testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = text;
    EXPECT_EQ(solver, nullptr);
    sigaction(SIGINT, &saved, nullptr);
    EXPECT_EQ(chdir(olddir), 0);
    std::vector<std::string> left;
    for (char** p = argv.data(); *p != nullptr; ++p) left.push_back(*p);
    return left;
}

TEST(InitializerTest, CfgAndItsNameAreTakenOut)
{
    e2e::TempDir dir;
    ArgsProblem problem;
    std::string out;
    EXPECT_EQ(ReadWith(dir, {"prog", "-cfg", "my.cfg", "-x"}, problem, &out),
              (std::vector<std::string>{"prog", "-x"}));
    EXPECT_NE(out.find("ConfigFileName : my.cfg\nCannot open config file my.cfg\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(problem.seen.empty());  // no options evaluated on failure
}

TEST(InitializerTest, ALaterCfgStays)
{
    e2e::TempDir dir;
    ArgsProblem problem;
    EXPECT_EQ(ReadWith(dir, {"prog", "a", "-cfg", "one.cfg", "-cfg", "two.cfg", "b"}, problem),
              (std::vector<std::string>{"prog", "a", "-cfg", "two.cfg", "b"}));
}

TEST(InitializerTest, TheProblemSeesWhatIsLeft)
{
    e2e::TempDir dir;
    dir.Write("my.cfg", "{ }\n");
    ArgsProblem problem;
    EXPECT_EQ(ReadWith(dir, {"prog", "-p", "-cfg", "my.cfg", "-q"}, problem),
              (std::vector<std::string>{"prog", "-p", "-q"}));
    EXPECT_EQ(problem.seen, (std::vector<std::string>{"prog", "-p", "-q"}));
}

// --- interrupts ---

// A descent whose neighbour step sends further interrupts to the process,
// as an operator pressing Ctrl-C again during the hill climb would.
class InterruptingProblem : public ToyProblem {
public:
    InterruptingProblem() : ToyProblem(DESCENT) {}
    void GetNeighbor(SA_Solution& sol, float rel_temp) override
    {
        ToyProblem::GetNeighbor(sol, rel_temp);
        if (neighbors == 2)
            for (int k = 0; k < raise_during; ++k) raise(SIGINT);
    }
    int raise_during = 0;
};

void PreviousHandler(int signumber)
{
    char text[] = "previous handler X\n";
    text[17] = static_cast<char>('0' + signumber);
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
}

// The whole scenario, in the child process of a death test. Standard
// output goes to standard error there, where the test reads it.
void Scenario(int before, int during, bool with_solver, bool with_previous)
{
    dup2(2, 1);
    static InterruptingProblem problem;
    problem.raise_during = during;
    if (with_previous) signal(SIGINT, PreviousHandler);
    if (with_solver) {
        // Removed by exit(), which every path with a solver takes.
        static e2e::TempDir dir;
        if (chdir(dir.path().c_str()) != 0) _exit(9);
        SA_SeqSolver* solver = new SA_SeqSolver(problem);
        std::istringstream config("{ SA_Solver { datafilename toy.dat solutionfilename best.sol } }");
        if (!solver->ReadConfig(config)) _exit(9);
        solver->InitStates();  // best = state = 5
        running_solver = solver;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SigIntAction;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_sighandler);
    std::cout << "--- start" << std::endl;
    for (int k = 0; k < before; ++k) raise(SIGINT);
    // The loop's poll, then the end the run sequence makes of the run.
    if (SA_CheckInterrupt()) SA_EndInterruptedRun(running_solver);
    std::cout << "--- not ended" << std::endl;
    std::exit(8);
}

const char* const kFirst =
    "--- start\n"
    "Signal No: 2 caught!\n"
    "allready caught 0 signals!\n"
    "Invoking HillClimber!\n";
const char* const kClimbStart =
    // The best so far is stored before the climb.
    "Best found solution has the value of 5\n"
    "HillClimber SeqAlg should be started!\n"
    "Hill Climber started!\n"
    "Counting failures:\n";

class InterruptTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(InterruptTest, NoInterruptNoAction)
{
    EXPECT_EXIT(Scenario(0, 0, true, false), testing::ExitedWithCode(8), "--- not ended");
}

TEST_F(InterruptTest, FirstInterruptClimbsWritesAndEnds)
{
    // Best 5 descends to 0; at 0 the neighbours (1) fail 10 times.
    EXPECT_EXIT(Scenario(1, 0, true, false), testing::ExitedWithCode(0),
                std::string(kFirst) + kClimbStart +
                    "Solution improved!\nSolution improved!\nSolution improved!\n"
                    "Solution improved!\nSolution improved!\n\\.\\.\\.\\.\\.\\.\\.\\.\\.\\."
                    "Best found solution has the value of 0\n"
                    "Best found solution has the value of 0\n"
                    "Solver deleted!\n$");
}

TEST_F(InterruptTest, SecondInterruptDuringTheClimbGoesDown)
{
    EXPECT_EXIT(Scenario(1, 1, true, false), testing::ExitedWithCode(0),
                std::string(kFirst) + kClimbStart +
                    "Solution improved!\nSolution improved!\n"
                    "Signal No: 2 caught!\n"
                    "allready caught 1 signals!\n"
                    "Going down!\n"
                    "Best found solution has the value of 5\n"
                    "Solver deleted!\n$");
}

TEST_F(InterruptTest, ThirdInterruptAborts)
{
    EXPECT_EXIT(Scenario(1, 2, true, false), testing::ExitedWithCode(0),
                std::string(kFirst) + kClimbStart +
                    "Solution improved!\nSolution improved!\n"
                    "Signal No: 2 caught!\n"
                    "allready caught 1 signals!\n"
                    "Going down!\n"
                    "Best found solution has the value of 5\n"
                    "Signal No: 2 caught!\n"
                    "allready caught 2 signals!\n"
                    "Aborting, no solution written!!!\n$");
}

TEST_F(InterruptTest, FourthInterruptEndsAtOnce)
{
    EXPECT_EXIT(Scenario(4, 0, false, false), testing::ExitedWithCode(0), "--- start\n$");
}

TEST_F(InterruptTest, WithoutSolverOnlyTheMessages)
{
    EXPECT_EXIT(Scenario(1, 0, false, false), testing::ExitedWithCode(0),
                std::string(kFirst) + "Solver deleted!\n$");
}

TEST_F(InterruptTest, PreviousHandlerIsCalledLast)
{
    EXPECT_EXIT(Scenario(1, 0, false, true), testing::ExitedWithCode(0),
                std::string(kFirst) + "Solver deleted!\nprevious handler 2\n$");
}

}  // namespace
