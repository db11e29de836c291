// Progress lines: their fields, the rate limit on the wall clock, and the
// share of a time limit or a proposal budget done with the time left. Both
// clocks are the test's own, so nothing depends on the machine's speed.
#include "SA_Progress.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "SA_Scheduler.h"
#include "SA_SeqBudgetScheduler.h"
#include "SA_SeqEasyScheduler.h"

namespace {

double wall_now = 0.0;
double FakeWall() { return wall_now; }

clock_t cpu_now = 0;
clock_t FakeCpu() { return cpu_now; }

// Sets the processor clock of the schedulers for one test.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wall_now = 1000.0;
        cpu_now = 0;
        SA_Scheduler::SetProcessorClock(FakeCpu);
    }
    void TearDown() override { SA_Scheduler::SetProcessorClock(nullptr); }

    // One chain: `accepted` improving proposals, then `rejected` worse ones
    // (refused at a tiny temperature), then the temperature step.
    static void Chain(SA_Scheduler& s, int accepted, int rejected, float next_t)
    {
        for (int k = 0; k < accepted; k++) s.Accept(s.GetE() - 1.0f);
        for (int k = 0; k < rejected; k++) s.Accept(s.GetE() + 1000.0f);
        s.SetNewT(next_t);
    }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

TEST_F(ProgressTest, LineHoldsEveryFieldAtMostOncePerInterval)
{
    SA_SeqEasyScheduler s;
    s.SetStartE(500.0f);
    s.SetStartT(1e-9f);
    std::ostringstream out;
    SA_Progress progress(2.0, out, FakeWall);
    progress.Start(s);

    // Chain ends 0.5 s apart: a line at 2.0 s, 4.0 s, 6.0 s after the start.
    std::vector<double> printed_at;
    for (int chain = 1; chain <= 13; chain++) {
        wall_now += 0.5;
        Chain(s, chain % 2 ? 1 : 3, 9, 1e-9f);
        if (progress.AtChainEnd(s)) printed_at.push_back(wall_now - 1000.0);
    }
    EXPECT_EQ(printed_at, (std::vector<double>{2.0, 4.0, 6.0}));
    const std::vector<std::string> lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 3u) << out.str();

    // Without a time limit or a budget: no share done, no time left.
    const std::regex form(
        "progress ([0-9.]+) s: T=([-0-9.e+]+) cost=([-0-9.e+]+) best=([-0-9.e+]+) "
        "accepted=([0-9.]+) proposals=([0-9]+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, form)) << lines[0];
    EXPECT_EQ(m[1], "2.0");
    // Four chains of 1, 3, 1, 3 accepted among 10, 12, 10, 12 proposals,
    // cost 500 - 8.
    EXPECT_EQ(m[3], "492");
    EXPECT_EQ(m[4], "492");
    EXPECT_EQ(m[5], "0.1818");
    EXPECT_EQ(std::stoul(m[6]), 1u + 44u);
    EXPECT_EQ(lines[0], "progress 2.0 s: T=1e-09 cost=492 best=492 accepted=0.1818 proposals=45");
    // The acceptance counts the proposals since the line before.
    ASSERT_TRUE(std::regex_match(lines[1], m, form)) << lines[1];
    EXPECT_EQ(m[5], "0.1818");
    EXPECT_EQ(std::stoul(m[6]), 1u + 88u);

    // The last line came at 6.0 s, the last chain end at 6.5 s: a chain
    // end at 7.9 s is not printed, one at 8.1 s is.
    wall_now += 1.4;
    Chain(s, 0, 10, 1e-9f);
    EXPECT_FALSE(progress.AtChainEnd(s));
    wall_now += 0.2;
    EXPECT_TRUE(progress.AtChainEnd(s));
}

TEST_F(ProgressTest, TimeLimitGivesShareDoneAndSecondsLeft)
{
    SA_SeqEasyScheduler s;
    std::istringstream section("{ timelimit 8 }");
    ASSERT_EQ(s.SA_Scheduler::ReadConfig(section), 1);
    s.StartClock();
    s.SetStartE(100.0f);
    s.SetStartT(1e-9f);
    std::ostringstream out;
    SA_Progress progress(1.0, out, FakeWall);
    progress.Start(s);

    // 2 s of processor time in 2.5 s of wall time: a quarter of the limit,
    // so three times the time taken is left.
    cpu_now = 2 * CLOCKS_PER_SEC;
    wall_now += 2.5;
    Chain(s, 1, 3, 1e-9f);
    EXPECT_DOUBLE_EQ(SA_Progress::BudgetDone(s), 0.25);
    ASSERT_TRUE(progress.AtChainEnd(s));
    EXPECT_EQ(out.str(),
              "progress 2.5 s: T=1e-09 cost=99 best=99 accepted=0.2500 proposals=5 done=25.0% "
              "left=7.5 s\n");

    // Past the limit the share stays at all of it.
    cpu_now = 9 * CLOCKS_PER_SEC;
    EXPECT_DOUBLE_EQ(SA_Progress::BudgetDone(s), 1.0);
}

