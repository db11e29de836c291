// Exact resume: a seeded run killed without warning and resumed with
// "StartSolution Resume" from the run state of its last checkpoint ends
// with the result of the same run made without the kill, for every
// sequential schedule; a state that belongs to another instance or
// configuration, or none at all, is refused with status 1.
//
// The runs are killed by the probe program at a fixed proposal, so every
// run of a test dies at the same place, after the checkpoints of the
// chains before it ("checkpoint" of a microsecond keeps a state at every
// chain end).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

const std::string kProbe = QUENCHEL_RESUME_PROBE;

struct Schedule {
    const char* name;
    const char* section;
};

// The budget schedule runs on its proposal budget: a time budget ends a
// run at a moment no two runs share.
const Schedule kSchedules[] = {
    {"Geometric", "SA_SeqEasyScheduler { SA_Scheduler { } coolingratio 0.9 }"},
    {"Aarts", "SA_SeqAartsScheduler { SA_Scheduler { } }"},
    {"Budget", "SA_SeqBudgetScheduler { SA_Scheduler { } iterations 40000 }"},
    // Killed in the final phase, among its restarts from the best state.
    {"BudgetRestarts",
     "SA_SeqBudgetScheduler { SA_Scheduler { } iterations 40000 finalphase 0.7 restartafter 1 }"},
};

std::string Config(const std::string& scheduler, const std::string& start,
                   const std::string& extra = "")
{
    return "{\nSA_Solver SA_SeqSolver\n{\n  SA_Solver {\n    datafilename qap20.dat\n"
           "    solutionfilename best.sol\n    outputfilename run.log\n    randomseed 4242\n"
           "    checkpoint 0.000001\n    StartSolution " +
           start + "\n" + extra + "  }\n  SA_Scheduler " + scheduler +
           "\n  algorithm SeqAlg\n}\n}\n";
}

// The probe in dir with the configuration file config of dir, after the
// probe's own options. (The program's directory would be put before a
// relative name.)
e2e::Result Probe(const e2e::TempDir& dir, const std::string& config,
                  const std::vector<std::string>& options = {})
{
    std::vector<std::string> argv = {kProbe};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-cfg", dir.file(config)});
    return e2e::Run(argv, dir.path());
}

// What a run ends with: its log line from the scheduler's fragment to the
// best cost, and the stored solution. The start-solution tag and what
// measures time (the phase times, the budget schedule's proposal rate, the
// wall time) are left out.
std::string Outcome(const e2e::Result& run, const e2e::TempDir& dir)
{
    std::string line = e2e::LineStartingWith(run.out, "n: Solv=");
    const size_t from = line.find(" OT=");
    const size_t to = line.find(" Seed=");
    if (from == std::string::npos || to == std::string::npos) return "no log line: " + run.out;
    line = line.substr(from, to - from);
    const size_t rate = line.find(" Rate=");
    if (rate != std::string::npos) line.erase(rate, line.find(' ', rate + 1) - rate);
    return line + "\n" + dir.Read("best.sol");
}

// The count after "key=" in the log line of run.
unsigned long LogCount(const e2e::Result& run, const std::string& key)
{
    const std::string line = e2e::LineStartingWith(run.out, "n: Solv=");
    const size_t at = line.find(" " + key + "=");
    return at == std::string::npos ? 0 : std::stoul(line.substr(at + key.size() + 2));
}

class ExactResume : public testing::TestWithParam<Schedule> {};

