// Proposals per second of the sequential solver's annealing loop on the
// QAP example, with the O(n) swap difference and with the full sum.
//
// Every run is a full "SeqAlg" run of a fixed number of chains (see
// bench_support.h); the full-sum runs are shorter. Both evaluations must
// reach the same best cost on the short schedule.
#include <memory>
#include <string>

#include "SA_QAPProblem.h"
#include "bench_support.h"

namespace {

struct Case {
    const char* name;
    unsigned long proposals;       // O(n) runs
    unsigned long full_proposals;  // full-sum runs
};

const Case kCases[] = {
    {"nug30", 3000000, 200000},
    {"tai100a", 1500000, 20000},
    {"tai256c", 600000, 4000},
};

bench::Schedule MakeSchedule(float t0, unsigned long proposals, unsigned long chains)
{
    bench::Schedule s;
    s.t0 = t0;
    s.chains = chains;
    s.ratio = bench::CoolingRatio(chains);
    s.subchainlength = proposals / chains - 1;
    return s;
}

}  // namespace

int main()
{
    bench::WorkDir work;
    std::unique_ptr<SA_QAPProblem> problem(new SA_QAPProblem);
    for (const Case& c : kCases) {
        const std::string path = bench::Qaplib(c.name);
        const float t0 = bench::StartTemperature(bench::HandQAP(path));
        const bench::Schedule run = MakeSchedule(t0, c.proposals, 50);
        const bench::Schedule shortrun = MakeSchedule(t0, c.full_proposals, 4);

        problem->SetFullEvaluation(false);
        const bench::RunResult fast =
            bench::BestOf(5, [&] { return bench::RunLibrary(*problem, path, run); });
        const bench::RunResult fast_short = bench::RunLibrary(*problem, path, shortrun);
        problem->SetFullEvaluation(true);
        const bench::RunResult full =
            bench::BestOf(3, [&] { return bench::RunLibrary(*problem, path, shortrun); });
        problem->SetFullEvaluation(false);

        const double fast_rate = static_cast<double>(fast.iterations) / fast.seconds;
        const double full_rate = static_cast<double>(full.iterations) / full.seconds;
        bench::Row("seq_solver", c.name, "O(n) difference", fast_rate, "proposals/s");
        bench::Row("seq_solver", c.name, "full sum", full_rate, "proposals/s");
        bench::Row("seq_solver", c.name, "O(n) / full sum", fast_rate / full_rate, "x");
        bench::Row("seq_solver", c.name, "accepted proposals",
                   100.0 * static_cast<double>(fast.accepted) /
                       static_cast<double>(fast.iterations),
                   "%");
        bench::Check(std::string(c.name) + " O(n) run made its " +
                         std::to_string(run.Proposals()) + " proposals",
                     fast.iterations == run.Proposals());
        bench::Check(std::string(c.name) + " full-sum run made its " +
                         std::to_string(shortrun.Proposals()) + " proposals",
                     full.iterations == shortrun.Proposals());
        bench::Check(std::string(c.name) + " full sum and O(n) reach the same best cost",
                     full.best == fast_short.best);
    }
    return 0;
}
