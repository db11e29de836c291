// The second yardstick of the QAP quality bench: a robust tabu search of
// the swap neighbourhood, written here from its published description,
// independent of the library.
//
//   qap_tabu FILE SECONDS SEED
//
// FILE is an instance in the example's format (n, then A and B row by row),
// SECONDS the processor-time budget, SEED any unsigned integer. Prints one
// line: "cost C seconds S iterations N" and, on the next line, the best
// permutation (0-based), as bench/qap_reference does.
//
// The search:
//  - every iteration looks at all n(n-1)/2 swaps through a table of their
//    cost differences; after a swap of r and s the entries of the pairs
//    that touch neither r nor s are updated in O(1) each, those that touch
//    them are computed anew in O(n);
//  - the best allowed swap is made, even when it worsens the cost;
//  - a swap is tabu when both units would go back to locations they left
//    less than their tenure ago; the tenure is drawn uniformly from
//    [0.9 n, 1.1 n] and drawn again every 2.2 n iterations;
//  - aspiration: a tabu swap is allowed when it gives a new best cost;
//  - diversification: a swap is preferred to every other (the best of such
//    swaps is made) when it puts a unit in a location it has not occupied
//    for 5 n^2 iterations.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <limits>
#include <vector>

namespace {

double ProcessorSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// splitmix64, seeded by the command line.
struct Random {
    std::uint64_t state;
    explicit Random(std::uint64_t seed) : state(seed * 0xD1B54A32D192ED03ULL + 777) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int Below(int k) { return static_cast<int>(Next() % static_cast<std::uint64_t>(k)); }
    // Uniform in [lo, hi].
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
};

struct Instance {
    int n = 0;
    std::vector<long long> a;  // n x n, row-major
    std::vector<long long> b;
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

// The search state: the permutation (unit -> location), its cost, the
// difference table and the tabu table.
class Search {
public:
    Search(const Instance& q, std::uint64_t seed) : q_(q), n_(q.n), rng_(seed)
    {
        const size_t nn = static_cast<size_t>(n_) * static_cast<size_t>(n_);
        p_.resize(n_);
        for (int k = 0; k < n_; ++k) p_[k] = k;
        for (int k = n_ - 1; k > 0; --k) std::swap(p_[k], p_[rng_.Below(k + 1)]);
        cost_ = Cost(p_);
        best_ = p_;
        best_cost_ = cost_;
        delta_.assign(nn, 0);
        for (int r = 0; r < n_; ++r)
            for (int s = r + 1; s < n_; ++s) D(r, s) = Fresh(r, s);
        left_.assign(nn, 0);
        tenure_max_ = std::max(2, (11 * n_ + 9) / 10);
        DrawTenure();
        forced_after_ = 5LL * n_ * n_;
    }

    // One iteration: the chosen swap is made and the tables follow it.
    void Step()
    {
        ++iter_;
        if (iter_ >= next_draw_) DrawTenure();
        int br = -1, bs = -1;
        long long bd = std::numeric_limits<long long>::max();
        bool forced = false;
        for (int r = 0; r < n_ - 1; ++r) {
            for (int s = r + 1; s < n_; ++s) {
                const long long d = D(r, s);
                const long long back_r = Left(r, p_[s]);
                const long long back_s = Left(s, p_[r]);
                const bool force = iter_ - back_r > forced_after_ || iter_ - back_s > forced_after_;
                if (forced && !force) continue;
                if (force && !forced) {
                    forced = true;
                    br = r, bs = s, bd = d;
                    continue;
                }
                if (d >= bd) continue;
                const bool tabu = back_r + tenure_ > iter_ && back_s + tenure_ > iter_;
                if (!force && tabu && cost_ + d >= best_cost_) continue;
                br = r, bs = s, bd = d;
            }
        }
        if (br < 0) {  // every swap tabu: take a random one
            br = rng_.Below(n_);
            bs = rng_.Below(n_ - 1);
            if (bs >= br) ++bs;
            if (br > bs) std::swap(br, bs);
            bd = D(br, bs);
        }
        Apply(br, bs, bd);
    }

    long long Iterations() const { return iter_; }
    long long BestCost() const { return best_cost_; }
    const std::vector<int>& Best() const { return best_; }

    long long Cost(const std::vector<int>& p) const
    {
        long long c = 0;
        for (int i = 0; i < n_; ++i)
            for (int j = 0; j < n_; ++j) c += A(i, j) * B(p[i], p[j]);
        return c;
    }