TEST_P(ExactResume, KilledAndResumedRunEndsAsTheUninterruptedOne)
{
    const std::string scheduler = GetParam().section;
    e2e::TempDir whole, killed;
    for (const e2e::TempDir* dir : {&whole, &killed}) {
        dir->CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
        dir->Write("start.cfg", Config(scheduler, "Initial"));
        dir->Write("resume.cfg", Config(scheduler, "Resume"));
    }
    const e2e::Result uninterrupted = Probe(whole, "start.cfg");
    ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.out;
    // Proposals of the whole run, warming-up included; the kill comes
    // halfway, many chains after the first and before the last.
    const unsigned long proposals = LogCount(uninterrupted, "I");
    ASSERT_GT(proposals, 2000u) << uninterrupted.out;

    const e2e::Result dead =
        Probe(killed, "start.cfg", {"--kill-at", std::to_string(proposals / 2)});
    ASSERT_FALSE(dead.exited) << dead.out;
    ASSERT_EQ(dead.termsig, SIGKILL);
    ASSERT_TRUE(killed.Exists("best.sol.state"));
    EXPECT_EQ(e2e::LineStartingWith(dead.out, "n: Solv="), "");

    const e2e::Result resumed = Probe(killed, "resume.cfg");
    ASSERT_EQ(resumed.status, 0) << resumed.out;
    const std::string resuming = e2e::LineStartingWith(resumed.out, "Resuming the run from ");
    ASSERT_NE(resuming, "") << resumed.out;
    // It went on from the middle of the run, not from its start or end.
    const size_t after = resuming.find(" after ");
    ASSERT_NE(after, std::string::npos) << resuming;
    const unsigned long done = std::stoul(resuming.substr(after + 7));
    EXPECT_GT(done, proposals / 4) << resuming;
    EXPECT_LT(done, proposals * 3 / 4) << resuming;

    EXPECT_EQ(Outcome(resumed, killed), Outcome(uninterrupted, whole));
    EXPECT_NE(e2e::LineStartingWith(resumed.out, "n: Solv=").find(" StartSol=Resume "),
              std::string::npos)
        << resumed.out;
    EXPECT_EQ(resumed.out.find("Doing AartsWarmingUp"), std::string::npos)
        << "a resumed run does not warm up again";
}

// An interrupt (SIGTERM here) keeps the run state of the very step where
// the run stopped, before the hill climb: the resumed run loses nothing.
// No periodic state comes before it (checkpoint 1000); the result the
// interrupted run wrote is replaced at the end ("always").
TEST_P(ExactResume, InterruptedAndResumedRunEndsAsTheUninterruptedOne)
{
    const std::string scheduler = GetParam().section;
    const std::string extra = "    checkpoint 1000\n    overwritesolution always\n";
    e2e::TempDir whole, stopped;
    for (const e2e::TempDir* dir : {&whole, &stopped}) {
        dir->CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
        dir->Write("start.cfg", Config(scheduler, "Initial", extra));
        dir->Write("resume.cfg", Config(scheduler, "Resume", extra));
    }
    const e2e::Result uninterrupted = Probe(whole, "start.cfg");
    ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.out;
    const unsigned long proposals = LogCount(uninterrupted, "I");
    ASSERT_GT(proposals, 2000u) << uninterrupted.out;

    const e2e::Result interrupted =
        Probe(stopped, "start.cfg", {"--term-at", std::to_string(proposals / 2)});
    ASSERT_EQ(interrupted.status, 0) << interrupted.out;
    EXPECT_NE(interrupted.out.find("Run state kept in best.sol.state: StartSolution Resume goes "
                                   "on from here.\n"),
              std::string::npos)
        << interrupted.out;

    const e2e::Result resumed = Probe(stopped, "resume.cfg");
    ASSERT_EQ(resumed.status, 0) << resumed.out;
    const std::string resuming = e2e::LineStartingWith(resumed.out, "Resuming the run from ");
    const size_t after = resuming.find(" after ");
    ASSERT_NE(after, std::string::npos) << resumed.out;
    // At the iteration of the interrupt: the proposals so far, less those
    // that record no iteration (the budget schedule's sample of moves
    // before the run, the kicks of its restarts).
    const unsigned long done = std::stoul(resuming.substr(after + 7));
    EXPECT_GT(done, proposals / 4) << resuming;
    EXPECT_LE(done, proposals / 2 + 2) << resuming;
    EXPECT_EQ(Outcome(resumed, stopped), Outcome(uninterrupted, whole));
}

INSTANTIATE_TEST_SUITE_P(Schedules, ExactResume, testing::ValuesIn(kSchedules),
                         [](const testing::TestParamInfo<Schedule>& info) {
                             return std::string(info.param.name);
                         });

// A state that cannot be resumed: the run ends before any annealing with
// status 1 and the message that says why.
struct Refusal {
    const char* name;
    // Prepares dir (which holds the state of a killed run of start.cfg)
    // and returns the configuration of the resumed run.
    std::string (*prepare)(const e2e::TempDir& dir);
    const char* message;
};

const char* const kGeometric = "SA_SeqEasyScheduler { SA_Scheduler { } coolingratio 0.9 }";

