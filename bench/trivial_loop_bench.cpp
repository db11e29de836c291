// The cost of the library's annealing loop itself: a problem whose
// neighbour and cost take O(1) (a walk on a ring of 1024 states with a
// table of costs), run by the sequential solver and by a hand-written loop
// with the same draws. Reports processor nanoseconds per iteration of both
// and checks that the library's loop takes at most 1.3 times the hand loop.
// The hand loop computes the exponential of every probabilistic test; the
// library decides most of them by bounds of it (the same decisions), part
// of what it saves.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

constexpr int kStates = 1024;

std::vector<int> CostTable()
{
    std::mt19937 gen(99);
    std::vector<int> costs(kStates);
    for (int& c : costs)
        c = static_cast<int>(gen() % 1000);
    return costs;
}

class RingSolution : public SA_Solution {
public:
    void Copy(SA_Solution& source) override
    {
        const RingSolution& o = static_cast<RingSolution&>(source);
        x = o.x;
        old = o.old;
        cost = o.cost;
    }
    void Print(std::ostream& out) const override { out << x << ' ' << cost; }

    int x = 0;
    int old = 0;
    float cost = 0.0f;
};

class RingProblem : public SA_Problem {
public:
    RingProblem() : costs(CostTable()) {}

    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override { return new RingSolution; }
    void GetInitialSolution(SA_Solution& sol) override
    {
        RingSolution& s = static_cast<RingSolution&>(sol);
        s.x = s.old = 0;
        s.cost = static_cast<float>(costs[0]);
    }
    void GetRandomSolution(SA_Solution& sol) override { GetInitialSolution(sol); }
    void GetNeighbor(SA_Solution& sol, float) override
    {
        RingSolution& s = static_cast<RingSolution&>(sol);
        s.old = s.x;
        s.x = (s.x + 1 + (std::rand() & 15)) & (kStates - 1);
        s.cost = static_cast<float>(costs[s.x]);
    }
    float GetCost(SA_Solution& sol) override { return static_cast<RingSolution&>(sol).cost; }
    void UpdateSolution(SA_Solution& sol) override
    {
        RingSolution& s = static_cast<RingSolution&>(sol);
        s.old = s.x;
    }
    void ResetSolution(SA_Solution& sol) override
    {
        RingSolution& s = static_cast<RingSolution&>(sol);
        s.x = s.old;
        s.cost = static_cast<float>(costs[s.x]);
    }
    void Copy(SA_Solution& source, SA_Solution& dest) override { dest.Copy(source); }
    float GetLocalN() override { return 16.0f; }

    const std::vector<int> costs;
};

// The same walk and acceptance, written directly.
bench::RunResult RunHand(const std::vector<int>& costs, const bench::Schedule& s)
{
    init_rand(bench::kSeed);
    std::srand(1);
    const double start = bench::ThreadCpuNow();
    int x = 0;
    float e = static_cast<float>(costs[0]);
    float best = 1e38f;
    float t = s.t0;
    unsigned long steps = 0;
    for (unsigned long c = 0; c < s.chains; c++) {
        for (unsigned long k = 0; k <= s.subchainlength; k++) {
            const int y = (x + 1 + (std::rand() & 15)) & (kStates - 1);
            const float f = static_cast<float>(costs[y]);
            bool accept = f < e;
            if (!accept)
                accept = std::exp(-static_cast<double>(f - e) / t) > rand_float();
            if (accept) {
                x = y;
                e = f;
                if (f < best)
                    best = f;
            }
        }
        steps += s.subchainlength + 1;
        t *= s.ratio;
    }
    bench::RunResult r;
    r.cpu_seconds = bench::ThreadCpuNow() - start;
    r.best = best;
    r.iterations = steps;
    return r;
}

