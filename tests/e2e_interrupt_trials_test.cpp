// Interrupts at many different moments of a real annealing run: during the
// warming-up walk, in the annealing loop, a second interrupt during the hill
// climb, a burst of interrupts, and SIGTERM. Every trial must end with exit
// status 0, and whatever result files it leaves must be complete and agree
// with each other and with the data file.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SA_QAPProblem.h"
#include "e2e.h"

namespace {

enum class Kind { Single, SecondDuringClimb, Burst, Term };

struct Trial {
    Kind kind;
    int delay_ms;  // after the handler is in place
};

std::vector<Trial> MakeTrials()
{
    // Fixed seed: the same moments on every run, spread from the first steps
    // of the warming-up walk (about half a second) well into the chains.
    std::mt19937 gen(20261218);
    std::uniform_int_distribution<int> early(0, 400), late(400, 2500);
    std::vector<Trial> trials;
    for (int k = 0; k < 8; ++k) trials.push_back({Kind::Single, early(gen)});
    for (int k = 0; k < 8; ++k) trials.push_back({Kind::Single, late(gen)});
    for (int k = 0; k < 4; ++k) trials.push_back({Kind::SecondDuringClimb, late(gen)});
    for (int k = 0; k < 2; ++k) trials.push_back({Kind::Burst, late(gen)});
    for (int k = 0; k < 4; ++k) trials.push_back({Kind::Term, k < 2 ? early(gen) : late(gen)});
    return trials;
}

std::string Name(const testing::TestParamInfo<Trial>& info)
{
    const char* kinds[] = {"Single", "SecondDuringClimb", "Burst", "Term"};
    return std::string(kinds[static_cast<int>(info.param.kind)]) + "_" + std::to_string(info.index) +
           "_" + std::to_string(info.param.delay_ms) + "ms";
}

// The shared instance, loaded once for the cost checks.
SA_QAPProblem& Instance()
{
    static std::unique_ptr<SA_QAPProblem> problem;
    if (!problem) {
        problem.reset(new SA_QAPProblem());
        testing::internal::CaptureStdout();
        problem->ReadProblemData(e2e::Qaplib("tai256c.dat").c_str());
        testing::internal::GetCapturedStdout();
    }
    return *problem;
}

// The solution file (stream form) and the cost file must both be there or
// both be missing; when there, complete and agreeing with the data file.
void CheckResultFiles(const e2e::TempDir& dir)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "left over: " << entry.path();
    ASSERT_EQ(dir.Exists("best.sol"), dir.Exists("best.sol.cost"));
    if (!dir.Exists("best.sol")) return;

    std::istringstream sol(dir.Read("best.sol"));
    int n = 0;
    long long header_cost = -1;
    sol >> n >> header_cost;
    ASSERT_EQ(n, 256);
    std::vector<int> p(256);
    std::vector<bool> seen(256, false);
    for (int& v : p) {
        ASSERT_TRUE(sol >> v) << "solution file cut short";
        ASSERT_TRUE(v >= 0 && v < 256 && !seen[static_cast<size_t>(v)]);
        seen[static_cast<size_t>(v)] = true;
    }
    const int cost = Instance().FullCost(p.data());
    EXPECT_EQ(header_cost, cost);

    std::istringstream costfile(dir.Read("best.sol.cost"));
    double stored = -1;
    std::string rest;
    ASSERT_TRUE(costfile >> stored);
    std::getline(costfile, rest);
    EXPECT_EQ(rest, " // Cost of the Solution in best.sol");
    EXPECT_EQ(static_cast<float>(stored), static_cast<float>(cost));
}

class InterruptTrialTest : public testing::TestWithParam<Trial> {};

TEST_P(InterruptTrialTest, EndsInOrderWithConsistentFiles)
{
    const Trial trial = GetParam();
    e2e::TempDir dir;
    // Long chains and a long warming-up walk (326400 steps each).
    dir.Write("test.cfg",
              "{ SA_Solver SA_SeqSolver {\n"
              "  SA_Solver { datafilename " + e2e::Qaplib("tai256c.dat") +
                  " solutionfilename best.sol outputfilename run.log overwritesolution better }\n"
                  "  SA_Scheduler SA_SeqEasyScheduler { coolingratio 0.99 subchainfactor 10 }\n"
                  "} }\n");
    e2e::LinkProgram(dir);
    e2e::Process run({"./SA_QAP", "-cfg", "test.cfg"}, dir.path());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!e2e::Catches(run.Pid(), SIGINT) || !e2e::Catches(run.Pid(), SIGTERM)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "handler never registered";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(trial.delay_ms));

    switch (trial.kind) {
    case Kind::Single:
        run.Signal(SIGINT);
        break;
    case Kind::Term:
        run.Signal(SIGTERM);
        break;
    case Kind::SecondDuringClimb:
        run.Signal(SIGINT);
        ASSERT_TRUE(run.WaitForOutput("Counting failures:\n", 120));
        run.Signal(SIGINT);
        break;
    case Kind::Burst:
        for (int k = 0; k < 3; ++k) {
            run.Signal(SIGINT);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        break;
    }
    const e2e::Result r = run.Finish(300);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.termsig << "\n" << r.out.substr(0, 2000);
    EXPECT_EQ(r.status, 0);

    const int signumber = trial.kind == Kind::Term ? SIGTERM : SIGINT;
    EXPECT_NE(r.out.find("Signal No: " + std::to_string(signumber) + " caught!\nallready caught 0 signals!\n"),
              std::string::npos);
    if (trial.kind == Kind::Single || trial.kind == Kind::Term) {
        EXPECT_NE(r.out.find("Invoking HillClimber!\n"), std::string::npos);
        EXPECT_TRUE(r.out.size() >= 16 && r.out.compare(r.out.size() - 16, 16, "Solver deleted!\n") == 0)
            << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
        EXPECT_TRUE(dir.Exists("best.sol"));
    }
    if (trial.kind == Kind::SecondDuringClimb) {
        // The second interrupt normally lands in the climb and cuts the
        // shutdown short; on a loaded machine it may only arrive once the
        // solver is gone, and then the first shutdown has completed.
        const bool cut_short = r.out.find("allready caught 1 signals!\nGoing down!\n") != std::string::npos;
        const bool completed = r.out.size() >= 16 && r.out.compare(r.out.size() - 16, 16, "Solver deleted!\n") == 0;
        EXPECT_TRUE(cut_short || completed) << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
        EXPECT_TRUE(dir.Exists("best.sol"));
    }
    CheckResultFiles(dir);
}

INSTANTIATE_TEST_SUITE_P(Moments, InterruptTrialTest, testing::ValuesIn(MakeTrials()), Name);

}  // namespace