const Refusal kRefusals[] = {
    {"AnotherInstance",
     [](const e2e::TempDir& dir) {
         dir.CopyIn(e2e::Qaplib("nug12.dat"), "qap20.dat");
         return Config(kGeometric, "Resume");
     },
     "Cannot resume from best.sol.state: it is the state of another instance (the data file is "
     "another one or has changed)!"},
    {"AnotherConfiguration",
     [](const e2e::TempDir&) {
         return Config("SA_SeqEasyScheduler { SA_Scheduler { } coolingratio 0.8 }", "Resume");
     },
     "Cannot resume from best.sol.state: it is the state of another configuration (only "
     "StartSolution may change for a resumed run)!"},
    {"NoState",
     [](const e2e::TempDir& dir) {
         std::remove(dir.file("best.sol.state").c_str());
         return Config(kGeometric, "Resume");
     },
     "Cannot resume: there is no run state best.sol.state (a run with \"checkpoint S\" and this "
     "solutionfilename writes it)!"},
    {"DamagedState",
     [](const e2e::TempDir& dir) {
         const std::string state = dir.Read("best.sol.state");
         dir.Write("best.sol.state", state.substr(0, state.size() / 2));
         return Config(kGeometric, "Resume");
     },
     "Cannot resume from best.sol.state: not a run state: it is incomplete or damaged!"},
    {"AnotherFormat",
     [](const e2e::TempDir& dir) {
         std::string state = dir.Read("best.sol.state");
         state.replace(state.find("version 1\n"), 10, "version 7\n");
         dir.Write("best.sol.state", state);
         return Config(kGeometric, "Resume");
     },
     "Cannot resume from best.sol.state: its format version is 7, this program reads version 1!"},
};

class ResumeRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(ResumeRefusal, EndsWithStatusOneBeforeAnnealing)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("start.cfg", Config(kGeometric, "Initial"));
    const e2e::Result dead = Probe(dir, "start.cfg", {"--kill-at", "3000"});
    ASSERT_EQ(dead.termsig, SIGKILL) << dead.out;
    ASSERT_TRUE(dir.Exists("best.sol.state"));
    const std::string stored = dir.Read("best.sol");

    dir.Write("resume.cfg", GetParam().prepare(dir));
    const e2e::Result refused = Probe(dir, "resume.cfg");
    EXPECT_TRUE(refused.exited);
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_EQ(e2e::LineStartingWith(refused.out, "Cannot resume"), GetParam().message)
        << refused.out;
    EXPECT_EQ(e2e::LineStartingWith(refused.out, "n: Solv="), "");
    EXPECT_EQ(refused.out.find("Resuming the run"), std::string::npos);
    EXPECT_EQ(dir.Read("best.sol"), stored) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(States, ResumeRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

// Configurations under which there is nothing to resume.
struct Unresumable {
    const char* name;
    const char* remove;   // a line taken out of the configuration
    const char* replace;  // what replaces "algorithm SeqAlg"
    const char* message;
};

const Unresumable kUnresumables[] = {
    {"NoSolutionFile", "    solutionfilename best.sol\n", "algorithm SeqAlg",
     "In SA_Solver::ReadConfig: StartSolution Resume needs a solutionfilename (the run state is "
     "kept beside it)!"},
    {"SelfTest", "", "algorithm TestProblem",
     "StartSolution Resume: the algorithm TestProblem of SA_SeqSolver cannot be resumed!"},
};

class ResumeConfiguration : public testing::TestWithParam<Unresumable> {};

TEST_P(ResumeConfiguration, IsRefusedWithStatusOne)
{
    const Unresumable& c = GetParam();
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    std::string config = Config(kGeometric, "Resume");
    if (*c.remove) config.erase(config.find(c.remove), std::string(c.remove).size());
    config.replace(config.find("algorithm SeqAlg"), 16, c.replace);
    dir.Write("resume.cfg", config);
    const e2e::Result refused = Probe(dir, "resume.cfg");
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find(std::string(c.message) + "\n"), std::string::npos) << refused.out;
    EXPECT_EQ(e2e::LineStartingWith(refused.out, "n: Solv="), "");
}

INSTANTIATE_TEST_SUITE_P(Configurations, ResumeConfiguration, testing::ValuesIn(kUnresumables),
                         [](const testing::TestParamInfo<Unresumable>& info) {
                             return std::string(info.param.name);
                         });

// Jobs of SA_ClusteringSolver. With SeqAlg every process keeps a state of
// its own chain ("best.sol.state.RANK", every 1024 steps); the chains do
// not meet, so each process ends as it would have without the kill. With
// ExchangeAlg the states of all processes are taken together at a meeting
// and kept in one file ("best.sol.state"); the processes take the same
// decisions from the same reports, so with a proposal budget the job ends
// as it would have without the kill.
const int kProcesses = 3;

struct Job {
    const char* name;
    const char* scheduler;
    const char* algorithm;
    bool one_file;          // one state for the job, not one per process
    unsigned long kill_at;  // every process dies at this proposal
};

