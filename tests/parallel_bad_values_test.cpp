// Bad values in the sections of the parallel solvers and their schedules,
// in a job of two processes under the launcher: every value that is used as
// a size, a count, a ratio or an index is either refused (the message, then
// every process ends with status 1) or replaced by its default with a
// warning (the run goes on and every process ends with status 0). Negative,
// zero, huge and non-numeric values of each, one case per line. Text where
// a number belongs, a number beyond its type, a word outside its keyword's
// set and a keyword the section does not know are always refused.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "e2e.h"

namespace {

enum class Section { Clustering, MIR };

struct BadValue {
    const char* name;
    Section section;
    const char* solver;     // entries of the solver's section
    const char* scheduler;  // entries of the schedule's section
    const char* message;
    int printers;           // how many processes print it: 2 every one, 1 process 0
    int status;             // of every process
};

// Short runs of the example's 20-facility instance: a second each.
std::string Config(const BadValue& c)
{
    if (c.section == Section::Clustering)
        return std::string("{ SA_Solver SA_ClusteringSolver {\n"
                           "  SA_Solver { datafilename qap20.dat outputfilename run.log solutionfilename * }\n"
                           "  SA_Scheduler SA_EasyScheduler { SA_Scheduler { timelimit 3 } coolingratio 0.7 ") +
               c.scheduler + " }\n  algorithm ClusteredAlg " + c.solver + "\n} }\n";
    return std::string("{ SA_Solver SA_MIRSolver {\n"
                       "  SA_Solver { datafilename qap20.dat outputfilename run.log solutionfilename * }\n"
                       "  algorithm SequentialMIR Samples 2 ") +
           c.solver + "\n  SA_Scheduler SA_MIRScheduler { Alpha 0.9 " + c.scheduler +
           " SA_Scheduler { timelimit 3 } }\n} }\n";
}

const BadValue kCases[] = {
    // The clustering solver's own section: warnings, the run goes on.
    {"MaxClusterNegative", Section::Clustering, "MaxCluster -1", "",
     "Bad value -1 for MaxCluster in the config file! Leaving default 1\n", 2, 0},
    {"MaxClusterAboveLevels", Section::Clustering, "MaxCluster 99", "",
     "Bad value 99 for MaxCluster in the config file! Leaving default 1\n", 2, 0},
    {"MaxClusterHuge", Section::Clustering, "MaxCluster 99999999999", "",
     "In SA_ClusteringSolver::ReadConfig: bad value 99999999999 for MaxCluster specified!\n", 2, 1},
    {"MinEffNegative", Section::Clustering, "MinEff -1", "",
     "Bad value for MinEff in the config file! Leaving default: clustering to maximize speedup*efficiency!\n", 2, 0},
    {"MinEffAboveRange", Section::Clustering, "MinEff 2", "",
     "Bad value for MinEff in the config file! Leaving default: clustering to maximize speedup*efficiency!\n", 2, 0},
    {"MinEffNotANumber", Section::Clustering, "MinEff nan", "",
     "In SA_ClusteringSolver::ReadConfig: bad value nan for MinEff specified!\n", 2, 1},
    {"MisspelledKeyword", Section::Clustering, "ChoseMove best", "",
     "In SA_ClusteringSolver::ReadConfig unrecognized keyword \"ChoseMove\"\n", 2, 1},
    {"EquilibriumOutsideItsSet", Section::Clustering, "Equilibrium local", "",
     "In SA_ClusteringSolver::ReadConfig unrecognized keyword \"local\" for Equilibrium! Leaving "
     "default mode Global.\n", 2, 1},
    // The parallel geometric schedule: chain lengths and ratios.
    {"SubchainLengthNegative", Section::Clustering, "", "subchainlength -5",
     "In SA_EasyScheduler::ReadConfig: bad value -5 for subchainlength specified!\n", 2, 1},
    {"FrozenLimitZero", Section::Clustering, "", "frozenlimit 0",
     "In SA_EasyScheduler::ReadConfig: bad value 0 for frozenlimit specified!\n", 2, 0},
    {"FrozenLimitNegative", Section::Clustering, "", "frozenlimit -5",
     "In SA_EasyScheduler::ReadConfig: bad value -5 for frozenlimit specified!\n", 2, 0},
    {"FrozenLimitWord", Section::Clustering, "", "frozenlimit abc",
     "In SA_EasyScheduler::ReadConfig: bad value abc for frozenlimit specified!\n", 2, 1},
    {"FrozenLimitBeyondInt", Section::Clustering, "", "frozenlimit 2147483648",
     "In SA_EasyScheduler::ReadConfig: bad value 2147483648 for frozenlimit specified!\n", 2, 1},
    {"CoolingRatioZero", Section::Clustering, "", "coolingratio 0",
     "In SA_EasyScheduler::ReadConfig: bad value 0 for coolingratio specified!\n", 2, 1},
    {"CoolingRatioNegative", Section::Clustering, "", "coolingratio -5",
     "In SA_EasyScheduler::ReadConfig: bad value -5 for coolingratio specified!\n", 2, 1},
    {"CoolingRatioHuge", Section::Clustering, "", "coolingratio 1e30",
     "In SA_EasyScheduler::ReadConfig: bad value 1e+30 for coolingratio specified!\n", 2, 1},
    {"CoolingRatioWord", Section::Clustering, "", "coolingratio abc",
     "In SA_EasyScheduler::ReadConfig: bad value abc for coolingratio specified!\n", 2, 1},
    {"OptTypeOutsideItsSet", Section::Clustering, "", "SA_Scheduler { OptType max }",
     "In SA_Scheduler::ReadConfig unrecognized keyword \"max\" for OptType; let default MIN\n", 2, 1},
    {"TimeLimitNotANumber", Section::Clustering, "", "SA_Scheduler { timelimit abc }",
     "In SA_Scheduler::ReadConfig: bad value abc for timelimit specified!\n", 2, 1},
    {"MisspelledScheduleKeyword", Section::Clustering, "", "coolingrate 0.8",
     "In SA_EasyScheduler::ReadConfig: unrecognized keyword \"coolingrate\"\n", 2, 1},
    {"SubchainLengthBeyondInt", Section::Clustering, "", "subchainlength 99999999999",
     "In SA_EasyScheduler::ReadConfig: bad value 99999999999 for subchainlength specified!\n", 2, 1},
    {"MinAccRatioNegative", Section::Clustering, "", "minaccratio -5",
     "In SA_EasyScheduler::ReadConfig: bad value -5 for minaccratio specified!\n", 2, 0},
    {"MinAccRatioHuge", Section::Clustering, "", "minaccratio 1e30",
     "In SA_EasyScheduler::ReadConfig: bad value 1e+30 for minaccratio specified!\n", 2, 0},
    // The MIR solver: counts and run lengths refused at start-up.
    {"SamplesNegative", Section::MIR, "Samples -5", "",
     "In SA_MIRSolver::ReadConfig: Samples -5 must be at least 1!\n", 1, 1},
    {"MinimumRunLengthNegative", Section::MIR, "Minimum_RunLength -5", "",
     "In SA_MIRSolver::ReadConfig: Minimum_RunLength -5 must be at least 1!\n", 1, 1},
    {"MinimumRunLengthHuge", Section::MIR, "Minimum_RunLength 99999999999", "",
     "In SA_MIRSolver::ReadConfig: bad value 99999999999 for Minimum_RunLength specified!\n", 2, 1},
    {"MisspelledMIRKeyword", Section::MIR, "Sample 3", "",
     "In SA_MIRSolver::ReadConfig unrecognized keyword \"Sample\"\n", 2, 1},
    {"MaximumRunLengthNegative", Section::MIR, "Maximum_RunLength -5", "",
     "In SA_MIRSolver::ReadConfig: Maximum_RunLength -5 must be greater than Minimum_RunLength 190, "
     "or there is no run length to run!\n", 1, 1},
    {"RunFactorNegative", Section::MIR, "RunFactor -5", "",
     "In SA_MIRSolver::ReadConfig: Maximum_RunLength -950 must be greater than Minimum_RunLength 190, "
     "or there is no run length to run!\n", 1, 1},
    {"RunFactorNotANumber", Section::MIR, "RunFactor nan", "",
     "In SA_MIRSolver::ReadConfig: bad value nan for RunFactor specified!\n", 2, 1},
    {"BettaRuntimeNegative", Section::MIR, "Betta_Runtime -5", "",
     "In SA_MIRSolver::ReadConfig: Betta_Runtime -5 must be a number greater than 1, or the run "
     "lengths do not grow!\n", 1, 1},
    {"BettaRuntimeNotANumber", Section::MIR, "Betta_Runtime nan", "",
     "In SA_MIRSolver::ReadConfig: bad value nan for Betta_Runtime specified!\n", 2, 1},
    {"EpsilonNotANumber", Section::MIR, "Epsilon nan", "",
     "In SA_MIRSolver::ReadConfig: bad value nan for Epsilon specified!\n", 2, 1},
    // The MIR schedule's factors.
    {"AlphaNotANumber", Section::MIR, "", "Alpha nan",
     "In SA_MIRScheduler::ReadConfig: bad value nan for Alpha specified!\n", 2, 1},
    {"BettaInfinite", Section::MIR, "", "Betta inf",
     "In SA_MIRScheduler::ReadConfig: bad value inf for Betta specified!\n", 2, 1},
    {"TemperatureResetOutsideItsSet", Section::MIR, "", "Temperature_Reset yes",
     "Unknown keyword yes for Temperature_Reset! Set to default \"false\"\n", 1, 1},
    // The divisor of the derived run length: replaced, the run goes on.
    {"FractionZero", Section::MIR, "Fraction 0", "",
     "In SA_MIRSolver::ReadConfig: Fraction 0 is not a positive divisor; 1 is used!\n", 1, 0},
    {"FractionNegative", Section::MIR, "Fraction -5", "",
     "In SA_MIRSolver::ReadConfig: Fraction -5 is not a positive divisor; 1 is used!\n", 1, 0},
    {"FractionWord", Section::MIR, "Fraction abc", "",
     "In SA_MIRSolver::ReadConfig: bad value abc for Fraction specified!\n", 2, 1},
};

class ParallelBadValueTest : public testing::TestWithParam<BadValue> {};

TEST_P(ParallelBadValueTest, RefusedOrReplacedInEveryProcess)
{
    const BadValue c = GetParam();
    e2e::TempDir dir;
    dir.CopyIn(std::string(QUENCHEL_SOURCE_DIR) + "/data/qap20.dat", "qap20.dat");
    dir.Write("test.cfg", Config(c));
    e2e::LinkProgram(dir);
    // Each process reports its own exit status on a line of its own.
    const e2e::Job job = e2e::RunJob(
        2, {"/bin/sh", "-c", "./SA_QAP -cfg test.cfg; echo \"process status $?\""}, dir.path(), 120);
    ASSERT_TRUE(job.result.exited) << job.AllOut().substr(0, 2000);

    int with_message = 0, with_status = 0;
    const std::string message(c.message);
    const std::string status_line = "process status " + std::to_string(c.status) + "\n";
    for (const auto& [rank, out] : job.out) {
        for (size_t at = out.find(message); at != std::string::npos; at = out.find(message, at + 1))
            ++with_message;
        // The process's last line.
        const size_t size = status_line.size();
        if (out.size() >= size && out.compare(out.size() - size, size, status_line) == 0) ++with_status;
    }
    const std::string all = job.AllOut();
    EXPECT_EQ(with_message, c.printers) << Config(c) << all.substr(0, 3000);
    EXPECT_EQ(with_status, 2) << Config(c) << all.substr(all.size() > 2000 ? all.size() - 2000 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ParallelBadValueTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BadValue>& info) { return info.param.name; });

}  // namespace
