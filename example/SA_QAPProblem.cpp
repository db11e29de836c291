#include "SA_QAPProblem.h"

#include "SA_AtomicFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <vector>

#include "DataFile.h"
#include "SA_Program.h"
#include "parrandom.h"

namespace {

// The absolute values of the top-left n x n block, largest first.
std::vector<long long> SortedMagnitudes(const int m[][SA_QAPProblem::MaxSize], int n)
{
    std::vector<long long> v;
    v.reserve(static_cast<size_t>(n) * n);
    for (int k = 0; k < n; k++)
        for (int l = 0; l < n; l++)
            v.push_back(std::llabs(static_cast<long long>(m[k][l])));
    std::sort(v.begin(), v.end(), std::greater<long long>());
    return v;
}

// An upper bound of sum |A[k][l] * B[p[k]][p[l]]| over all permutations p.
// For every p the map (k, l) -> (p[k], p[l]) pairs the n*n entries of A
// one-to-one with those of B, and by the rearrangement inequality no such
// pairing beats the one of both sorted in the same order. Every partial
// sum of the cost, and every cost, is bounded by it as well. Products stay
// at or below 2^62 and are exact in long double, whose 64-bit mantissa holds
// every integer below 2^64 exactly: the growing sum can round only once it
// is past 2^64, so comparisons against the 32- and 64-bit ranges are exact.
long double CostBound(const int a[][SA_QAPProblem::MaxSize],
                      const int b[][SA_QAPProblem::MaxSize], int n)
{
    std::vector<long long> va = SortedMagnitudes(a, n);
    std::vector<long long> vb = SortedMagnitudes(b, n);
    long double sum = 0.0L;
    for (size_t k = 0; k < va.size() && va[k] != 0 && vb[k] != 0; k++)
        sum += static_cast<long double>(va[k] * vb[k]);
    return sum;
}

// Reads the n x n block of m row by row; false (with the message on err)
// at the first entry that is missing or not a number.
bool ReadMatrix(std::istream& in, std::ostream& err, int m[][SA_QAPProblem::MaxSize], int n,
                char name)
{
    for (int row = 0; row < n; row++)
        for (int col = 0; col < n; col++)
            if (!(in >> m[row][col])) {
                err << "Error while reading element " << name << row << "," << col << " !"
                    << std::endl;
                return false;
            }
    return true;
}

// Every load of every problem gets a name of its own, so that the rows a
// solution keeps can tell whether they belong to the instance at hand.
unsigned long instances_loaded = 0;

bool Symmetric(const int m[][SA_QAPProblem::MaxSize], int n)
{
    for (int k = 0; k < n; k++)
        for (int l = 0; l < k; l++)
            if (m[k][l] != m[l][k])
                return false;
    return true;
}

// Sum over k < n of (a[k] - b[k]) * (c[k] - d[k]) modulo 2^32, four
// positions at a time: the swap difference spends its time here.
unsigned Dot(const unsigned* a, const unsigned* b, const unsigned* c, const unsigned* d, int n)
{
    typedef unsigned Lanes __attribute__((vector_size(16)));
    Lanes sum4 = {0u, 0u, 0u, 0u};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        Lanes va, vb, vc, vd;
        std::memcpy(&va, a + k, sizeof va);
        std::memcpy(&vb, b + k, sizeof vb);
        std::memcpy(&vc, c + k, sizeof vc);
        std::memcpy(&vd, d + k, sizeof vd);
        sum4 += (va - vb) * (vc - vd);
    }
    unsigned sum = sum4[0] + sum4[1] + sum4[2] + sum4[3];
    for (; k < n; k++)
        sum += (a[k] - b[k]) * (c[k] - d[k]);
    return sum;
}

// The same modulo 2^64, for instances whose costs need more than 32 bits;
// two sums, so that the products of neighbouring positions overlap.
unsigned long long Dot(const unsigned long long* a, const unsigned long long* b,
                       const unsigned long long* c, const unsigned long long* d, int n)
{
    unsigned long long even = 0, odd = 0;
    int k = 0;
    for (; k + 2 <= n; k += 2) {
        even += (a[k] - b[k]) * (c[k] - d[k]);
        odd += (a[k + 1] - b[k + 1]) * (c[k + 1] - d[k + 1]);
    }
    if (k < n)
        even += (a[k] - b[k]) * (c[k] - d[k]);
    return even + odd;
}