TEST_F(ProgressTest, ProposalBudgetGivesShareDone)
{
    SA_SeqBudgetScheduler s;
    std::istringstream section("{ iterations 1000 }");
    ASSERT_EQ(s.ReadConfig(section), 1);
    s.StartClock();
    s.SetStartE(10.0f);
    s.StartPlan(5.0f, 1.0f, 1e6);
    for (int k = 0; k < 400; k++) {
        s.Accept(s.GetE() + 1.0f);
        s.Equilibrium();
    }
    EXPECT_DOUBLE_EQ(SA_Progress::BudgetDone(s), 0.4);

    // Without either: no share.
    SA_SeqEasyScheduler plain;
    EXPECT_LT(SA_Progress::BudgetDone(plain), 0.0);
}

TEST_F(ProgressTest, IntervalZeroPrintsNothing)
{
    SA_SeqEasyScheduler s;
    s.SetStartE(1.0f);
    std::ostringstream out;
    SA_Progress progress(0.0, out, FakeWall);
    progress.Start(s);
    wall_now += 100.0;
    EXPECT_FALSE(progress.AtChainEnd(s));
    EXPECT_EQ(out.str(), "");
}

TEST(ProgressFormat, FieldsAndTheirPrecision)
{
    SA_Progress::Figures f;
    f.elapsed = 61.25;
    f.temperature = 46.5835f;
    f.cost = 270368.0f;
    f.best = 269526.0f;
    f.accepted = 0.01304;
    f.proposals = 115414215;
    f.done = 0.4512;
    f.left = 74.49;
    EXPECT_EQ(SA_Progress::Format(f),
              "progress 61.2 s: T=46.5835 cost=270368 best=269526 accepted=0.0130 "
              "proposals=115414215 done=45.1% left=74.5 s");
    f.left = -1.0;
    EXPECT_EQ(SA_Progress::Format(f),
              "progress 61.2 s: T=46.5835 cost=270368 best=269526 accepted=0.0130 "
              "proposals=115414215 done=45.1%");
}

// The structured forms carry the same figures: costs with every digit of a
// float (a text line's six digits would round 4987436 to 4.98744e+06), the
// share done in percent, no budget fields without a budget.
TEST(ProgressFormat, JsonAndCsvCarryTheSameFigures)
{
    SA_Progress::Figures f;
    f.elapsed = 61.25;
    f.temperature = 0.1f;
    f.cost = 4987436.0f;
    f.best = 4987428.0f;
    f.accepted = 0.01304;
    f.proposals = 115414215;
    f.done = 0.4512;
    f.left = 74.49;
    EXPECT_EQ(SA_Progress::FormatJson(f),
              "{\"elapsed\":61.2,\"T\":0.100000001,\"cost\":4987436,\"best\":4987428,"
              "\"accepted\":0.0130,\"proposals\":115414215,\"done\":45.1,\"left\":74.5}");
    EXPECT_EQ(SA_Progress::FormatCsv(f), "61.2,0.100000001,4987436,4987428,0.0130,115414215,45.1,74.5");
    f.done = -1.0;
    f.left = -1.0;
    EXPECT_EQ(SA_Progress::FormatJson(f),
              "{\"elapsed\":61.2,\"T\":0.100000001,\"cost\":4987436,\"best\":4987428,"
              "\"accepted\":0.0130,\"proposals\":115414215}");
    EXPECT_EQ(SA_Progress::FormatCsv(f), "61.2,0.100000001,4987436,4987428,0.0130,115414215,,");
}

TEST(ProgressFormat, WordsOfTheKeyword)
{
    SA_Progress::Form form = SA_Progress::Form::Text;
    const struct {
        const char* word;
        bool known;
        SA_Progress::Form form;
    } rows[] = {{"json", true, SA_Progress::Form::Json}, {"csv", true, SA_Progress::Form::Csv},
                {"text", true, SA_Progress::Form::Text}, {"JSON", false, SA_Progress::Form::Text},
                {"", false, SA_Progress::Form::Text}};
    for (const auto& row : rows) {
        form = SA_Progress::Form::Text;
        EXPECT_EQ(SA_Progress::FormFromWord(row.word, form), row.known) << row.word;
        EXPECT_EQ(form, row.form) << row.word;
    }
}

}  // namespace
