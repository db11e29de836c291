// The plotting command: the picture files of a short run become one PNG
// picture with a panel per kind of file present, both on the proposals of
// the run, labelled in words and titled with the instance and the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

struct Png {
    bool valid = false;
    unsigned width = 0, height = 0;
};

// The signature and the size from the header chunk.
Png ReadPng(const std::string& bytes)
{
    Png png;
    const std::string signature = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return png;
    auto be32 = [&](size_t at) {
        unsigned v = 0;
        for (size_t k = 0; k < 4; k++) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
        return v;
    };
    png.valid = true;
    png.width = be32(16);
    png.height = be32(20);
    return png;
}

// A short TSP run that writes its picture files into dir/pictures.
void ShortRun(const e2e::TempDir& dir)
{
    dir.CopyIn(e2e::SourceFile("data/tsp100.dat"), "tsp100.dat");
    std::filesystem::create_directory(dir.file("pictures"));
    dir.Write("run.cfg",
              "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename tsp100.dat randomseed 3 }\n"
              "  SA_Scheduler SA_SeqEasyScheduler { SA_Scheduler { picturedirectory pictures }\n"
              "  coolingratio 0.8 subchainfactor 0.2 } algorithm SeqAlg } }\n");
    std::filesystem::create_symlink(QUENCHEL_SA_TSP, dir.file("SA_TSP"));
    const e2e::Result r = e2e::Run({"./SA_TSP", "-cfg", "run.cfg"}, dir.path());
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0);
    for (const char* f : {"CostFunction", "BestCostFunktion", "Temperature"})
        ASSERT_FALSE(dir.Read(std::string("pictures/") + f).empty()) << f;
}

e2e::Result Plot(const e2e::TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/bin/bash", e2e::SourceFile("scripts/plot.sh")};
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::Run(argv, dir.path());
}

// The lines of a script that begin with prefix.
std::vector<std::string> LinesWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& l : e2e::Lines(text))
        if (l.rfind(prefix, 0) == 0) found.push_back(l);
    return found;
}

