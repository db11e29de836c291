// For the two sequential schedules the sequential loop keeps the
// scheduler's bookkeeping of a chain itself and writes it back at the end of
// the chain. A seeded run that way must be the very run the scheduler's own
// calls make, which the loop uses for any class derived from the schedules:
// the same trace at the end of every chain (every counter, energy and sum of
// the scheduler, printed to the last digit), the same log line, the same
// best solution, the same state afterwards. With a time limit (on a clock
// that advances with every reading) the clock is read at the same
// iterations, so the limit ends both runs at the same step.
#include <gtest/gtest.h>

#include <ctime>
#include <iomanip>
#include <ios>
#include <sstream>
#include <string>
#include <unistd.h>

#include "SA_QAPProblem.h"
#include "SA_Scheduler.h"
#include "SA_SeqAartsScheduler.h"
#include "SA_SeqEasyScheduler.h"
#include "SA_SeqSolver.h"
#include "e2e.h"

namespace {

// Derived without changing anything: the loop cannot know that, and takes
// the scheduler's virtual calls.
class DerivedEasy : public SA_SeqEasyScheduler {};
class DerivedAarts : public SA_SeqAartsScheduler {};

class ProbeSeqSolver : public SA_SeqSolver {
public:
    explicit ProbeSeqSolver(SA_Problem& p) : SA_SeqSolver(p) {}
    using SA_Solver::BestSolution;
    using SA_Solver::Cooler;
};

// Every variable of the scheduler base at the end of each chain and of the
// run; no event of a step prints anything.
const char* const kChainEndRsc =
    "SA_Scheduler\n"
    "SA_OUT_EQUIYES\n"
    "1 flag=#1 T0=#2 T=#3 acc0=#4 acc=#5 n=#6 na=#7 nu=#8 ndt=#9 ti=#10 isub=#11\n"
    "1 ta=#12 tu=#13 all=#14 E=#15 E0=#16 best=#17 thr=#18 s=#19 s2=#20 sr=#21 s2r=#22\n"
    "SA_OUT_FROZYES\n"
    "1 end all=#14 E=#15 best=#17 s=#19 s2=#20 sr=#21 s2r=#22\n"
    "SA_Scheduler END\n";

// A processor clock on which every iteration recorded by the scheduler
// being run takes half a millisecond.
SA_Scheduler* clocked = nullptr;
clock_t IterationClock()
{
    if (clocked == nullptr) return 0;
    return static_cast<clock_t>(clocked->GetTotalIter()) * (CLOCKS_PER_SEC / 2000);
}

struct Case {
    const char* name;
    const char* scheduler;  // class name
    const char* section;    // its section
    bool iteration_clock;
};

const Case kCases[] = {
    {"Geometric", "SA_SeqEasyScheduler", "{ coolingratio 0.8 }", false},
    {"GeometricStagnation", "SA_SeqEasyScheduler",
     "{ SA_Scheduler { initialtemperature 50 } minaccratio -1 subchainfactor 0.5 }", false},
    {"GeometricThreshold", "SA_SeqEasyScheduler",
     "{ SA_Scheduler { thresholdvalue 0.05 } coolingratio 0.7 }", false},
    {"GeometricMaximum", "SA_SeqEasyScheduler",
     "{ SA_Scheduler { OptType MAX initialtemperature 200 } coolingratio 0.7 }", false},
    {"GeometricTimeLimit", "SA_SeqEasyScheduler", "{ SA_Scheduler { timelimit 1 } }", true},
    {"Aarts", "SA_SeqAartsScheduler", "{ }", false},
    {"AartsTimeLimit", "SA_SeqAartsScheduler", "{ SA_Scheduler { timelimit 1 } }", true},
};

class SeqLoopBookkeepingTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(olddir, sizeof olddir), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        dir.Write("SA_Output.rsc", kChainEndRsc);
    }
    void TearDown() override
    {
        SA_Scheduler::SetProcessorClock(nullptr);
        clocked = nullptr;
        OptType = Opt::MIN;
        ASSERT_EQ(chdir(olddir), 0);
    }

    // Everything a seeded run shows: its standard output (with the times
    // of the log line taken out), the scheduler's figures afterwards and
    // the best solution. With `derived` the scheduler is of a class derived
    // from the named one.
    std::string Run(bool derived)
    {
        const Case& c = GetParam();
        clocked = nullptr;
        if (c.iteration_clock) SA_Scheduler::SetProcessorClock(IterationClock);
        OptType = Opt::MIN;
        SA_QAPProblem problem;
        ProbeSeqSolver solver(problem);
        std::ostringstream figures;
        const std::streamsize precision = std::cout.precision();
        std::cout << std::setprecision(17);
        testing::internal::CaptureStdout();
        std::istringstream config("{ SA_Solver { datafilename " + e2e::Qaplib("nug12.dat") +
                                  " outputfilename run.log randomseed 11 } SA_Scheduler " +
                                  c.scheduler + " " + c.section + " }");
        const int read = solver.ReadConfig(config);
        std::string out = testing::internal::GetCapturedStdout();
        if (read == 1 && derived) {
            SA_Scheduler* scheduler = nullptr;
            if (std::string(c.scheduler) == "SA_SeqEasyScheduler")
                scheduler = new DerivedEasy();
            else
                scheduler = new DerivedAarts();
            // The same section again, its messages already shown.
            std::istringstream section(c.section);
            testing::internal::CaptureStdout();
            const int again = scheduler->ReadConfig(section);
            testing::internal::GetCapturedStdout();
            delete solver.Cooler;
            solver.Cooler = scheduler;
            if (again != 1) return "derived scheduler refused its section";
        }
        clocked = solver.Cooler;
        float best = -1.0f;
        testing::internal::CaptureStdout();
        if (read == 1) best = solver.RunAnnealing();
        out += testing::internal::GetCapturedStdout();
        clocked = nullptr;
        std::cout.precision(precision);
        if (read != 1) return "configuration refused:\n" + out;

        // The seconds of the phases are the only figures a run may change.
        const size_t z = out.find(" Z=");
        if (z != std::string::npos) out.erase(z, out.find(' ', z + 1) - z);
        // So are the start time and the wall seconds at the line's end.
        const size_t start = out.find(" Start=");
        if (start != std::string::npos) out.erase(start, out.find('\n', start) - start);
        SA_Scheduler& s = *solver.Cooler;
        figures << std::setprecision(9) << best << " E=" << s.GetE() << " best=" << s.GetBestE()
                << " flag=" << s.BestFound() << " T=" << s.GetT() << " I=" << s.GetTotalIter()
                << " n=" << s.GetNIter() << " ta=" << s.GetTotalAccepts()
                << " tu=" << s.GetTotalUpdates() << " mean=" << s.GetMean()
                << " sigma=" << s.GetSigma() << " runmean=" << s.GetRunMean()
                << " runsigma=" << s.GetRunSigma() << " acc=" << s.GetAcceptRatio()
                << " upd=" << s.GetUpdateRatio() << " timeout=" << s.TimeExceeded() << "\n"
                << *solver.BestSolution;
        return out + figures.str();
    }

    e2e::TempDir dir;
    char olddir[4096];
};

TEST_P(SeqLoopBookkeepingTest, SameRunAsTheSchedulersCalls)
{
    const std::string own = Run(false);
    const std::string calls = Run(true);
    // A real run: chains ended, the log line was written.
    ASSERT_NE(own.find(" ta="), std::string::npos) << own;
    ASSERT_NE(own.find("Solv=Seq NPROC=1 F="), std::string::npos) << own;
    EXPECT_EQ(own, calls);
    if (GetParam().iteration_clock) {
        EXPECT_NE(own.find("TIME LIMIT EXPIRED!!! \n"), std::string::npos) << own;
        EXPECT_NE(own.find("timeout=1"), std::string::npos) << own;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedules, SeqLoopBookkeepingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