// The ring of a solution's last commits holds at least n of them (a power
// of two of them, so that its index is a mask). A row that has missed no
// more than n / 2 commits catches up by swapping its entries as those
// commits did; one that has missed more is gathered anew from the
// permutation, which then costs less than the swaps.
size_t RingSize(int n)
{
    size_t size = 1;
    while (size < static_cast<size_t>(n))
        size *= 2;
    return size;
}

}  // namespace

// ---------------------------------------------------------------- solution

SA_QAPSolution::~SA_QAPSolution()
{
    delete[] p;
}

void SA_QAPSolution::Copy(SA_Solution& source)
{
    SA_QAPSolution& src = static_cast<SA_QAPSolution&>(source);
    if (&src == this)
        return;
    if (p == nullptr || n != src.n) {
        delete[] p;
        p = new int[src.n];
    }
    n = src.n;
    std::copy(src.p, src.p + src.n, p);
    i = src.i;
    j = src.j;
    oldcost = src.oldcost;
    newcost = src.newcost;
    // Copying the rows would cost as much as building them anew, and most
    // copies (the best solution) never make a proposal: built when needed.
    rowsinstance = 0;
}

void SA_QAPSolution::Print(std::ostream& out) const
{
    out << std::setw(5) << n << ' ' << newcost << '\n';
    for (int k = 0; k < n; k++) {
        out << std::setw(5) << p[k];
        if ((k + 1) % 20 == 0)
            out << '\n';
    }
}

// ---------------------------------------------------------------- problem

namespace {

// Ends the program after a fatal error has been reported. Every process
// of a job reads the same data file and meets the same error in it: each
// ends itself. A solution file that cannot be created concerns the one
// process that writes it: the whole job ends.
[[noreturn]] void EndAfterDataError()
{
    SA_FatalError(std::cerr, "", SA_ErrorScope::EveryProcess);
}

[[noreturn]] void EndAfterError()
{
    SA_FatalError(std::cerr, "");
}

}  // namespace

int SA_QAPProblem::ReadProblemData(const char* filename)
{
    const char* name = filename ? filename : "";
    std::ifstream in(name);
    std::cout << "Reading datafile " << name << std::endl;
    // The reader's own message says only what it missed: the file and the
    // reason come first.
    const std::string unreadable = UnreadableReason(name);
    if (!unreadable.empty() || !in.is_open()) {
        std::cerr << "Cannot read the data file " << name << " (" << unreadable << ")!\n"
                  << "Error reading matrix size!" << std::endl;
        EndAfterDataError();
    }
    if (!LoadProblemData(in, std::cout, std::cerr))
        EndAfterDataError();
    return 1;
}

int SA_QAPProblem::LoadProblemData(std::istream& in, std::ostream& out, std::ostream& err)
{
    // Whatever happens below leaves either the new instance or none: the
    // matrices are overwritten in place, so a half-read instance must not
    // be used with the size of an earlier one.
    n = 0;
    globaln = 0.0f;
    localn = 0.0f;
    terms = 0;
    wide = false;
    left.clear();
    right.clear();
    left64.clear();
    right64.clear();
    instance = ++instances_loaded;

    int size = 0;
    if (!(in >> size)) {
        err << "Error reading matrix size!" << std::endl;
        return 0;
    }
    if (size < 1 || size > MaxSize) {
        err << "Matrix size " << size << " out of range 1.." << MaxSize << "!" << std::endl;
        return 0;
    }
    out << "Matrix size: " << size << std::endl;

    if (!ReadMatrix(in, err, A, size, 'a') || !ReadMatrix(in, err, B, size, 'b'))
        return 0;

    // Costs are exact integers: 32-bit sums where every permutation's cost
    // keeps within that range, 64-bit ones where only the wider range holds.
    // An instance in which some permutation could leave even that is
    // refused, rather than wrapped silently.
    const long double bound = CostBound(A, B, size);
    if (bound > static_cast<long double>(LLONG_MAX)) {
        err << "Cost bound " << std::fixed << std::setprecision(0) << bound
            << " of this instance exceeds the 64-bit range (" << LLONG_MAX << ")!" << std::endl;
        return 0;
    }
    const bool wide_costs = bound > static_cast<long double>(INT_MAX);

    n = size;
    wide = wide_costs;
    if (n > 30) {
        globaln = 1e30f;
    } else {
        // n! permutations; 30! is about 2.7e32, well inside float.
        double permutations = 1.0;
        for (int k = 2; k <= n; k++)
            permutations *= k;
        globaln = static_cast<float>(permutations);
    }
    localn = static_cast<float>(n * (n - 1) / 2);
    PrepareSwapTables();
    return 1;
}

