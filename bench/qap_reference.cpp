// The yardstick of the QAP quality bench: a plain annealer of the swap
// neighbourhood with the classic published schedule, written here from its
// description, independent of the library.
//
//   qap_reference FILE SECONDS SEED
//   qap_reference --cost FILE SOLUTION
//
// FILE is an instance in the example's format (n, then A and B row by row),
// SECONDS the processor-time budget, SEED any unsigned integer. Prints one
// line: "cost C seconds S proposals N T0 t0 Tend t1 held h" and, on the next
// line, the best permutation (0-based). The second form reads a solution
// in the readable form the example writes ("n cost", then the n entries of
// the permutation, 0-based), checks that it is a permutation and prints the
// cost computed from scratch: the bench takes the costs of both programs
// from its own sum.
//
// The schedule:
//  - a sample of random swaps gives the smallest and the largest positive
//    cost change, dmin and dmax; the start temperature is
//    dmin + (dmax - dmin) / 10, the end temperature dmin;
//  - each proposal cools by T <- T / (1 + beta T), beta chosen so that T
//    reaches dmin when the budget is spent (the proposal rate is measured
//    as the run goes and beta refitted to the proposals still expected);
//  - the swaps are taken in a fixed sweep (0,1), (0,2), ..., (0,n-1), (1,2),
//    ..., (n-2,n-1), then again from the start;
//  - after a whole sweep of proposals rejected in a row, the temperature
//    jumps back to the one at which the best solution was found and stays
//    there for the rest of the run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

double ProcessorSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// A small 64-bit generator (splitmix64), seeded by the command line.
struct Random {
    std::uint64_t state;
    explicit Random(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ULL + 12345) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    int Below(int k) { return static_cast<int>(Next() % static_cast<std::uint64_t>(k)); }
};

struct Instance {
    int n = 0;
    std::vector<long long> a;  // n x n, row-major
    std::vector<long long> b;
    long long A(int i, int j) const { return a[static_cast<size_t>(i) * n + j]; }
    long long B(int i, int j) const { return b[static_cast<size_t>(i) * n + j]; }
};

bool Load(const char* file, Instance& q)
{
    std::ifstream in(file);
    if (!(in >> q.n) || q.n < 2 || q.n > 10000) return false;
    const size_t nn = static_cast<size_t>(q.n) * static_cast<size_t>(q.n);
    q.a.resize(nn);
    q.b.resize(nn);
    for (size_t k = 0; k < nn; ++k)
        if (!(in >> q.a[k])) return false;
    for (size_t k = 0; k < nn; ++k)
        if (!(in >> q.b[k])) return false;
    return true;
}

long long Cost(const Instance& q, const std::vector<int>& p)
{
    long long c = 0;
    for (int i = 0; i < q.n; ++i)
        for (int j = 0; j < q.n; ++j) c += q.A(i, j) * q.B(p[i], p[j]);
    return c;
}

// Cost change of swapping the entries at positions r != s of p.
long long Delta(const Instance& q, const std::vector<int>& p, int r, int s)
{
    const int pr = p[r];
    const int ps = p[s];
    long long d = (q.A(r, r) - q.A(s, s)) * (q.B(ps, ps) - q.B(pr, pr)) +
                  (q.A(r, s) - q.A(s, r)) * (q.B(ps, pr) - q.B(pr, ps));
    const long long* ar = &q.a[static_cast<size_t>(r) * q.n];
    const long long* as = &q.a[static_cast<size_t>(s) * q.n];
    const long long* br = &q.b[static_cast<size_t>(pr) * q.n];
    const long long* bs = &q.b[static_cast<size_t>(ps) * q.n];
    for (int k = 0; k < q.n; ++k) {
        if (k == r || k == s) continue;
        const int pk = p[k];
        d += (q.A(k, r) - q.A(k, s)) * (q.B(pk, ps) - q.B(pk, pr)) +
             (ar[k] - as[k]) * (bs[pk] - br[pk]);
    }
    return d;
}

}  // namespace

// The second form of the command line: prints the cost of a stored
// solution of instance q, or reports why it is none.
int CostOfSolution(const Instance& q, const char* file)
{
    std::ifstream in(file);
    int n = 0;
    long long claimed = 0;
    if (!(in >> n >> claimed) || n != q.n) {
        std::cerr << "no solution of this instance in " << file << "\n";
        return 1;
    }
    std::vector<int> p(n);
    std::vector<char> seen(n, 0);
    for (int k = 0; k < n; ++k) {
        if (!(in >> p[k]) || p[k] < 0 || p[k] >= n || seen[p[k]]) {
            std::cerr << "no permutation in " << file << "\n";
            return 1;
        }
        seen[p[k]] = 1;
    }
    std::printf("%lld\n", Cost(q, p));
    return 0;
}

