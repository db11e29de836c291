// Progress lines of real runs: the "progress" keyword of the SA_Solver
// section, the lines of a run with a time limit and with a proposal budget,
// and one line per chain end of process 0 only in a parallel job.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

const std::string kNum = "[-+0-9.e]+";

std::vector<std::string> ProgressLines(const std::string& out)
{
    std::vector<std::string> lines;
    for (const std::string& l : e2e::Lines(out))
        if (l.find("progress ") != std::string::npos) lines.push_back(l);
    return lines;
}

e2e::Result RunTsp(const e2e::TempDir& dir, const std::string& scheduler, const std::string& progress)
{
    dir.CopyIn(e2e::SourceFile("data/tsp100.dat"), "tsp100.dat");
    dir.Write("run.cfg", "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename tsp100.dat randomseed 5 "
                         "progress " + progress + " }\n  SA_Scheduler " + scheduler +
                             "\n  algorithm SeqAlg } }\n");
    std::filesystem::create_symlink(QUENCHEL_SA_TSP, dir.file("SA_TSP"));
    return e2e::Run({"./SA_TSP", "-cfg", "run.cfg"}, dir.path(), 300);
}

TEST(ProgressRun, ProposalBudgetRunReportsShareDoneAndTimeLeft)
{
    e2e::TempDir dir;
    // A line at every chain end: the interval is far below a chain's time.
    const e2e::Result r = RunTsp(dir, "SA_SeqBudgetScheduler { iterations 3000000 }", "0.000001");
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::regex form("progress " + kNum + " s: T=" + kNum + " cost=" + kNum + " best=" + kNum +
                          " accepted=" + kNum + " proposals=([0-9]+) done=(" + kNum + ")% left=" + kNum +
                          " s");
    const std::vector<std::string> lines = ProgressLines(r.out);
    ASSERT_GT(lines.size(), 10u) << r.out.substr(0, 3000);
    double last_done = -1.0;
    for (const std::string& l : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, form)) << l;
        const double done = std::stod(m[2]);
        EXPECT_GE(done, last_done) << l;
        EXPECT_LE(done, 100.0) << l;
        last_done = done;
    }
    // The last chain ends with the budget.
    EXPECT_GT(last_done, 99.0);
}

TEST(ProgressRun, WithoutABudgetNoShareAndWithoutTheKeywordNoLines)
{
    e2e::TempDir dir;
    const e2e::Result r = RunTsp(dir, "SA_SeqEasyScheduler { coolingratio 0.8 }", "0.000001");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> lines = ProgressLines(r.out);
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines) EXPECT_EQ(l.find("done="), std::string::npos) << l;

    e2e::TempDir quiet;
    const e2e::Result q = RunTsp(quiet, "SA_SeqEasyScheduler { coolingratio 0.8 }", "0");
    ASSERT_EQ(q.status, 0) << q.out;
    EXPECT_TRUE(ProgressLines(q.out).empty());

    // An unusable interval refuses the section.
    e2e::TempDir bad;
    const e2e::Result b = RunTsp(bad, "SA_SeqEasyScheduler { coolingratio 0.8 }", "-1");
    EXPECT_NE(b.out.find("In SA_Solver::ReadConfig: bad value -1 for progress specified!\n"),
              std::string::npos)
        << b.out;
    EXPECT_EQ(b.out.find("RunAnnealing"), std::string::npos);
}

// The structured forms in a file of their own: a CSV header, then rows with
// the figures of the text lines; JSON objects a line; standard output keeps
// no progress line. A word outside the set refuses the section.
TEST(ProgressRun, StructuredFormsGoToTheirFile)
{
    const std::string budget = "SA_SeqBudgetScheduler { iterations 3000000 }";
    e2e::TempDir csv;
    const e2e::Result c = RunTsp(csv, budget, "0.000001 progressformat csv progressfile p.csv");
    ASSERT_EQ(c.status, 0) << c.out;
    EXPECT_TRUE(ProgressLines(c.out).empty()) << c.out.substr(0, 2000);
    const std::vector<std::string> rows = e2e::Lines(csv.Read("p.csv"));
    ASSERT_GT(rows.size(), 10u);
    EXPECT_EQ(rows[0], "elapsed,T,cost,best,accepted,proposals,done,left");
    const std::regex row(kNum + "," + kNum + "," + kNum + "," + kNum + "," + kNum + ",[0-9]+," + kNum +
                         "," + kNum);
    for (size_t k = 1; k < rows.size(); k++) EXPECT_TRUE(std::regex_match(rows[k], row)) << rows[k];

    e2e::TempDir json;
    const e2e::Result j = RunTsp(json, budget, "0.000001 progressformat json progressfile p.json");
    ASSERT_EQ(j.status, 0) << j.out;
    const std::regex object("\\{\"elapsed\":" + kNum + ",\"T\":" + kNum + ",\"cost\":" + kNum +
                            ",\"best\":" + kNum + ",\"accepted\":" + kNum +
                            ",\"proposals\":[0-9]+,\"done\":" + kNum + ",\"left\":" + kNum + "\\}");
    const std::vector<std::string> objects = e2e::Lines(json.Read("p.json"));
    ASSERT_GT(objects.size(), 10u);
    for (const std::string& o : objects) EXPECT_TRUE(std::regex_match(o, object)) << o;

    e2e::TempDir bad;
    const e2e::Result b = RunTsp(bad, budget, "1 progressformat xml");
    EXPECT_NE(b.out.find("In SA_Solver::ReadConfig: bad value xml for progressformat specified!\n"),
              std::string::npos)
        << b.out;
    EXPECT_EQ(b.out.find("RunAnnealing"), std::string::npos);
}

TEST(ProgressRun, ParallelJobPrintsOneLineForTheJob)
{
    e2e::TempDir dir;
    dir.CopyIn(e2e::SourceFile("data/qap20.dat"), "qap20.dat");
    dir.Write("run.cfg",
              "{ SA_Solver SA_ClusteringSolver {\n"
              "  SA_Solver { datafilename qap20.dat outputfilename run.log randomseed 3 progress 0.000001 }\n"
              "  SA_Scheduler SA_EasyScheduler { SA_Scheduler { initaccratio 0.8 timelimit 30 }\n"
              "    coolingratio 0.7 subchainfactor 0.5 }\n"
              "  algorithm SeqAlg } }\n");
    e2e::LinkProgram(dir);
    const e2e::Job job = e2e::RunJob(2, {"./SA_QAP", "-cfg", "run.cfg"}, dir.path(), 300);
    ASSERT_TRUE(job.result.exited);
    ASSERT_EQ(job.result.status, 0) << job.AllOut();
    int rank0 = 0, others = 0;
    for (const auto& [rank, out] : job.out) {
        for (const std::string& l : ProgressLines(out)) {
            EXPECT_EQ(l.rfind("progress ", 0), 0u) << l;
            ++(rank == 0 ? rank0 : others);
        }
    }
    EXPECT_EQ(others, 0) << job.AllOut();
    // One line per temperature step of process 0 (the interval is shorter
    // than any chain), with the share of the time limit.
    // The log file holds the processes' lines in rank order.
    const std::string log = e2e::Lines(dir.Read("run.log")).at(0);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex(" N_dT=([0-9]+)"))) << log;
    EXPECT_EQ(rank0, std::stoi(m[1])) << job.Out(0);
    EXPECT_NE(job.Out(0).find(" done="), std::string::npos);
}

}  // namespace