// The swap difference of SwapDelta sums, over the positions k, products of
// a left factor (A by position) and a right factor (B by location):
//
//   (A[k][r] - A[k][s]) * (B[q[k]][ps] - B[q[k]][pr])
// + (A[r][k] - A[s][k]) * (B[ps][q[k]] - B[pr][q[k]])
//
// for the committed permutation q, pr = q[r], ps = q[s]. With left blocks
// L0 = A transposed, L1 = A and right blocks R0 = B transposed, R1 = B each
// line is (Lm[r][k] - Lm[s][k]) * (Rm[ps][q[k]] - Rm[pr][q[k]]). When B is
// symmetric both lines have the same right factor and fold into one block
// L = A + A transposed, R = B; when A is symmetric, into L = A,
// R = B + B transposed. A solution keeps the right blocks with their
// columns in the order of q (rows[x][k] = R[x][q[k]]), so that every factor
// is read along a row.
void SA_QAPProblem::PrepareSwapTables()
{
    terms = (Symmetric(A, n) || Symmetric(B, n)) ? 1 : 2;
    if (wide)
        FillSwapTables(left64, right64);
    else
        FillSwapTables(left, right);
}

// Entries are converted to Word and summed modulo its range: the swap
// difference is exact modulo 2^32 or 2^64 whatever the folded entries are.
template <class Word>
void SA_QAPProblem::FillSwapTables(std::vector<Word>& lefts, std::vector<Word>& rights) const
{
    const bool symmetric_b = Symmetric(B, n);
    const size_t nn = static_cast<size_t>(n) * n;
    lefts.assign(terms * nn, 0);
    rights.assign(terms * nn, 0);
    for (int k = 0; k < n; k++) {
        for (int l = 0; l < n; l++) {
            const size_t at = static_cast<size_t>(k) * n + l;
            const Word a_kl = static_cast<Word>(A[k][l]);
            const Word a_lk = static_cast<Word>(A[l][k]);
            const Word b_kl = static_cast<Word>(B[k][l]);
            const Word b_lk = static_cast<Word>(B[l][k]);
            if (terms == 2) {
                lefts[at] = a_lk;
                rights[at] = b_lk;
                lefts[nn + at] = a_kl;
                rights[nn + at] = b_kl;
            } else if (symmetric_b) {
                lefts[at] = a_kl + a_lk;
                rights[at] = b_kl;
            } else {
                lefts[at] = a_kl;
                rights[at] = b_kl + b_lk;
            }
        }
    }
}

SA_Solution* SA_QAPProblem::CreateSolution()
{
    SA_QAPSolution* sol = new SA_QAPSolution;
    sol->n = n;
    sol->p = new int[n]();
    // Sized now, so that proposals never allocate.
    SizeRows(*sol, terms, n, wide);
    return sol;
}

void SA_QAPProblem::GetInitialSolution(SA_Solution& solution)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    for (int k = 0; k < n; k++)
        sol.p[k] = k;
    sol.i = 0;
    sol.j = 0;
    sol.oldcost = sol.newcost = FullCost(sol.p);
    sol.rowsinstance = 0;
}

void SA_QAPProblem::GetRandomSolution(SA_Solution& sol)
{
    GetInitialSolution(sol);
}