int main(int argc, char** argv)
{
    const bool cost_only = argc == 4 && std::string(argv[1]) == "--cost";
    if (argc != 4) {
        std::cerr << "usage: qap_reference FILE SECONDS SEED | --cost FILE SOLUTION\n";
        return 2;
    }
    Instance q;
    if (cost_only) {
        if (!Load(argv[2], q)) {
            std::cerr << "cannot read the instance " << argv[2] << "\n";
            return 1;
        }
        return CostOfSolution(q, argv[3]);
    }
    if (!Load(argv[1], q)) {
        std::cerr << "cannot read the instance " << argv[1] << "\n";
        return 1;
    }
    const double budget = std::atof(argv[2]);
    Random rng(std::strtoull(argv[3], nullptr, 10));
    const double start = ProcessorSeconds();
    const double end_of_time = start + budget;
    const int n = q.n;

    // A random start permutation.
    std::vector<int> p(n);
    for (int k = 0; k < n; ++k) p[k] = k;
    for (int k = n - 1; k > 0; --k) std::swap(p[k], p[rng.Below(k + 1)]);
    long long cost = Cost(q, p);
    std::vector<int> best = p;
    long long best_cost = cost;

    // The sample of positive cost changes, random swaps from the start.
    const long long pairs = static_cast<long long>(n) * (n - 1) / 2;
    const long long samples = std::max(1000LL, std::min(pairs, 100000LL));
    long long dmin = -1;
    long long dmax = 0;
    for (long long k = 0; k < samples; ++k) {
        const int r = rng.Below(n);
        int s = rng.Below(n - 1);
        if (s >= r) ++s;
        const long long d = std::llabs(Delta(q, p, r, s));
        if (d == 0) continue;
        if (dmin < 0 || d < dmin) dmin = d;
        dmax = std::max(dmax, d);
    }
    if (dmin < 0) dmin = dmax = 1;
    const double t0 = static_cast<double>(dmin) + static_cast<double>(dmax - dmin) / 10.0;
    const double tend = static_cast<double>(dmin);

    double t = t0;
    double best_t = t0;
    bool held = false;
    double beta = 0.0;
    // The proposal rate, measured every tenth of a second; the first guess
    // is refitted after a few thousand proposals.
    long long made = 0;
    long long next_look = 2000;
    double last_time = ProcessorSeconds();
    long long last_made = 0;
    double rate = 0.0;
    long long rejected_in_a_row = 0;
    int r = 0;
    int s = 0;
    for (;;) {
        if (made >= next_look) {
            const double now = ProcessorSeconds();
            if (now >= end_of_time) break;
            if (now > last_time) rate = static_cast<double>(made - last_made) / (now - last_time);
            last_time = now;
            last_made = made;
            const double left = std::max(1.0, rate * (end_of_time - now));
            // 1/T grows by beta per step.
            if (!held) beta = t > tend ? (1.0 / tend - 1.0 / t) / left : 0.0;
            next_look = made + std::max(1LL, static_cast<long long>(rate * 0.1));
            if (end_of_time - now < 0.15)
                next_look = made + std::max(1LL, static_cast<long long>(rate * 0.001));
        }
        // The next pair of the sweep.
        if (++s >= n) {
            if (++r >= n - 1) r = 0;
            s = r + 1;
        }
        ++made;
        if (!held) {
            t = t / (1.0 + beta * t);
            if (t < tend) t = tend;
        }
        const long long d = Delta(q, p, r, s);
        if (d < 0 || rng.Uniform() < std::exp(-static_cast<double>(d) / t)) {
            std::swap(p[r], p[s]);
            cost += d;
            rejected_in_a_row = 0;
            if (cost < best_cost) {
                best_cost = cost;
                best = p;
                best_t = t;
            }
        } else if (++rejected_in_a_row == pairs && !held) {
            held = true;
            t = best_t;
        }
    }
    const double used = ProcessorSeconds() - start;
    if (Cost(q, best) != best_cost) {
        std::cerr << "internal error: the cost of the best permutation does not match\n";
        return 1;
    }
    std::printf("cost %lld seconds %.2f proposals %lld T0 %g Tend %g held %d\n", best_cost, used,
                made, t0, tend, held ? 1 : 0);
    for (int k = 0; k < n; ++k) std::printf("%d%c", best[k], k + 1 < n ? ' ' : '\n');
    return 0;
}
