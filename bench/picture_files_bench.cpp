// Proposals per second of the sequential solver on the QAP example with and
// without picture files, on the same seeded runs. The check fails when the
// runs with picture files take more than 1.5 times as long: a point is
// about thirteen bytes for the page cache, far below the cost of a step.
//
// Every run is a full "SeqAlg" run of a fixed number of chains (see
// bench_support.h). The runs alternate, so that a change of the machine's
// load meets both kinds alike; each figure is the best of its runs. Rates
// are given per second of elapsed time and per second of the thread's
// processor time (user and system: the writes to the page cache count);
// the check uses processor time, which leaves out the waits for a core on a
// shared machine.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "SA_QAPProblem.h"
#include "bench_support.h"

namespace {

struct Case {
    const char* name;
    unsigned long proposals;
};

const Case kCases[] = {
    {"nug30", 3000000},
    {"tai100a", 1500000},
};

constexpr int kRepetitions = 7;
constexpr double kLimit = 1.5;

const char* const kPictures = "pics";
const char* const kFiles[] = {"pics/CostFunction", "pics/Temperature", "pics/BestCostFunktion"};

long LineCount(const char* path)
{
    std::ifstream in(path);
    long lines = 0;
    std::string line;
    while (std::getline(in, line)) ++lines;
    return lines;
}

long FileBytes(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

}  // namespace

int main()
{
    bench::WorkDir work;
    if (mkdir(kPictures, 0755) != 0) {
        std::perror("mkdir");
        return 1;
    }
    std::unique_ptr<SA_QAPProblem> problem(new SA_QAPProblem);
    for (const Case& c : kCases) {
        const std::string path = bench::Qaplib(c.name);
        bench::Schedule plain;
        plain.t0 = bench::StartTemperature(bench::HandQAP(path));
        plain.chains = 50;
        plain.ratio = bench::CoolingRatio(plain.chains);
        plain.subchainlength = c.proposals / plain.chains - 1;
        bench::Schedule pictures = plain;
        pictures.picturedirectory = kPictures;

        bench::RunResult without, with;
        double cpu_without = 0.0, cpu_with = 0.0;
        for (int k = 0; k < kRepetitions; ++k) {
            const bench::RunResult a = bench::RunLibrary(*problem, path, plain);
            const bench::RunResult b = bench::RunLibrary(*problem, path, pictures);
            if (k == 0 || a.seconds < without.seconds) without = a;
            if (k == 0 || b.seconds < with.seconds) with = b;
            if (k == 0 || a.cpu_seconds < cpu_without) cpu_without = a.cpu_seconds;
            if (k == 0 || b.cpu_seconds < cpu_with) cpu_with = b.cpu_seconds;
        }
        const long cost_lines = LineCount(kFiles[0]);
        const long temperature_lines = LineCount(kFiles[1]);
        long bytes = 0;
        for (const char* f : kFiles) bytes += FileBytes(f);

        const double n = static_cast<double>(plain.Proposals());
        const double slowdown = cpu_with / cpu_without;
        bench::Row("picture_files", c.name, "without picture files", n / without.seconds,
                   "proposals/s");
        bench::Row("picture_files", c.name, "with picture files", n / with.seconds, "proposals/s");
        bench::Row("picture_files", c.name, "elapsed time with / without",
                   with.seconds / without.seconds, "x");
        bench::Row("picture_files", c.name, "without picture files, processor time",
                   n / cpu_without, "proposals/s");
        bench::Row("picture_files", c.name, "with picture files, processor time", n / cpu_with,
                   "proposals/s");
        bench::Row("picture_files", c.name, "processor time with / without", slowdown, "x");
        bench::Row("picture_files", c.name, "bytes written per proposal",
                   static_cast<double>(bytes) / static_cast<double>(with.iterations), "bytes");
        bench::Check(std::string(c.name) + " with picture files at most 1.5x the processor time without",
                     slowdown <= kLimit);
        bench::Check(std::string(c.name) + " both runs made their " +
                         std::to_string(plain.Proposals()) + " proposals",
                     without.iterations == plain.Proposals() && with.iterations == plain.Proposals());
        bench::Check(std::string(c.name) + " the same best cost with and without picture files",
                     without.best == with.best);
        // The start energy and one point per proposal; one temperature per chain.
        bench::Check(std::string(c.name) + " picture files hold every point",
                     cost_lines == static_cast<long>(plain.Proposals()) + 1 &&
                         temperature_lines == static_cast<long>(plain.chains));
    }
    for (const char* f : kFiles) std::remove(f);
    rmdir(kPictures);
    return 0;
}