void SA_QAPProblem::GetNeighbor(SA_Solution& solution, float)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    if (n < 1)
        return;
    // Two distinct positions, each pair equally likely: the neighbourhood
    // is the n(n-1)/2 swaps that GetLocalN counts. They come from the
    // library's generator, so that the run's seed governs them and every
    // process (on a stream of its own) proposes its own moves.
    int r = 0;
    int s = 0;
    if (n >= 2) {
        r = rand_int(n);
        s = rand_int(n - 1);
        if (s >= r)
            s++;
    }
    // A swap still pending here (a second proposal without commit or undo)
    // stays in p, and the new one builds on p as it stands; the rows follow
    // p as if that swap had been committed.
    if (sol.i != sol.j) {
        RecordCommit(sol, sol.i, sol.j);
        sol.j = sol.i;
    }
    if (r == s) {
        sol.i = r;
        sol.j = s;
        return;  // null move: permutation and cost stay
    }
    int* p = sol.p;
    if (fullevaluation) {
        std::swap(p[r], p[s]);
        sol.newcost = FullCost(p);
    } else if (!wide) {
        // newcost is the cost of the permutation as it stands; the bound
        // checked at load keeps the true sum within int, so the sum modulo
        // 2^32 is that sum.
        PrepareRows(sol);
        RefreshRow(sol, sol.rows, right, p[r]);
        RefreshRow(sol, sol.rows, right, p[s]);
        const unsigned delta = SwapDelta(sol, left, sol.rows, r, s);
        std::swap(p[r], p[s]);
        sol.newcost = static_cast<int>(static_cast<unsigned>(sol.newcost) + delta);
    } else {
        // The same modulo 2^64, within which the bound keeps every cost.
        PrepareRows(sol);
        RefreshRow(sol, sol.rows64, right64, p[r]);
        RefreshRow(sol, sol.rows64, right64, p[s]);
        const unsigned long long delta = SwapDelta(sol, left64, sol.rows64, r, s);
        std::swap(p[r], p[s]);
        sol.newcost = static_cast<long long>(static_cast<unsigned long long>(sol.newcost) + delta);
    }
    sol.i = r;
    sol.j = s;
}

float SA_QAPProblem::GetCost(SA_Solution& sol)
{
    return static_cast<float>(static_cast<SA_QAPSolution&>(sol).newcost);
}

void SA_QAPProblem::UpdateSolution(SA_Solution& solution)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    if (sol.i != sol.j)
        RecordCommit(sol, sol.i, sol.j);
    sol.i = sol.j;
    sol.oldcost = sol.newcost;
}

void SA_QAPProblem::ResetSolution(SA_Solution& solution)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    if (sol.i != sol.j)
        std::swap(sol.p[sol.i], sol.p[sol.j]);
    sol.j = sol.i;
    sol.newcost = sol.oldcost;
}

void SA_QAPProblem::Copy(SA_Solution& source, SA_Solution& dest)
{
    dest.Copy(source);
}

float SA_QAPProblem::GetLocalN()
{
    return localn;
}

float SA_QAPProblem::GetGlobalN()
{
    return globaln;
}

bool SA_QAPProblem::RecomputeCost(SA_Solution& solution, float& cost)
{
    const SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    if (sol.p == nullptr || sol.n != n)
        return false;
    cost = static_cast<float>(FullCost(sol.p));
    return true;
}

bool SA_QAPProblem::GetExactCost(SA_Solution& solution, double& cost)
{
    cost = static_cast<double>(static_cast<SA_QAPSolution&>(solution).newcost);
    return true;
}

int SA_QAPProblem::InputSolution(const char* filename, SA_Solution& solution)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    std::ifstream in(filename ? filename : "");
    int size = 0;
    long long stated = 0;
    if (!in.is_open() || !(in >> size >> stated) || size != n || n <= 0)
        return 0;
    std::vector<int> perm(n);
    std::vector<char> seen(n, 0);
    for (int k = 0; k < n; k++) {
        if (!(in >> perm[k]) || perm[k] < 0 || perm[k] >= n || seen[perm[k]])
            return 0;
        seen[perm[k]] = 1;
    }
    // A permutation of another instance of the same size states another cost.
    const long long cost = FullCost(perm.data());
    if (cost != stated)
        return 0;
    if (sol.p == nullptr || sol.n != n) {
        delete[] sol.p;
        sol.p = new int[n];
    }
    sol.n = n;
    std::copy(perm.begin(), perm.end(), sol.p);
    sol.i = sol.j = 0;
    sol.oldcost = sol.newcost = cost;
    sol.PermutationChanged();
    return 1;
}