const Job kJobs[] = {
    {"SeqAlg", "SA_EasyScheduler { SA_Scheduler { } coolingratio 0.9 }", "SeqAlg", false, 5000},
    {"ExchangeAlg",
     "SA_BudgetScheduler { SA_Scheduler { } iterations 40000 meetings 40 adoptions 4 }",
     "ExchangeAlg", true, 20000},
};

std::string JobConfig(const Job& job, const std::string& start)
{
    return std::string("{\nSA_Solver SA_ClusteringSolver\n{\n  SA_Solver { datafilename qap20.dat "
                       "solutionfilename best.sol outputfilename run.log randomseed 77 "
                       "checkpoint 0.000001 StartSolution ") +
           start + " }\n  SA_Scheduler " + job.scheduler + "\n  algorithm " + job.algorithm +
           "\n}\n}\n";
}

// Each process's log line from its scheduler's fragment to its best cost,
// without the measured proposal rate.
std::map<int, std::string> JobOutcome(const e2e::Result& job)
{
    std::map<int, std::string> outcome;
    for (const auto& [rank, out] : e2e::OutputByRank(job.out)) {
        std::string line = e2e::LineStartingWith(out, "n" + std::to_string(rank) + ": Solv=");
        const size_t from = line.find(" Sched=");
        const size_t to = line.find(" Seed=");
        if (from == std::string::npos || to == std::string::npos) {
            outcome[rank] = "no log line";
            continue;
        }
        line = line.substr(from, to - from);
        const size_t rate = line.find(" Rate=");
        if (rate != std::string::npos) line.erase(rate, line.find(' ', rate + 1) - rate);
        outcome[rank] = line;
    }
    return outcome;
}

e2e::Result RunJob(const e2e::TempDir& dir, const std::string& config,
                   const std::vector<std::string>& options = {}, int processes = kProcesses)
{
    std::vector<std::string> argv = e2e::Launcher(processes, {"--tag-output"});
    argv.push_back(kProbe);
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-cfg", dir.file(config)});
    return e2e::Run(argv, dir.path(), 300);
}

// The state file of rank in a job.
std::string StateOf(const Job& job, int rank)
{
    return job.one_file ? "best.sol.state" : "best.sol.state." + std::to_string(rank);
}

class ParallelResume : public testing::TestWithParam<Job> {};

TEST_P(ParallelResume, KilledJobGoesOnWithEveryChainWhereItsStateLeftIt)
{
    const Job& job = GetParam();
    e2e::TempDir whole, killed;
    for (const e2e::TempDir* dir : {&whole, &killed}) {
        dir->CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
        dir->Write("start.cfg", JobConfig(job, "Initial"));
        dir->Write("resume.cfg", JobConfig(job, "Resume"));
    }
    const e2e::Result uninterrupted = RunJob(whole, "start.cfg");
    ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.out;
    const std::map<int, std::string> expected = JobOutcome(uninterrupted);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kProcesses)) << uninterrupted.out;

    // Many states after the start, well before the end.
    const e2e::Result dead =
        RunJob(killed, "start.cfg", {"--kill-at", std::to_string(job.kill_at)});
    ASSERT_NE(dead.status, 0) << dead.out;
    for (int rank = 0; rank < kProcesses; ++rank)
        ASSERT_TRUE(killed.Exists(StateOf(job, rank))) << dead.out;

    const e2e::Result resumed = RunJob(killed, "resume.cfg");
    ASSERT_EQ(resumed.status, 0) << resumed.out;
    const std::map<int, std::string> out = e2e::OutputByRank(resumed.out);
    for (int rank = 0; rank < kProcesses; ++rank) {
        const std::string line =
            e2e::LineStartingWith(out.at(rank), "Resuming the run from " + StateOf(job, rank));
        const size_t after = line.find(" after ");
        ASSERT_NE(after, std::string::npos) << out.at(rank);
        // From its own chain's middle: between its start and the kill.
        const unsigned long done = std::stoul(line.substr(after + 7));
        EXPECT_GT(done, job.kill_at / 2) << line;
        EXPECT_LT(done, job.kill_at) << line;
    }
    EXPECT_EQ(JobOutcome(resumed), expected);
    EXPECT_EQ(killed.Read("best.sol"), whole.Read("best.sol"));
}

INSTANTIATE_TEST_SUITE_P(Jobs, ParallelResume, testing::ValuesIn(kJobs),
                         [](const testing::TestParamInfo<Job>& info) {
                             return std::string(info.param.name);
                         });