TEST(Plot, PictureFilesOfARunBecomeOnePng)
{
    e2e::TempDir dir;
    ShortRun(dir);
    // A result file of multiple runs lying about is not drawn unless asked for.
    std::filesystem::create_directory(dir.file("pics"));
    dir.Write("pics/PowerLaw", "4.6 2.1\n5.3 1.7\n");
    const e2e::Result r = Plot(dir, {"--config", "run.cfg", "--script", "run.gp", "pictures", "run.png"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "plot: wrote run.png\n");
    const Png png = ReadPng(dir.Read("run.png"));
    ASSERT_TRUE(png.valid);
    EXPECT_GT(dir.Read("run.png").size(), 5000u);
    // Two panels: cost and temperature.
    EXPECT_EQ(png.width, 900u);
    EXPECT_EQ(png.height, 640u);

    // Labelled in words, titled with the instance and the seed of the
    // configuration, each panel on the same x range of proposals.
    const std::string script = dir.Read("run.gp");
    EXPECT_EQ(LinesWith(script, "set multiplot"),
              std::vector<std::string>{"set multiplot layout 2,1 title 'Annealing of tsp100.dat, seed 3'"});
    EXPECT_EQ(LinesWith(script, "set title"),
              (std::vector<std::string>{"set title 'Cost (scaled to the last quarter of the run)'",
                                        "set title 'Temperature'"}));
    EXPECT_EQ(LinesWith(script, "set xlabel"),
              (std::vector<std::string>{"set xlabel 'proposals'", "set xlabel 'proposals'"}));
    EXPECT_EQ(LinesWith(script, "set ylabel"),
              (std::vector<std::string>{"set ylabel 'cost'", "set ylabel 'temperature'"}));
    const std::vector<std::string> ranges = LinesWith(script, "set xrange");
    ASSERT_EQ(ranges.size(), 2u) << script;
    EXPECT_EQ(ranges[0], ranges[1]);
    EXPECT_NE(LinesWith(script, "plot ").at(0).find("title 'best cost'"), std::string::npos);
    EXPECT_EQ(script.find("overall_iter"), std::string::npos);
    EXPECT_EQ(script.find("total_iter"), std::string::npos);
    EXPECT_EQ(script.find("powerlaw"), std::string::npos);

    // The same counter: the cost file has a line per proposal, and the last
    // temperature step of the run comes after the last of them. The x range
    // ends there.
    const std::vector<std::string> costs = e2e::Lines(dir.Read("pictures/CostFunction"));
    const std::vector<std::string> temps = e2e::Lines(dir.Read("pictures/Temperature"));
    ASSERT_FALSE(temps.empty());
    const unsigned long last_step = std::stoul(temps.back());
    EXPECT_EQ(last_step, costs.size());
    EXPECT_EQ(ranges[0], "set xrange [0:" + std::to_string(costs.size()) + "]");

    // The cost scale holds the last quarter of the run and the best, and
    // the final and the best cost are marked with their values.
    const std::vector<std::string> best_lines = e2e::Lines(dir.Read("pictures/BestCostFunktion"));
    const std::string best = best_lines.back().substr(best_lines.back().find(' ') + 1);
    const std::string final_cost = costs.back().substr(costs.back().find(' ') + 1);
    double lo = 1e300, hi = -1e300;
    for (size_t k = costs.size() * 3 / 4; k < costs.size(); k++) {
        const double v = std::stod(costs[k].substr(costs[k].find(' ') + 1));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    lo = std::min(lo, std::stod(best));
    const std::vector<std::string> yrange = LinesWith(script, "set yrange [");
    ASSERT_EQ(yrange.size(), 1u) << script;
    const double y0 = std::stod(yrange[0].substr(12));
    const double y1 = std::stod(yrange[0].substr(yrange[0].find(':') + 1));
    EXPECT_LT(y0, lo);
    EXPECT_GT(y1, hi);
    EXPECT_LT(y1 - y0, 1.2 * (hi - lo) + 1e-9) << yrange[0];
    EXPECT_NE(script.find("'final " + final_cost + "'"), std::string::npos) << script;
    EXPECT_NE(script.find("'best " + best + "'"), std::string::npos) << script;

    // Without a name the picture goes next to the files; an own title.
    const e2e::Result d = Plot(dir, {"--title", "it's mine", "--script", "own.gp", "pictures"});
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_TRUE(ReadPng(dir.Read("pictures/anneal.png")).valid);
    EXPECT_NE(dir.Read("own.gp").find("title 'it''s mine'\n"), std::string::npos) << dir.Read("own.gp");
}

TEST(Plot, FileNamesAndTitlesWithAnyCharacter)
{
    e2e::TempDir dir;
    ShortRun(dir);
    const std::string odd = "pic's \"dir\" $HOME `x` \\ a;b";
    std::filesystem::rename(dir.file("pictures"), dir.file(odd));
    const std::string out = "out 'put' \"$x\".png";
    const e2e::Result r =
        Plot(dir, {"--instance", "it's \"a\" `b`\nc", "--seed", "$(echo 7)", "--script", "odd.gp", odd, out});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadPng(dir.Read(out)).valid);
    EXPECT_EQ(LinesWith(dir.Read("odd.gp"), "set multiplot"),
              std::vector<std::string>{
                  "set multiplot layout 2,1 title 'Annealing of it''s \"a\" `b` c, seed $(echo 7)'"});
}

TEST(Plot, ResultFilesOfMultipleRunsAddAPanelWhenAskedFor)
{
    e2e::TempDir dir;
    ShortRun(dir);
    std::filesystem::create_directory(dir.file("mir runs"));
    dir.Write("mir runs/PowerLaw", "4.6 2.1\n5.3 1.7\n6.0 1.2\n6.7 0.9\n");
    dir.Write("mir runs/PowerLawFit", "4.6 2.15\n5.3 1.68\n6.0 1.25\n6.7 0.85\n");
    const e2e::Result r = Plot(dir, {"--mir", "mir runs", "--script", "mir.gp", "pictures", "mir.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    const Png png = ReadPng(dir.Read("mir.png"));
    ASSERT_TRUE(png.valid);
    EXPECT_EQ(png.height, 960u);
    const std::string script = dir.Read("mir.gp");
    EXPECT_NE(script.find("set xlabel 'ln N (run length)'\n"), std::string::npos) << script;
    EXPECT_NE(script.find("set ylabel 'ln dC (cost gap)'\n"), std::string::npos) << script;

    // Asked for a directory without the result file: refused.
    const e2e::Result missing = Plot(dir, {"--mir", "nowhere", "pictures", "x.png"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("plot: no MIR result file with data: nowhere/PowerLaw"), std::string::npos)
        << missing.err;
}

// The title comes from the log the run wrote: its instance and the seed in
// use, also when the configuration names none (a seed from the clock).
TEST(Plot, TitleFromTheRunsLog)
{
    e2e::TempDir dir;
    ShortRun(dir);
    dir.Write("run.log", "Solv=Seq NPROC=1 F=old.dat Seed=1 PostE=9\n"
                         "Solv=Seq NPROC=1 F=tsp100.dat Z=0/0/0/0 PostE=7.9 Seed=482967361 Wall=0.01\n");
    const e2e::Result r = Plot(dir, {"--log", "run.log", "--script", "log.gp", "pictures", "log.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LinesWith(dir.Read("log.gp"), "set multiplot"),
              std::vector<std::string>{
                  "set multiplot layout 2,1 title 'Annealing of tsp100.dat, seed 482967361'"});
    // The configuration's outputfilename names the log.
    dir.Write("clock.cfg", "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename tsp100.dat "
                           "outputfilename run.log } } }\n");
    const e2e::Result c = Plot(dir, {"--config", "clock.cfg", "--script", "c.gp", "pictures", "c.png"});
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(dir.Read("c.gp").find("title 'Annealing of tsp100.dat, seed 482967361'"), std::string::npos);
    EXPECT_EQ(Plot(dir, {"--log", "nolog", "pictures"}).status, 1);
}

// The help is the usage alone, on standard output, with status 0.
TEST(Plot, HelpPrintsOnlyTheUsage)
{
    e2e::TempDir dir;
    for (const char* flag : {"--help", "-h"}) {
        const e2e::Result r = Plot(dir, {flag});
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.err, "") << flag;
        EXPECT_EQ(r.out.rfind("Usage: plot.sh [options] PICTUREDIR [OUTPUT.png]\n\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("  --log FILE "), std::string::npos);
        EXPECT_EQ(r.out.find("set -"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.back(), '\n');
    }
}

TEST(Plot, RefusesDirectoriesWithoutPictureFilesAndBadArguments)
{
    e2e::TempDir dir;
    std::filesystem::create_directory(dir.file("empty"));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"empty"}, {"missing", "x.png"}}) {
        const e2e::Result r = Plot(dir, args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("plot: no picture files with data in " + args[0]), std::string::npos)
            << r.err;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"a", "b", "c"}, {"--mir"}, {"--colour", "red", "empty"}})
        EXPECT_EQ(Plot(dir, args).status, 2) << (args.empty() ? "no arguments" : args[0]);
}

}  // namespace