int SA_QAPProblem::OutputSolution(const char* filename, SA_Solution& solution)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    const char* name = filename ? filename : "";
    // Written aside and renamed into place: an interrupted write never
    // leaves a truncated solution file.
    SA_AtomicFile file(name);
    if (!file.is_open()) {
        std::cerr << "Error opening file: " << name << std::endl;
        EndAfterError();
    }
    std::ostream& out = file.stream();
    out << sol.n << "  " << sol.newcost << '\n';
    for (int k = 0; k < sol.n; k++)
        out << sol.p[k] << ' ';
    return file.Commit() ? 1 : 0;
}

void SA_QAPProblem::OutputSolution(std::ostream& out, SA_Solution& solution)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    out << sol.n << '\n';
    for (int k = 0; k < sol.n; k++)
        out << sol.p[k] << '\n';
    out << sol.i << '\n' << sol.j << '\n' << sol.oldcost << '\n' << sol.newcost << '\n';
}

int SA_QAPProblem::InputSolution(std::istream& in, SA_Solution& solution)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    int size = 0;
    if (!(in >> size) || size != n)
        return 0;
    // Read into a scratch copy so that a broken stream leaves sol as it was;
    // entries out of range or repeated would make the cost index outside
    // the matrices.
    std::vector<int> perm(n);
    std::vector<char> seen(n, 0);
    for (int k = 0; k < n; k++) {
        if (!(in >> perm[k]) || perm[k] < 0 || perm[k] >= n || seen[perm[k]])
            return 0;
        seen[perm[k]] = 1;
    }
    int si = 0, sj = 0;
    long long oldcost = 0, newcost = 0;
    if (!(in >> si >> sj >> oldcost >> newcost))
        return 0;
    if (si < 0 || si >= n || sj < 0 || sj >= n)
        return 0;
    if (sol.p == nullptr || sol.n != n) {
        delete[] sol.p;
        sol.p = new int[n];
    }
    sol.n = n;
    std::copy(perm.begin(), perm.end(), sol.p);
    sol.i = si;
    sol.j = sj;
    sol.oldcost = oldcost;
    sol.newcost = newcost;
    sol.rowsinstance = 0;
    return 1;
}

long long SA_QAPProblem::FullCost(const int* p) const
{
    // The bound checked at load keeps every partial sum within int, or
    // within long long for an instance with wide costs.
    if (wide) {
        long long cost = 0;
        for (int k = 0; k < n; k++) {
            const int* a = A[k];
            const int* b = B[p[k]];
            for (int l = 0; l < n; l++)
                cost += static_cast<long long>(a[l]) * b[p[l]];
        }
        return cost;
    }
    int cost = 0;
    for (int k = 0; k < n; k++) {
        const int* a = A[k];
        const int* b = B[p[k]];
        for (int l = 0; l < n; l++)
            cost += a[l] * b[p[l]];
    }
    return cost;
}

void SA_QAPProblem::SizeRows(SA_QAPSolution& sol, int terms, int n, bool wide)
{
    const size_t words = static_cast<size_t>(terms) * n * n;
    if (wide) {
        sol.rows64.resize(words);
        std::vector<unsigned>().swap(sol.rows);
    } else {
        sol.rows.resize(words);
        std::vector<unsigned long long>().swap(sol.rows64);
    }
    sol.rowstamp.resize(static_cast<size_t>(n));
    sol.ring.resize(2 * RingSize(n));
}

void SA_QAPProblem::PrepareRows(SA_QAPSolution& sol) const
{
    if (sol.rowsinstance == instance)
        return;
    SizeRows(sol, terms, n, wide);
    // More commits than the ring holds since any row was last brought up
    // to date: every row is gathered anew when it is next read.
    sol.commits += static_cast<unsigned long>(n) + 1;
    sol.rowsinstance = instance;
}