    // Checks the difference table against fresh sums (a debugging aid).
    bool TableHolds() const
    {
        for (int r = 0; r < n_; ++r)
            for (int s = r + 1; s < n_; ++s)
                if (delta_[static_cast<size_t>(r) * n_ + s] != Fresh(r, s)) return false;
        return true;
    }

private:
    long long A(int i, int j) const { return q_.a[static_cast<size_t>(i) * n_ + j]; }
    long long B(int i, int j) const { return q_.b[static_cast<size_t>(i) * n_ + j]; }
    long long& D(int r, int s) { return delta_[static_cast<size_t>(r) * n_ + s]; }
    long long& Left(int unit, int loc) { return left_[static_cast<size_t>(unit) * n_ + loc]; }

    void DrawTenure()
    {
        tenure_ = rng_.Between(std::max(1, (9 * n_) / 10), tenure_max_);
        next_draw_ = iter_ + 2LL * tenure_max_;
    }

    // Cost change of swapping the locations of units r != s, from scratch.
    long long Fresh(int r, int s) const
    {
        const int pr = p_[r];
        const int ps = p_[s];
        long long d = (A(r, r) - A(s, s)) * (B(ps, ps) - B(pr, pr)) +
                      (A(r, s) - A(s, r)) * (B(ps, pr) - B(pr, ps));
        for (int k = 0; k < n_; ++k) {
            if (k == r || k == s) continue;
            const int pk = p_[k];
            d += (A(k, r) - A(k, s)) * (B(pk, ps) - B(pk, pr)) +
                 (A(r, k) - A(s, k)) * (B(ps, pk) - B(pr, pk));
        }
        return d;
    }

    void Apply(int r, int s, long long d)
    {
        Left(r, p_[r]) = iter_;
        Left(s, p_[s]) = iter_;
        std::swap(p_[r], p_[s]);
        cost_ += d;
        if (cost_ < best_cost_) {
            best_cost_ = cost_;
            best_ = p_;
        }
        // p_ is the permutation after the swap.
        for (int u = 0; u < n_ - 1; ++u) {
            for (int v = u + 1; v < n_; ++v) {
                if (u == r || u == s || v == r || v == s) {
                    D(u, v) = Fresh(u, v);
                    continue;
                }
                const int pu = p_[u], pv = p_[v], pr = p_[r], ps = p_[s];
                D(u, v) += (A(r, u) - A(r, v) + A(s, v) - A(s, u)) *
                               (B(ps, pu) - B(ps, pv) + B(pr, pv) - B(pr, pu)) +
                           (A(u, r) - A(v, r) + A(v, s) - A(u, s)) *
                               (B(pu, ps) - B(pv, ps) + B(pv, pr) - B(pu, pr));
            }
        }
    }

    const Instance& q_;
    const int n_;
    Random rng_;
    std::vector<int> p_;
    long long cost_ = 0;
    std::vector<int> best_;
    long long best_cost_ = 0;
    std::vector<long long> delta_;  // delta_[r n + s], r < s
    std::vector<long long> left_;   // left_[unit n + location]: iteration it last left there
    long long iter_ = 0;
    int tenure_ = 1;
    int tenure_max_ = 2;
    long long next_draw_ = 0;
    long long forced_after_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: qap_tabu FILE SECONDS SEED\n";
        return 2;
    }
    Instance q;
    if (!Load(argv[1], q)) {
        std::cerr << "cannot read the instance " << argv[1] << "\n";
        return 1;
    }
    const double budget = std::atof(argv[2]);
    const double start = ProcessorSeconds();
    Search search(q, std::strtoull(argv[3], nullptr, 10));
    const bool check = std::getenv("QAP_TABU_CHECK") != nullptr;
    while (ProcessorSeconds() - start < budget) {
        for (int k = 0; k < 16; ++k) search.Step();
        if (check && !search.TableHolds()) {
            std::cerr << "internal error: the difference table drifted at iteration "
                      << search.Iterations() << "\n";
            return 1;
        }
    }
    const double used = ProcessorSeconds() - start;
    if (search.Cost(search.Best()) != search.BestCost()) {
        std::cerr << "internal error: the cost of the best permutation does not match\n";
        return 1;
    }
    std::printf("cost %lld seconds %.2f iterations %lld\n", search.BestCost(), used,
                search.Iterations());
    const std::vector<int>& best = search.Best();
    for (int k = 0; k < q.n; ++k) std::printf("%d%c", best[k], k + 1 < q.n ? ' ' : '\n');
    return 0;
}
