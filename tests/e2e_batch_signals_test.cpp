// The signals batch systems send ahead of the end of a job's slot. SIGUSR1
// and SIGUSR2 sent to the launcher reach every process at once and end the
// job as an interrupt does: every process takes the signal up and climbs
// from its best, the best solution is written, every process ends with
// status 0, and so does the launcher.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

namespace {

struct SignalCase {
    const char* name;
    int signumber;
    const char* solver;
    int np;
};

// A long tai100a run: the signal comes long before its end.
std::string LongRun(const std::string& solver)
{
    const std::string sched = solver == "SA_SeqSolver" ? "SA_SeqEasyScheduler" : "SA_EasyScheduler";
    return "{ SA_Solver " + solver + " { SA_Solver { datafilename " + e2e::Qaplib("tai100a.dat") +
           " solutionfilename best.sol outputfilename run.log }\n SA_Scheduler " + sched +
           " { coolingratio 0.9999 } algorithm SeqAlg } }\n";
}

// Waits until np processes of the program run below the launcher, each
// with its handler of the signal in place.
bool HandlersInPlace(const e2e::Process& launcher, int np, int signumber)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        int ready = 0;
        for (pid_t p : e2e::Descendants(launcher.Pid())) {
            std::ifstream comm("/proc/" + std::to_string(p) + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "SA_QAP" && e2e::Catches(p, signumber)) ++ready;
        }
        if (ready == np) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string Tail(const std::string& text)
{
    return text.size() > 2000 ? "..." + text.substr(text.size() - 2000) : text;
}

class BatchSignalTest : public testing::TestWithParam<SignalCase> {};

TEST_P(BatchSignalTest, ReachesEveryProcessAtOnceAndEndsTheJobInOrder)
{
    const SignalCase& c = GetParam();
    e2e::TempDir dir;
    e2e::LinkProgram(dir);
    dir.Write("run.cfg", LongRun(c.solver));
    std::vector<std::string> argv = e2e::TaggedLauncher(c.np);
    argv.insert(argv.end(), {"./SA_QAP", "-cfg", "run.cfg"});
    e2e::Process run(argv, dir.path());
    ASSERT_TRUE(HandlersInPlace(run, c.np, c.signumber));
    run.Signal(c.signumber);
    const e2e::Job job = e2e::ReadJob(run.Finish(300));
    ASSERT_TRUE(job.result.exited) << "signal " << job.result.termsig << "\n" << job.Launcher();
    EXPECT_EQ(job.result.status, 0) << job.Launcher() << Tail(job.AllOut());

    const std::string taken = "Signal No: " + std::to_string(c.signumber) +
                              " caught!\nallready caught 0 signals!\nInvoking HillClimber!\n";
    const std::string end = "Solver deleted!\n";
    for (int rank = 0; rank < c.np; ++rank) {
        const std::string out = job.Out(rank);
        EXPECT_NE(out.find(taken), std::string::npos) << "rank " << rank << "\n" << Tail(out);
        EXPECT_TRUE(out.size() >= end.size() && out.compare(out.size() - end.size(), end.size(), end) == 0)
            << "rank " << rank << "\n" << Tail(out);
    }
    // The interrupted run writes its best and no log line.
    std::istringstream sol(dir.Read("best.sol"));
    long long n = 0, cost = -1;
    ASSERT_TRUE(sol >> n >> cost) << dir.Read("best.sol");
    EXPECT_EQ(n, 100);
    EXPECT_TRUE(e2e::CostFileHolds(dir.Read("best.sol.cost"), cost, "best.sol"))
        << dir.Read("best.sol.cost");
    EXPECT_FALSE(dir.Exists("run.log"));
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchSignalTest,
                         testing::Values(SignalCase{"Usr1TwoProcesses", SIGUSR1, "SA_ClusteringSolver", 2},
                                         SignalCase{"Usr2TwoProcesses", SIGUSR2, "SA_ClusteringSolver", 2},
                                         SignalCase{"Usr1Sequential", SIGUSR1, "SA_SeqSolver", 1}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