void SA_QAPProblem::RecordCommit(SA_QAPSolution& sol, int r, int s) const
{
    if (sol.rowsinstance != instance)
        return;  // stale rows are gathered anew anyway
    const size_t at = 2 * (sol.commits & (sol.ring.size() / 2 - 1));
    sol.ring[at] = r;
    sol.ring[at + 1] = s;
    sol.commits++;
}

template <class Word>
void SA_QAPProblem::RefreshRow(SA_QAPSolution& sol, std::vector<Word>& rows,
                               const std::vector<Word>& rights, int x) const
{
    const unsigned long missed = sol.commits - sol.rowstamp[x];
    if (missed == 0)
        return;
    const size_t nn = static_cast<size_t>(n) * n;
    const size_t offset = static_cast<size_t>(x) * n;
    if (2 * missed > static_cast<unsigned long>(n)) {
        const int* p = sol.p;
        for (int m = 0; m < terms; m++) {
            Word* row = &rows[m * nn + offset];
            const Word* source = &rights[m * nn + offset];
            for (int k = 0; k < n; k++)
                row[k] = source[p[k]];
        }
    } else {
        const size_t mask = sol.ring.size() / 2 - 1;
        for (int m = 0; m < terms; m++) {
            Word* row = &rows[m * nn + offset];
            for (unsigned long t = sol.commits - missed; t != sol.commits; t++) {
                const int* swap = &sol.ring[2 * (t & mask)];
                std::swap(row[swap[0]], row[swap[1]]);
            }
        }
    }
    sol.rowstamp[x] = sol.commits;
}

// Swapping positions r and s (r != s) changes exactly the terms of rows r,
// s and columns r, s. With pr = q[r], ps = q[s] they sum to
//
//   (A[r][r] - A[s][s]) * (B[ps][ps] - B[pr][pr])
// + (A[r][s] - A[s][r]) * (B[ps][pr] - B[pr][ps])
// + sum over k != r, s of the lines of PrepareSwapTables,
//
// valid for any A and B, asymmetric and with diagonals. The sum over all k
// is taken along the rows and the terms of k = r and k = s are taken off
// again. All of it is computed modulo 2^32 (2^64 for an instance with wide
// costs): the true difference may not fit in that width, but the new cost
// does, so the cost plus the difference modulo 2^32 (2^64) is the new cost
// exactly.
template <class Word>
Word SA_QAPProblem::SwapDelta(const SA_QAPSolution& sol, const std::vector<Word>& lefts,
                              const std::vector<Word>& rows, int r, int s) const
{
    const int pr = sol.p[r];
    const int ps = sol.p[s];
    const size_t nn = static_cast<size_t>(n) * n;
    Word delta = 0;
    for (int m = 0; m < terms; m++) {
        const Word* lr = &lefts[m * nn + static_cast<size_t>(r) * n];
        const Word* ls = &lefts[m * nn + static_cast<size_t>(s) * n];
        const Word* br = &rows[m * nn + static_cast<size_t>(pr) * n];
        const Word* bs = &rows[m * nn + static_cast<size_t>(ps) * n];
        delta += Dot(lr, ls, bs, br, n);
        delta -= (lr[r] - ls[r]) * (bs[r] - br[r]) + (lr[s] - ls[s]) * (bs[s] - br[s]);
    }
    const auto u = [](int v) { return static_cast<Word>(v); };
    delta += (u(A[r][r]) - u(A[s][s])) * (u(B[ps][ps]) - u(B[pr][pr])) +
             (u(A[r][s]) - u(A[s][r])) * (u(B[ps][pr]) - u(B[pr][ps]));
    return delta;
}

// ---------------------------------------------------------------- exchange

SA_Move* SA_QAPProblem::CreateMove()
{
    return new SA_QAPMove(*this);
}

int SA_QAPProblem::ExtractMove(SA_Solution& solution, SA_Move& move)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    SA_QAPMove& m = static_cast<SA_QAPMove&>(move);
    m.i = sol.i;
    m.j = sol.j;
    return 1;
}

