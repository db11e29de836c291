// The time-bounded schedule and the parallel Aarts schedule in whole runs
// of the example under the MPI launcher: a run ends at its processor-time
// limit (and not long after), a goal the start state already passes ends
// the run at the first chain end, an unreachable goal at the time limit,
// a goal without a limit still ends, every case in which no chain length
// can be planned keeps a usable one, every process stops together, and the
// Aarts schedule runs its chains with either algorithm in jobs of 1, 2 and
// 4 processes with a finite log line.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "e2e.h"

namespace {

// The output of each process, the log and the processor time.
struct Job : e2e::Job {
    std::vector<std::string> log;  // the lines of the log file
    double cpu_s = 0.0;            // processor time of the launcher and its processes
};

double ChildrenCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

Job RunJob(const e2e::TempDir& dir, int np, const std::string& cfg)
{
    dir.Write("test.cfg", cfg);
    e2e::LinkProgram(dir);
    Job job;
    const double before = ChildrenCpuSeconds();
    static_cast<e2e::Job&>(job) = e2e::RunJob(np, {"./SA_QAP", "-cfg", "test.cfg"}, dir.path(), 300);
    job.cpu_s = ChildrenCpuSeconds() - before;
    job.log = e2e::Lines(dir.Read("run.log"));
    return job;
}

std::string Config(const std::string& instance, const std::string& scheduler, const std::string& alg,
                   const std::string& solver_extra = "")
{
    return "{ SA_Solver SA_ClusteringSolver {\n"
           "  SA_Solver { datafilename " + e2e::Qaplib(instance) +
           " outputfilename run.log solutionfilename none randomseed 11 }\n"
           "  SA_Scheduler " + scheduler + "\n  algorithm " + alg + " " + solver_extra + "\n} }\n";
}

std::string Field(const std::string& line, const std::string& key)
{
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find_first_of(" \n", from) - from);
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Steps of the cooling ratio from t0 down to end, as the schedule counts them.
long StepsDown(float t0, float end, float ratio)
{
    long n = 0;
    for (float v = t0; v > end; v *= ratio) ++n;
    return n;
}

// Every process's log line ended after the same number of temperature steps.
void ExpectSameSteps(const Job& job)
{
    ASSERT_FALSE(job.log.empty());
    for (const std::string& line : job.log) EXPECT_EQ(Field(line, "N_dT"), Field(job.log[0], "N_dT"));
}

}  // namespace

TEST(TimeRuns, TimeLimitEndsTheRunAndThePlanFillsIt)
{
    // Slow cooling down to half the start temperature: the run stays hot,
    // no chain is unproductive, and the limit of 3 s of processor time ends
    // it. The launcher's and the processes' start-up and end are counted as
    // well: the run with all of it stays within the limit plus a slack of
    // 4 s of processor time.
    e2e::TempDir dir;
    const Job job = RunJob(dir, 1, Config("tai50a.dat",
        "SA_TimeScheduler { SA_EasyScheduler { SA_Scheduler { timelimit 3 } coolingratio 0.99 } "
        "endtemperature 50000 }", "SeqAlg"));
    ASSERT_TRUE(job.result.exited) << job.AllErr();
    EXPECT_EQ(job.result.status, 0) << job.AllOut();
    EXPECT_NE(job.AllOut().find("TIME LIMIT EXPIRED!!! \n Annealing process stoppt! \n"),
              std::string::npos);
    EXPECT_GE(job.cpu_s, 3.0);
    EXPECT_LE(job.cpu_s, 3.0 + 4.0);
    ASSERT_EQ(job.log.size(), 1u);
    // The plan spreads the limit over the steps from the start temperature
    // down to 50000; the measured time per iteration is only an estimate on
    // a shared machine, so the steps done are compared loosely with it.
    const long planned = StepsDown(std::stof(Field(job.log[0], "T(0)")), 50000.0f, 0.99f);
    const long done = std::stol(Field(job.log[0], "N_dT"));
    EXPECT_GE(done, planned / 3) << job.log[0];
    EXPECT_LE(done, planned * 3) << job.log[0];
    EXPECT_GT(std::stoul(Field(job.log[0], "LN")), 1225ul) << "planned beyond one neighbourhood";
}

