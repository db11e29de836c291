// The run state's hidden parts: the processor time a run has spent, values
// that do not survive a decimal text, the problem's own generator and the
// library's streams, each taken by Capture and put back by Restore through
// the file's text.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "RunState.h"
#include "SA_QAPProblem.h"
#include "SA_SeqEasyScheduler.h"
#include "rngs.h"

namespace {

clock_t fake_clock = 0;
clock_t FakeClock() { return fake_clock; }

// A geometric schedule whose members the test sets and reads.
class OpenScheduler : public SA_SeqEasyScheduler {
public:
    void Set(clock_t start, float t, double sum, long limit)
    {
        starttime = start;
        T = t;
        Sum = sum;
        timelimit = limit;
    }
    double GetSum() const { return Sum; }
};

// A QAP problem that also draws from a generator of its own (a counter
// here), and can or cannot keep it.
class OwnDrawsQap : public SA_QAPProblem {
public:
    explicit OwnDrawsQap(bool keeps) : keeps(keeps) {}
    bool SaveRandomState(std::ostream& out) override
    {
        if (!keeps) return false;
        out << draws;
        return true;
    }
    bool RestoreRandomState(std::istream& in) override
    {
        return keeps && static_cast<bool>(in >> draws);
    }
    bool keeps;
    unsigned long draws = 0;
};

struct SavedRun {
    explicit SavedRun(bool keeps = true) : problem(new OwnDrawsQap(keeps))
    {
        testing::internal::CaptureStdout();
        problem->ReadProblemData((std::string(QUENCHEL_SOURCE_DIR) + "/data/qap20.dat").c_str());
        testing::internal::GetCapturedStdout();
        current.reset(problem->CreateSolution());
        best.reset(problem->CreateSolution());
        problem->GetInitialSolution(*current);
        problem->GetInitialSolution(*best);
    }
    std::string Text(const run_state::Identity& id = {})
    {
        return run_state::Compose(
            run_state::Capture(id, scheduler, *problem, *current, *best, nullptr));
    }
    // Restore from text; the refusal, empty when none.
    std::string From(const std::string& text)
    {
        run_state::Snapshot snapshot;
        std::string reason;
        if (!run_state::Parse(text, snapshot, reason)) return reason;
        return run_state::Restore(snapshot, scheduler, *problem, *current, *best, nullptr);
    }
    std::unique_ptr<OwnDrawsQap> problem;
    std::unique_ptr<SA_Solution> current, best;
    OpenScheduler scheduler;
};

class RunStateTest : public testing::Test {
protected:
    void SetUp() override { SA_Scheduler::SetProcessorClock(FakeClock); }
    void TearDown() override { SA_Scheduler::SetProcessorClock(nullptr); }
};

TEST_F(RunStateTest, ProcessorTimeSpentCarriesOverToTheResumedProcess)
{
    SavedRun saved;
    fake_clock = 1000;
    saved.scheduler.Set(1000, 1.0f, 0.0, 10);
    fake_clock = 1000 + 7 * CLOCKS_PER_SEC;  // 7 of the 10 seconds spent
    const std::string text = saved.Text();

    // The new process's clock starts near 0.
    SavedRun resumed;
    fake_clock = 50;
    ASSERT_EQ(resumed.From(text), "");
    EXPECT_EQ(resumed.scheduler.GetStartTime(), static_cast<clock_t>(50 - 7 * CLOCKS_PER_SEC));
    EXPECT_EQ(resumed.scheduler.GetTimeLimit(), 10);
    // The limit reads the clock at the next recorded iteration.
    fake_clock = 50 + 2 * CLOCKS_PER_SEC;
    resumed.scheduler.SetNewE(1.0f);
    EXPECT_EQ(resumed.scheduler.TimeExceeded(), 0);
    fake_clock = 50 + 3 * CLOCKS_PER_SEC;
    resumed.scheduler.SetNewE(1.0f);
    EXPECT_EQ(resumed.scheduler.TimeExceeded(), 1) << "the rest of the limit was 3 s";
}

TEST_F(RunStateTest, ValuesComeBackBitForBit)
{
    const float temperatures[] = {0.1f / 3.0f, std::numeric_limits<float>::denorm_min(), -0.0f,
                                  std::numeric_limits<float>::infinity()};
    for (float t : temperatures) {
        SavedRun saved;
        const double sum = 1.0 / 3.0 + 1e-17 * t;
        saved.scheduler.Set(0, t, sum, -1);
        SavedRun resumed;
        ASSERT_EQ(resumed.From(saved.Text()), "");
        EXPECT_EQ(std::signbit(resumed.scheduler.GetT()), std::signbit(t));
        EXPECT_EQ(resumed.scheduler.GetT(), t);
        EXPECT_EQ(resumed.scheduler.GetSum(), sum);
    }
}

TEST_F(RunStateTest, GeneratorsAndSolutionsAreRestored)
{
    SavedRun saved;
    saved.problem->draws = 12345;
    saved.problem->GetNeighbor(*saved.current, 1.0f);  // a pending swap is kept too
    long streams[256];
    int stream = 0;
    Select_Stream(3);
    const std::string text = saved.Text();
    Get_Streams(streams, &stream);
    const double next = Random();
    const std::string current = [&] {
        std::ostringstream out;
        saved.problem->OutputSolution(out, *saved.current);
        return out.str();
    }();

    Select_Stream(0);
    Random();
    SavedRun resumed;
    ASSERT_EQ(resumed.From(text), "");
    EXPECT_EQ(resumed.problem->draws, 12345u);
    EXPECT_EQ(Random(), next) << "stream 3 goes on where it stood";
    std::ostringstream out;
    resumed.problem->OutputSolution(out, *resumed.current);
    EXPECT_EQ(out.str(), current);
    Select_Stream(0);
}

TEST_F(RunStateTest, OwnGeneratorThatCannotBeRestoredIsRefused)
{
    SavedRun saved(true);
    SavedRun cannot(false);
    EXPECT_EQ(cannot.From(saved.Text()),
              "the problem cannot restore the state of its own random generator");
    // A problem without a generator of its own leaves none in the state.
    SavedRun plain(false);
    EXPECT_EQ(SavedRun(false).From(plain.Text()), "");
}

TEST(RunStateFingerprint, ConfigurationIsItsTokensWithoutTheStartSolution)
{
    const std::string base = "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename a.dat } } }";
    const std::string same[] = {
        "{ SA_Solver SA_SeqSolver\n  { SA_Solver { datafilename a.dat # the data\n } } }",
        "{ SA_Solver SA_SeqSolver { SA_Solver { StartSolution Resume datafilename a.dat } } }",
        "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename a.dat startsolutionfile x } } }",
    };
    const std::string other[] = {
        "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename b.dat } } }",
        "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename a.dat randomseed 1 } } }",
    };
    // Tokens are not run together.
    EXPECT_NE(run_state::FingerprintOfConfiguration("{ a.dat randomseed }"),
              run_state::FingerprintOfConfiguration("{ a.datrandomseed }"));
    const std::string fp = run_state::FingerprintOfConfiguration(base);
    for (const std::string& text : same) EXPECT_EQ(run_state::FingerprintOfConfiguration(text), fp) << text;
    for (const std::string& text : other) EXPECT_NE(run_state::FingerprintOfConfiguration(text), fp) << text;
}

}  // namespace
