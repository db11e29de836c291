// The plotting command: the picture files of a short run become one PNG
// picture with a panel per kind of file present.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

TEST(Plot, PictureFilesOfARunBecomeOnePng)
{
    e2e::TempDir dir;
    ShortRun(dir);
    const e2e::Result r = Plot(dir, {"pictures", "run.png"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "plot: wrote run.png\n");
    const Png png = ReadPng(dir.Read("run.png"));
    ASSERT_TRUE(png.valid);
    EXPECT_GT(dir.Read("run.png").size(), 5000u);
    // Two panels: cost and temperature.
    EXPECT_EQ(png.width, 900u);
    EXPECT_EQ(png.height, 640u);

    // Without a name the picture goes next to the files.
    const e2e::Result d = Plot(dir, {"pictures"});
    EXPECT_EQ(d.status, 0) << d.err;
    EXPECT_TRUE(ReadPng(dir.Read("pictures/anneal.png")).valid);
}

TEST(Plot, ResultFilesOfMultipleRunsAddAPanel)
{
    e2e::TempDir dir;
    ShortRun(dir);
    std::filesystem::create_directory(dir.file("pics"));
    dir.Write("pics/PowerLaw", "4.6 2.1\n5.3 1.7\n6.0 1.2\n6.7 0.9\n");
    dir.Write("pics/PowerLawFit", "4.6 2.15\n5.3 1.68\n6.0 1.25\n6.7 0.85\n");
    const e2e::Result r = Plot(dir, {"pictures", "mir.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    const Png png = ReadPng(dir.Read("mir.png"));
    ASSERT_TRUE(png.valid);
    EXPECT_EQ(png.height, 960u);
}

TEST(Plot, RefusesDirectoriesWithoutPictureFiles)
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
    EXPECT_EQ(Plot(dir, {}).status, 2);
}

}  // namespace