TEST(TimeRuns, GoalPassedByTheStartStateStopsAtTheFirstChainEnd)
{
    struct Case {
        int np;
        const char* alg;
        const char* extra;
    };
    const Case cases[] = {{1, "SeqAlg", ""}, {2, "SeqAlg", ""}, {2, "ClusteredAlg", ""},
                          {4, "ClusteredAlg", ""}, {4, "ClusteredAlg", "MaxCluster 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.np << " " << c.alg << " " << c.extra);
        e2e::TempDir dir;
        // The identity permutation of nug12 costs 724.
        const Job job = RunJob(dir, c.np, Config("nug12.dat",
            "SA_TimeScheduler { SA_EasyScheduler { SA_Scheduler { timelimit 120 } } solutionquality 725 }",
            c.alg, c.extra));
        ASSERT_TRUE(job.result.exited) << job.AllErr();
        EXPECT_EQ(job.result.status, 0) << job.AllOut();
        EXPECT_EQ(job.AllOut().find("TIME LIMIT"), std::string::npos);
        EXPECT_NE(job.AllErr().find("DBG: solutionquality goal is set to: 725\n"), std::string::npos);
        EXPECT_NE(job.AllErr().find("  725 1\n"), std::string::npos) << job.AllErr();
        EXPECT_EQ(job.AllErr().find("  725 0\n"), std::string::npos) << job.AllErr();
        ASSERT_FALSE(job.log.empty());
        for (const std::string& line : job.log) EXPECT_EQ(Field(line, "N_dT"), "1") << line;
    }
}

TEST(TimeRuns, UnreachableGoalStopsAtTheTimeLimitInEveryProcessTogether)
{
    struct Case {
        int np;
        const char* alg;
    };
    const Case cases[] = {{1, "SeqAlg"}, {2, "SeqAlg"}, {2, "ClusteredAlg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.np << " " << c.alg);
        e2e::TempDir dir;
        const Job job = RunJob(dir, c.np, Config("nug12.dat",
            "SA_TimeScheduler { SA_EasyScheduler { SA_Scheduler { timelimit 2 } } solutionquality 1 }",
            c.alg));
        ASSERT_TRUE(job.result.exited) << job.AllErr();
        EXPECT_EQ(job.result.status, 0) << job.AllOut();
        EXPECT_NE(job.AllOut().find("TIME LIMIT EXPIRED!!!"), std::string::npos);
        EXPECT_EQ(job.AllErr().find("  1 1\n"), std::string::npos);
        EXPECT_GE(job.cpu_s, 2.0);  // at least the process whose limit ended it
        ExpectSameSteps(job);
    }
}

TEST(TimeRuns, GoalWithoutLimitWarnsAndStillEnds)
{
    for (int np : {1, 2}) {
        SCOPED_TRACE(np);
        e2e::TempDir dir;
        const Job job = RunJob(dir, np, Config("nug12.dat",
            "SA_TimeScheduler { SA_EasyScheduler { coolingratio 0.8 } solutionquality 1 }", "SeqAlg"));
        ASSERT_TRUE(job.result.exited) << job.AllErr();
        EXPECT_EQ(job.result.status, 0) << job.AllOut();
        EXPECT_EQ(Count(job.AllOut(), "WARNING!!! Solution qualtiy goal ist given but no timelimit! "
                                        "Algorithm may not stop!\n"), 1);
        EXPECT_EQ(job.AllOut().find("TIME LIMIT"), std::string::npos);
        EXPECT_EQ(static_cast<int>(job.log.size()), np);
        ExpectSameSteps(job);
    }
}

TEST(TimeRuns, NoPlanKeepsAUsableChainLength)
{
    struct Case {
        const char* name;
        const char* sched;
        const char* warning;
        const char* length;  // LN= of the log; empty: not checked
    };
    const Case cases[] = {
        {"RatioOne", "SA_EasyScheduler { SA_Scheduler { timelimit 1 } coolingratio 1 }",
         "cannot plan the chain length for the time limit, the cooling ratio 1 is not below 1! "
         "Keeping the chain length 66.\n", "66"},
        {"Stagnation", "SA_EasyScheduler { SA_Scheduler { timelimit 1 } minaccratio -1 }",
         "is not a positive number! Keeping the chain length 66.\n", "66"},
        {"EndAboveStart", "SA_EasyScheduler { SA_Scheduler { timelimit 1 initialtemperature 50 } } "
                          "endtemperature 100",
         "cannot plan the chain length for the time limit, the start temperature 50 is not above "
         "the end temperature 100! Keeping the chain length 66.\n", "66"},
        {"LimitZero", "SA_EasyScheduler { SA_Scheduler { timelimit 0 } }",
         "s per iteration! Using a chain length of 1.\n", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir dir;
        const Job job = RunJob(dir, 1, Config("nug12.dat",
            std::string("SA_TimeScheduler { ") + c.sched + " }", "SeqAlg"));
        ASSERT_TRUE(job.result.exited) << job.AllErr();
        EXPECT_EQ(job.result.status, 0) << job.AllOut();
        EXPECT_NE(job.AllOut().find(c.warning), std::string::npos) << job.AllOut();
        ASSERT_EQ(job.log.size(), 1u);
        EXPECT_EQ(Field(job.log[0], "LN"), c.length) << job.log[0];
        EXPECT_LE(job.cpu_s, 1.0 + 4.0);
    }
}

TEST(AartsRuns, ChainsEndWithAFiniteLogInJobsOfOneTwoAndFour)
{
    struct Case {
        int np;
        const char* alg;
    };
    const Case cases[] = {{1, "ClusteredAlg"}, {2, "ClusteredAlg"}, {4, "ClusteredAlg"},
                          {2, "SeqAlg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.np << " " << c.alg);
        e2e::TempDir dir;
        const Job job = RunJob(dir, c.np, Config("nug12.dat",
            "SA_AartsScheduler { SA_Scheduler { timelimit 60 } subchainfactor 2 }", c.alg));
        ASSERT_TRUE(job.result.exited) << job.AllErr();
        EXPECT_EQ(job.result.status, 0) << job.AllOut();
        EXPECT_EQ(job.AllOut().find("TIME LIMIT"), std::string::npos) << "ended by the stop test";
        EXPECT_EQ(static_cast<int>(job.log.size()), std::string(c.alg) == "SeqAlg" ? c.np : 1);
        for (const std::string& line : job.log) {
            EXPECT_NE(line.find(" Sched=Aarts LoopFct=2 OT=MIN T(0)="), std::string::npos) << line;
            EXPECT_NE(line.find(" d=0.1 eps=0.0001 PostE="), std::string::npos) << line;
            EXPECT_EQ(Field(line, "NPROC"), std::string(c.alg) == "SeqAlg" ? "1" : std::to_string(c.np));
            for (const char* key : {"T(0)", "T", "I", "N_dT", "E(0)", "E", "BestE", "PostE"}) {
                const std::string v = Field(line, key);
                ASSERT_FALSE(v.empty()) << key << " in " << line;
                EXPECT_TRUE(std::isfinite(std::stod(v))) << key << " in " << line;
            }
            EXPECT_GT(std::stoi(Field(line, "N_dT")), 1) << line;
            EXPECT_GE(std::stof(Field(line, "PostE")), 578.0f);  // the best known cost
            EXPECT_LT(std::stof(Field(line, "PostE")), 724.0f);  // better than the start
        }
    }
}
