// Where the proposals of a run go: seeded runs of the sequential solver with
// the geometric schedule of the shipped example on four instances, and for
// each run the proposals made until the last improvement of the best cost,
// the proposals made in all, the share spent after the last improvement and
// the best cost. The warming-up walk counts: its proposals are proposals of
// the run. Builds against any version of the library that has the solver
// and the QAP example (bench/last_improvement.sh runs it on two).
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SA_QAPProblem.h"
#include "SA_SeqSolver.h"
#include "bench_support.h"

namespace {

// The example problem, counting its proposals and noting the count at
// every copy into the best solution: the solver copies a state there only
// when the scheduler reports a new best.
class CountingQAP : public SA_QAPProblem {
public:
    void GetNeighbor(SA_Solution& sol, float rel_temp) override
    {
        ++proposals;
        SA_QAPProblem::GetNeighbor(sol, rel_temp);
    }
    void Copy(SA_Solution& source, SA_Solution& dest) override
    {
        last_improvement = proposals;
        SA_QAPProblem::Copy(source, dest);
    }
    unsigned long proposals = 0;
    unsigned long last_improvement = 0;
};

struct Instance {
    std::string name;
    std::string path;
};

struct Result {
    unsigned long last_improvement = 0;
    unsigned long proposals = 0;
    float best = 0.0f;
};

Result RunOnce(const std::string& path, int seed)
{
    std::unique_ptr<CountingQAP> problem(new CountingQAP);
    Result r;
    bool configured = false;
    {
        bench::Silence quiet;
        SA_SeqSolver solver(*problem);
        // The schedule of data/example.cfg.
        std::istringstream config("{ SA_Solver { datafilename " + path +
                                  " randomseed " + std::to_string(seed) +
                                  " } SA_Scheduler SA_SeqEasyScheduler { SA_Scheduler { OptType MIN } "
                                  "coolingratio 0.95 frozenlimit 5 subchainfactor 1.0 } "
                                  "algorithm SeqAlg }");
        configured = solver.ReadConfig(config) == 1;
        if (configured) {
            // Versions whose swaps come from the C library's generator get
            // the seed there too.
            std::srand(static_cast<unsigned>(seed));
            problem->proposals = 0;
            r.best = solver.RunAnnealing();
        }
    }
    if (!configured) {
        std::cerr << "the solver refused the configuration for " << path << "\n";
        std::exit(1);
    }
    r.last_improvement = problem->last_improvement;
    r.proposals = problem->proposals;
    return r;
}

}  // namespace

// usage: last_improvement_bench [seeds] (default 5: seeds 1 to 5)
int main(int argc, char** argv)
{
    const std::string source(__FILE__);
    const std::string root = source.substr(0, source.rfind("/bench/"));
    const std::vector<Instance> instances = {{"qap20", root + "/data/qap20.dat"},
                                             {"nug12", bench::Qaplib("nug12")},
                                             {"nug30", bench::Qaplib("nug30")},
                                             {"esc32a", bench::Qaplib("esc32a")}};
    const int nseeds = argc > 1 ? std::atoi(argv[1]) : 5;
    std::vector<int> seeds;
    for (int k = 1; k <= nseeds; k++) seeds.push_back(k);

    bench::WorkDir work;
    std::cout << "| instance | seed | until last improvement | proposals | share after | best |\n"
              << "|---|---:|---:|---:|---:|---:|\n";
    std::ostringstream summary;
    summary << "| instance | mean share after | mean best | best of " << seeds.size() << " |\n"
            << "|---|---:|---:|---:|\n";
    for (const Instance& inst : instances) {
        double share_sum = 0.0;
        double best_sum = 0.0;
        float best_of_all = 0.0f;
        for (int seed : seeds) {
            const Result r = RunOnce(inst.path, seed);
            const double share =
                r.proposals > 0
                    ? static_cast<double>(r.proposals - r.last_improvement) / r.proposals
                    : 0.0;
            share_sum += share;
            best_sum += r.best;
            if (seed == seeds.front() || r.best < best_of_all) best_of_all = r.best;
            std::cout << "| " << inst.name << " | " << seed << " | " << r.last_improvement << " | "
                      << r.proposals << " | " << std::fixed << std::setprecision(1)
                      << 100.0 * share << " % | " << std::setprecision(0) << r.best << " |\n";
            std::cout.unsetf(std::ios::floatfield);
        }
        const double n = static_cast<double>(seeds.size());
        summary << "| " << inst.name << " | " << std::fixed << std::setprecision(1)
                << 100.0 * share_sum / n << " % | " << best_sum / n << " | "
                << std::setprecision(0) << best_of_all << " |\n";
    }
    std::cout << "\n" << summary.str();
    return 0;
}