// The hand loop again, but with the problem's own calls: what any loop
// pays that keeps the step protocol's calls on the problem virtual. Only
// the scheduler's and solver's part is left between it and the library.
bench::RunResult RunHandThroughProblem(SA_Problem& problem, const bench::Schedule& s)
{
    init_rand(bench::kSeed);
    std::srand(1);
    std::unique_ptr<SA_Solution> state(problem.CreateSolution());
    problem.GetInitialSolution(*state);
    const double start = bench::ThreadCpuNow();
    float e = problem.GetCost(*state);
    float best = 1e38f;
    float t = s.t0;
    unsigned long steps = 0;
    for (unsigned long c = 0; c < s.chains; c++) {
        for (unsigned long k = 0; k <= s.subchainlength; k++) {
            problem.GetNeighbor(*state, 1.0f);
            const float f = problem.GetCost(*state);
            bool accept = f < e;
            if (!accept)
                accept = std::exp(-static_cast<double>(f - e) / t) > rand_float();
            if (accept) {
                problem.UpdateSolution(*state);
                e = f;
                if (f < best)
                    best = f;
            } else {
                problem.ResetSolution(*state);
            }
        }
        steps += s.subchainlength + 1;
        t *= s.ratio;
    }
    bench::RunResult r;
    r.cpu_seconds = bench::ThreadCpuNow() - start;
    r.best = best;
    r.iterations = steps;
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    // "library" or "hand" runs one side only (for a profiler).
    const std::string only = argc > 1 ? argv[1] : "";
    bench::WorkDir work;
    RingProblem problem;
    bench::Schedule s;
    s.t0 = 300.0f;
    s.chains = 50;
    s.ratio = bench::CoolingRatio(s.chains);
    s.subchainlength = 199999;

    // An observer that is told of every chain end and new best: what
    // attaching one costs.
    unsigned long chain_ends = 0;
    SA_Callbacks watch;
    watch.chain_end = [&chain_ends](const SA_ChainEnd&) {
        ++chain_ends;
        return SA_Verdict::Continue;
    };
    watch.new_best = [](float, SA_Solution&) { return SA_Verdict::Continue; };

    bench::RunResult lib, own, calls, observed;
    for (int k = 0; k < 5; k++) {
        const bench::RunResult l =
            only == "hand" ? bench::RunResult{} : bench::RunLibrary(problem, "none", s);
        const bench::RunResult h =
            only == "library" ? bench::RunResult{} : RunHand(problem.costs, s);
        const bench::RunResult v =
            only.empty() ? RunHandThroughProblem(problem, s) : bench::RunResult{};
        if (k == 0 || l.cpu_seconds < lib.cpu_seconds)
            lib = l;
        if (k == 0 || h.cpu_seconds < own.cpu_seconds)
            own = h;
        if (k == 0 || v.cpu_seconds < calls.cpu_seconds)
            calls = v;
        const bench::RunResult o =
            only.empty() ? bench::RunLibrary(problem, "none", s, &watch) : bench::RunResult{};
        if (k == 0 || o.cpu_seconds < observed.cpu_seconds)
            observed = o;
    }
    // Processor time: on a shared machine it counts only the time the loop
    // had the processor.
    const double lib_ns = lib.cpu_seconds * 1e9 / static_cast<double>(lib.iterations);
    const double own_ns = own.cpu_seconds * 1e9 / static_cast<double>(own.iterations);
    bench::Row("trivial_loop", "ring1024", "library loop", lib_ns, "ns/iteration");
    bench::Row("trivial_loop", "ring1024", "hand loop", own_ns, "ns/iteration");
    const double calls_ns = calls.cpu_seconds * 1e9 / static_cast<double>(calls.iterations);
    if (only.empty())
        bench::Row("trivial_loop", "ring1024", "hand loop through the problem's calls", calls_ns,
                   "ns/iteration");
    const double observed_ns =
        observed.cpu_seconds * 1e9 / static_cast<double>(observed.iterations);
    if (only.empty())
        bench::Row("trivial_loop", "ring1024", "library loop, an observer attached", observed_ns,
                   "ns/iteration");
    bench::Row("trivial_loop", "ring1024", "library - hand", lib_ns - own_ns, "ns/iteration");
    bench::Row("trivial_loop", "ring1024", "library / hand", lib_ns / own_ns, "x");
    if (only.empty())
        bench::Check("trivial library loop at most 1.3 times the hand loop",
                     lib_ns <= 1.3 * own_ns);
    bench::Check("trivial same number of iterations (" + std::to_string(own.iterations) + ")",
                 lib.iterations == own.iterations);
    bench::Check("trivial same best cost", lib.best == own.best);
    if (only.empty())
        bench::Check("trivial library loop with an observer: same best cost, told of every chain",
                     observed.best == lib.best && chain_ends == 5 * s.chains);
    if (only.empty())
        bench::Check("trivial hand loop through the problem's calls: same best cost",
                     calls.best == own.best && calls.iterations == own.iterations);
    return 0;
}