void SA_QAPProblem::OutputMove(std::ostream& out, SA_Move& move)
{
    SA_QAPMove& m = static_cast<SA_QAPMove&>(move);
    out << m.i << ' ' << m.j << '\n';
}

int SA_QAPProblem::ApplyMove(SA_Solution& solution, SA_Move& move)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    const SA_QAPMove& m = static_cast<const SA_QAPMove&>(move);
    if (sol.i != sol.j || sol.p == nullptr || sol.n != n)
        return 0;
    if (m.i < 0 || m.i >= n || m.j < 0 || m.j >= n)
        return 0;
    if (m.i != m.j) {
        std::swap(sol.p[m.i], sol.p[m.j]);
        // The kept rows follow the permutation as after any commit.
        RecordCommit(sol, m.i, m.j);
        sol.newcost = FullCost(sol.p);
        sol.oldcost = sol.newcost;
    }
    // As after UpdateSolution of the same swap: both positions are j.
    sol.i = sol.j = m.j;
    return 1;
}

int SA_QAPProblem::InputApplyMoves(std::istream& in, SA_Solution& sol)
{
    SA_QAPSolution& qsol = static_cast<SA_QAPSolution&>(sol);
    if (qsol.i != qsol.j)
        return 0;
    // All moves are read and checked before the first is applied, so that
    // broken input leaves the solution as it was.
    std::vector<SA_QAPMove> moves;
    SA_QAPMove m;
    while (in >> m.i) {
        if (!(in >> m.j) || m.i < 0 || m.i >= n || m.j < 0 || m.j >= n)
            return 0;
        moves.push_back(m);
    }
    // Only blanks may follow the last move.
    if (moves.empty() || !in.eof())
        return 0;
    for (SA_QAPMove& each : moves)
        ApplyMove(sol, each);
    return 1;
}

int SA_QAPProblem::BcastApplyMove(SA_Solution& solution, int root, MPI_Comm comm, int me_comm)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    int swap[2] = {sol.i, sol.j};
    MPI_Bcast(swap, 2, MPI_INT, root, comm);
    if (me_comm == root) {
        UpdateSolution(sol);
        return 1;
    }
    SA_QAPMove m;
    m.i = swap[0];
    m.j = swap[1];
    return ApplyMove(sol, m);
}

int SA_QAPProblem::BcastSolution(SA_Solution& solution, int root, MPI_Comm comm, int me_comm)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    // Every process has read the same instance, so the message has the same
    // length everywhere: n, the pending swap, both costs, the permutation.
    std::vector<long long> buffer(static_cast<size_t>(n) + 5, 0);
    if (me_comm == root) {
        buffer[0] = sol.n;
        buffer[1] = sol.i;
        buffer[2] = sol.j;
        buffer[3] = sol.oldcost;
        buffer[4] = sol.newcost;
        for (int k = 0; k < n && k < sol.n; k++)
            buffer[5 + static_cast<size_t>(k)] = sol.p[k];
    }
    MPI_Bcast(buffer.data(), n + 5, MPI_LONG_LONG, root, comm);
    if (me_comm == root)
        return 1;
    if (buffer[0] != n || buffer[1] < 0 || buffer[1] >= n || buffer[2] < 0 || buffer[2] >= n)
        return 0;
    std::vector<char> seen(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; k++) {
        const long long v = buffer[5 + static_cast<size_t>(k)];
        if (v < 0 || v >= n || seen[static_cast<size_t>(v)])
            return 0;
        seen[static_cast<size_t>(v)] = 1;
    }
    if (sol.p == nullptr || sol.n != n) {
        delete[] sol.p;
        sol.p = new int[n];
    }
    sol.n = n;
    for (int k = 0; k < n; k++)
        sol.p[k] = static_cast<int>(buffer[5 + static_cast<size_t>(k)]);
    sol.i = static_cast<int>(buffer[1]);
    sol.j = static_cast<int>(buffer[2]);
    sol.oldcost = static_cast<decltype(sol.oldcost)>(buffer[3]);
    sol.newcost = static_cast<decltype(sol.newcost)>(buffer[4]);
    sol.PermutationChanged();
    return 1;
}
