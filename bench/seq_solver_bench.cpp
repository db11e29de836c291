// Proposals per second of the sequential solver's annealing loop on the
// QAP example, with the O(n) swap difference and with the full sum, and of
// the O(n) runs under a time limit that does not expire (what watching the
// processor clock costs).
//
// Every run is a full "SeqAlg" run of a fixed number of chains (see
// bench_support.h); the full-sum runs are shorter. Both evaluations must
// reach the same best cost on the short schedule, and the runs with a time
// limit make the same proposals as those without. tai80b's costs need 64
// bits; the others are summed in 32.
#include <memory>
#include <string>

#include "SA_QAPProblem.h"
#include "bench_support.h"

namespace {

struct Case {
    const char* name;
    unsigned long proposals;       // O(n) runs
    unsigned long full_proposals;  // full-sum runs
    bool timelimit;                // also timed with a time limit
};

const Case kCases[] = {
    {"nug30", 3000000, 200000, true},
    {"tai80b", 1500000, 20000, false},
    {"tai100a", 1500000, 20000, true},
    {"tai256c", 600000, 4000, true},
};

// A limit far beyond the runs: it is checked throughout and never expires.
const long kUnreachedLimit = 1000000;

// The time-limited runs may be this much slower at most.
const double kTimeLimitRatio = 0.95;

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
        // With and without the limit in turns, so that a change of the
        // machine's load meets both alike.
        bench::Schedule limited = run;
        limited.timelimit = kUnreachedLimit;
        // Compared by processor time, which a loaded machine disturbs less.
        bench::RunResult fast, untimed, timed;
        for (int k = 0; k < 7; k++) {
            const bench::RunResult f = bench::RunLibrary(*problem, path, run);
            if (k == 0 || f.seconds < fast.seconds)
                fast = f;
            if (k == 0 || f.cpu_seconds < untimed.cpu_seconds)
                untimed = f;
            if (!c.timelimit)
                continue;
            const bench::RunResult t = bench::RunLibrary(*problem, path, limited);
            if (k == 0 || t.cpu_seconds < timed.cpu_seconds)
                timed = t;
        }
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
        if (c.timelimit) {
            const double untimed_rate =
                static_cast<double>(untimed.iterations) / untimed.cpu_seconds;
            const double timed_rate =
                static_cast<double>(timed.iterations) / timed.cpu_seconds;
            bench::Row("seq_solver", c.name, "O(n) without time limit", untimed_rate,
                       "prop/cpu s");
            bench::Row("seq_solver", c.name, "O(n) with a time limit", timed_rate, "prop/cpu s");
            bench::Row("seq_solver", c.name, "with / without time limit", timed_rate / untimed_rate,
                       "x");
            bench::Check(std::string(c.name) + " time limit costs at most 5% (ratio >= 0.95)",
                         timed_rate / untimed_rate >= kTimeLimitRatio);
            bench::Check(std::string(c.name) + " time-limited run made the same proposals",
                         timed.iterations == untimed.iterations && timed.best == untimed.best);
        }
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