// An interrupt of a SeqAlg job (every process its own, at its 5000th
// proposal): every process keeps the state of the step where it stopped,
// and the resumed job ends as the uninterrupted one.
TEST(ParallelInterrupt, SeqAlgJobGoesOnFromWhereEveryProcessStopped)
{
    const Job& job = kJobs[0];
    e2e::TempDir whole, stopped;
    for (const e2e::TempDir* dir : {&whole, &stopped}) {
        dir->CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
        std::string start = JobConfig(job, "Initial"), resume = JobConfig(job, "Resume");
        for (std::string* c : {&start, &resume})
            c->replace(c->find("checkpoint 0.000001"), 19, "checkpoint 1000 overwritesolution always");
        dir->Write("start.cfg", start);
        dir->Write("resume.cfg", resume);
    }
    const e2e::Result uninterrupted = RunJob(whole, "start.cfg");
    ASSERT_EQ(uninterrupted.status, 0) << uninterrupted.out;

    const e2e::Result interrupted = RunJob(stopped, "start.cfg", {"--term-at", "5000"});
    ASSERT_EQ(interrupted.status, 0) << interrupted.out;
    const std::map<int, std::string> out = e2e::OutputByRank(interrupted.out);
    for (int rank = 0; rank < kProcesses; ++rank)
        EXPECT_NE(out.at(rank).find("Run state kept in " + StateOf(job, rank) +
                                    ": StartSolution Resume goes on from here.\n"),
                  std::string::npos)
            << out.at(rank);

    const e2e::Result resumed = RunJob(stopped, "resume.cfg");
    ASSERT_EQ(resumed.status, 0) << resumed.out;
    EXPECT_EQ(JobOutcome(resumed), JobOutcome(uninterrupted));
    EXPECT_EQ(stopped.Read("best.sol"), whole.Read("best.sol"));
}

TEST(ParallelRefusal, StateOfAnotherProcessIsRefusedInEveryProcess)
{
    const Job& job = kJobs[0];
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("start.cfg", JobConfig(job, "Initial"));
    dir.Write("resume.cfg", JobConfig(job, "Resume"));
    const e2e::Result dead = RunJob(dir, "start.cfg", {"--kill-at", "5000"});
    ASSERT_NE(dead.status, 0) << dead.out;
    // A state of rank 1 of this job put where rank 0 looks for its own.
    dir.Write("best.sol.state.0", dir.Read("best.sol.state.1"));
    const e2e::Result refused = RunJob(dir, "resume.cfg");
    EXPECT_EQ(refused.status, 1) << refused.out;
    const std::map<int, std::string> out = e2e::OutputByRank(refused.out);
    ASSERT_EQ(out.size(), static_cast<size_t>(kProcesses)) << refused.out;
    EXPECT_EQ(e2e::LineStartingWith(out.at(0), "Cannot resume"),
              "Cannot resume from best.sol.state.0: it is the state of process 1 of a job of 3, "
              "not of process 0 of 3!");
    for (int rank = 1; rank < kProcesses; ++rank)
        EXPECT_EQ(e2e::LineStartingWith(out.at(rank), "Cannot resume"),
                  "Cannot resume: the run state of another process of the job cannot be resumed!");
    EXPECT_EQ(refused.out.find("Solv="), std::string::npos) << refused.out;
}

TEST(ParallelRefusal, JobStateOfAnotherSizeIsRefusedInEveryProcess)
{
    const Job& job = kJobs[1];
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("start.cfg", JobConfig(job, "Initial"));
    dir.Write("resume.cfg", JobConfig(job, "Resume"));
    const e2e::Result dead = RunJob(dir, "start.cfg", {"--kill-at", std::to_string(job.kill_at)});
    ASSERT_NE(dead.status, 0) << dead.out;
    ASSERT_TRUE(dir.Exists("best.sol.state")) << dead.out;
    const e2e::Result refused = RunJob(dir, "resume.cfg", {}, 2);
    EXPECT_EQ(refused.status, 1) << refused.out;
    const std::map<int, std::string> out = e2e::OutputByRank(refused.out);
    ASSERT_EQ(out.size(), 2u) << refused.out;
    EXPECT_EQ(e2e::LineStartingWith(out.at(0), "Cannot resume"),
              "Cannot resume from best.sol.state: it is the state of a job of 3 processes, not "
              "of 2!");
    EXPECT_EQ(e2e::LineStartingWith(out.at(1), "Cannot resume"),
              "Cannot resume: the run state of another process of the job cannot be resumed!");
    EXPECT_EQ(refused.out.find("Solv="), std::string::npos) << refused.out;
}

}  // namespace
