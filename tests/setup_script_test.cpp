// The set-up script installs what each README command needs: the run
// command only the compiler, CMake and MPI; the test command also the test,
// benchmark, fuzzing, pkg-config, plotting and Python packages and those
// of the simulated hosts.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "e2e.h"

namespace {

std::set<std::string> Packages(const std::string& command)
{
    e2e::TempDir dir;
    const e2e::Result r =
        e2e::Run({"/bin/bash", e2e::SourceFile("scripts/setup.sh"), "--list", command}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> packages;
    std::istringstream in(r.out);
    for (std::string p; in >> p;) packages.insert(p);
    return packages;
}

TEST(SetupScript, EachCommandGetsWhatItNeeds)
{
    const std::set<std::string> run = Packages("run");
    const std::set<std::string> test = Packages("test");
    EXPECT_EQ(run, (std::set<std::string>{"build-essential", "cmake", "libopenmpi-dev", "openmpi-bin"}));
    for (const std::string& p : run) EXPECT_EQ(test.count(p), 1u) << p;
    for (const char* p : {"libgtest-dev", "libgmock-dev", "googletest", "libbenchmark-dev", "clang",
                          "libclang-rt-14-dev", "pkgconf", "gnuplot-nox", "iproute2", "util-linux",
                          "vde2", "python3-dev", "pybind11-dev", "python3-mpi4py"})
        EXPECT_EQ(test.count(p), 1u) << p;
    // The test command is the default.
    e2e::TempDir dir;
    const e2e::Result d =
        e2e::Run({"/bin/bash", e2e::SourceFile("scripts/setup.sh"), "--list"}, dir.path());
    std::set<std::string> def;
    std::istringstream in(d.out);
    for (std::string p; in >> p;) def.insert(p);
    EXPECT_EQ(def, test);
}

TEST(SetupScript, RefusesUnknownCommands)
{
    e2e::TempDir dir;
    const e2e::Result r = e2e::Run({"/bin/bash", e2e::SourceFile("scripts/setup.sh"), "bench"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: bash scripts/setup.sh [--list] [run|test]"), std::string::npos);
}

}  // namespace
