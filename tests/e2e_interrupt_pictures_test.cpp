// Interrupts of a real run that writes picture files: however the run is
// ended (the first interrupt, SIGTERM, a second interrupt during the hill
// climb, a burst that gives up the orderly shutdown), each file ends with a
// complete line, every line is a counter and a number, and the points of the
// chain that was running when the interrupt came are in the files too.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "e2e.h"

namespace {

enum class Kind { First, Term, SecondDuringClimb, Burst };

struct Trial {
    const char* name;
    Kind kind;
    int delay_ms;  // after the first chain has ended
};

// True once the process catches the signal (its handler is registered).
bool Catches(pid_t pid, int signumber)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (signumber - 1)) & 1ULL;
        }
    }
    return false;
}

long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

struct Point {
    unsigned long x;
    float y;
};

// The lines of a picture file; a failure for anything that is not a whole
// line of a counter, one blank and a number.
std::vector<Point> ReadPoints(const std::string& text, const std::string& name)
{
    std::vector<Point> points;
    EXPECT_FALSE(text.empty()) << name;
    if (text.empty()) return points;
    EXPECT_EQ(text.back(), '\n') << name << " ends inside a line: ..."
                                 << text.substr(text.size() > 40 ? text.size() - 40 : 0);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const std::size_t blank = line.find(' ');
        const bool digits = blank != std::string::npos && blank > 0 &&
                            line.find_first_not_of("0123456789") == blank;
        char* rest = nullptr;
        const float y = digits ? std::strtof(line.c_str() + blank + 1, &rest) : 0.0f;
        if (!digits || rest == line.c_str() + blank + 1 || *rest != '\0') {
            ADD_FAILURE() << name << ": bad line \"" << line << "\"";
            break;
        }
        points.push_back({std::stoul(line.substr(0, blank)), y});
        at = end + 1;
    }
    return points;
}

class InterruptPicturesTest : public testing::TestWithParam<Trial> {};

TEST_P(InterruptPicturesTest, FilesEndWithCompleteLines)
{
    const Trial trial = GetParam();
    e2e::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("pics").c_str(), 0755), 0);
    // Chains of 1320 steps, whose points fit the buffer of the cost file:
    // without the writing on the way out, the file would end with the last
    // complete chain. Slow cooling: the run is far from its end when
    // interrupted.
    dir.Write("test.cfg",
              "{ SA_Solver SA_SeqSolver {\n"
              "  SA_Solver { datafilename " + e2e::Qaplib("nug12.dat") +
                  " solutionfilename best.sol outputfilename run.log }\n"
                  "  SA_Scheduler SA_SeqEasyScheduler { SA_Scheduler { picturedirectory pics }"
                  " coolingratio 0.9999 subchainfactor 20 }\n"
                  "} }\n");
    e2e::LinkProgram(dir);
    e2e::Process run({"./SA_QAP", "-cfg", "test.cfg"}, dir.path());

    // The handlers are in place and at least one chain has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Catches(run.Pid(), SIGINT) || !Catches(run.Pid(), SIGTERM) ||
           FileSize(dir.file("pics/Temperature")) <= 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no chain ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(trial.delay_ms));

    switch (trial.kind) {
    case Kind::First:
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
        // Back to back: often the third is taken while the solver still
        // exists, and the process ends through exit() without destroying it.
        for (int k = 0; k < 3; ++k) run.Signal(SIGINT);
        break;
    }
    const e2e::Result r = run.Finish(300);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.termsig;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("\nn: "), std::string::npos) << "the run ended on its own";

    const std::vector<Point> cost = ReadPoints(dir.Read("pics/CostFunction"), "CostFunction");
    const std::vector<Point> best = ReadPoints(dir.Read("pics/BestCostFunktion"), "BestCostFunktion");
    const std::vector<Point> temp = ReadPoints(dir.Read("pics/Temperature"), "Temperature");
    ASSERT_FALSE(cost.empty());
    ASSERT_FALSE(best.empty());
    ASSERT_FALSE(temp.empty());
    for (std::size_t k = 1; k < cost.size(); ++k)
        ASSERT_LT(cost[k - 1].x, cost[k].x) << "CostFunction line " << k + 1;
    for (std::size_t k = 1; k < best.size(); ++k) {
        ASSERT_LT(best[k - 1].x, best[k].x) << "BestCostFunktion line " << k + 1;
        ASSERT_LE(best[k].y, best[k - 1].y) << "BestCostFunktion line " << k + 1;
    }
    // One cost line per step: the start energy, the warming-up walk and the
    // chains. A chain's end records the number of steps so far; the steps
    // after the last one (there is at least one before an interrupt is
    // acted on) must have been written on the way out.
    EXPECT_GT(cost.size(), temp.back().x);
    EXPECT_LT(cost.size(), temp.back().x + 1320 + 1);
}

const Trial kTrials[] = {
    {"FirstInterrupt", Kind::First, 150},
    {"Sigterm", Kind::Term, 330},
    {"SecondDuringClimb", Kind::SecondDuringClimb, 70},
    {"Burst", Kind::Burst, 240},
};

INSTANTIATE_TEST_SUITE_P(Endings, InterruptPicturesTest, testing::ValuesIn(kTrials),
                         [](const testing::TestParamInfo<Trial>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
