// The sequential solver's annealing loop on the QAP example against a
// minimal annealing loop written by hand over plain arrays, on the same
// schedule and the same random draws: the time ratio library / hand, and
// whether both reach the same best cost.
#include <memory>
#include <string>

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
    {"tai256c", 600000},
};

}  // namespace

int main(int argc, char** argv)
{
    // "library" or "hand" runs one side only (for a profiler).
    const std::string only = argc > 1 ? argv[1] : "";
    bench::WorkDir work;
    std::unique_ptr<SA_QAPProblem> problem(new SA_QAPProblem);
    for (const Case& c : kCases) {
        const std::string path = bench::Qaplib(c.name);
        const bench::HandQAP hand(path);
        bench::Schedule s;
        s.t0 = bench::StartTemperature(hand);
        s.chains = 50;
        s.ratio = bench::CoolingRatio(s.chains);
        s.subchainlength = c.proposals / s.chains - 1;

        // Alternating runs, best of each, so that both see the same machine.
        bench::RunResult lib, own;
        for (int k = 0; k < 5; k++) {
            const bench::RunResult l =
                only == "hand" ? bench::RunResult{} : bench::RunLibrary(*problem, path, s);
            const bench::RunResult h =
                only == "library" ? bench::RunResult{} : bench::RunHand(hand, s);
            if (k == 0 || l.seconds < lib.seconds)
                lib = l;
            if (k == 0 || h.seconds < own.seconds)
                own = h;
        }
        bench::Row("hand_loop", c.name, "library loop", lib.seconds * 1e3, "ms");
        bench::Row("hand_loop", c.name, "hand loop", own.seconds * 1e3, "ms");
        bench::Row("hand_loop", c.name, "library / hand", lib.seconds / own.seconds, "time ratio");
        bench::Check(std::string(c.name) + " same number of proposals (" +
                         std::to_string(own.iterations) + ")",
                     lib.iterations == own.iterations);
        bench::Check(std::string(c.name) + " same best cost (" + std::to_string(own.best) + ")",
                     lib.best == own.best);
    }
    return 0;
}
