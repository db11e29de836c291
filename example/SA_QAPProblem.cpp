#include "SA_QAPProblem.h"

#include "SA_AtomicFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <vector>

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
// below 2^62 and are exact in long double; the sum can round only far above
// the 32-bit range, so comparisons against that range are exact.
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

int SA_QAPProblem::ReadProblemData(const char* filename)
{
    const char* name = filename ? filename : "";
    std::ifstream in(name);
    std::cout << "Reading datafile " << name << std::endl;
    if (!in.is_open()) {
        std::cerr << "Error reading matrix size!" << std::endl;
        std::exit(1);
    }
    if (!LoadProblemData(in, std::cout, std::cerr))
        std::exit(1);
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

    // Costs are 32-bit integers: refuse an instance in which some
    // permutation could leave that range, rather than wrap silently.
    long double bound = CostBound(A, B, size);
    if (bound > static_cast<long double>(INT_MAX)) {
        err << "Cost bound " << std::fixed << std::setprecision(0) << bound
            << " of this instance exceeds the 32-bit range (" << INT_MAX << ")!" << std::endl;
        return 0;
    }

    n = size;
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
    return 1;
}

SA_Solution* SA_QAPProblem::CreateSolution()
{
    SA_QAPSolution* sol = new SA_QAPSolution;
    sol->n = n;
    sol->p = new int[n]();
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
    // Two separate statements: the draws must be made in this order.
    const int r = std::rand() % n;
    const int s = std::rand() % n;
    sol.i = r;
    sol.j = s;
    if (r == s)
        return;  // null move: permutation and cost stay
    int* p = sol.p;
    if (fullevaluation) {
        std::swap(p[r], p[s]);
        sol.newcost = FullCost(p);
    } else {
        // newcost is the cost of the permutation as it stands; the bound
        // checked at load keeps the sum within int.
        const long long delta = SwapDelta(p, r, s);
        std::swap(p[r], p[s]);
        sol.newcost = static_cast<int>(sol.newcost + delta);
    }
}

float SA_QAPProblem::GetCost(SA_Solution& sol)
{
    return static_cast<float>(static_cast<SA_QAPSolution&>(sol).newcost);
}

void SA_QAPProblem::UpdateSolution(SA_Solution& solution)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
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

int SA_QAPProblem::OutputSolution(const char* filename, SA_Solution& solution)
{
    SA_QAPSolution& sol = static_cast<SA_QAPSolution&>(solution);
    const char* name = filename ? filename : "";
    // Written aside and renamed into place: an interrupted write never
    // leaves a truncated solution file.
    SA_AtomicFile file(name);
    if (!file.is_open()) {
        std::cerr << "Error opening file: " << name << std::endl;
        std::exit(1);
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
    int si = 0, sj = 0, oldcost = 0, newcost = 0;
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
    return 1;
}

int SA_QAPProblem::FullCost(const int* p) const
{
    // The bound checked at load keeps every partial sum within int.
    int cost = 0;
    for (int k = 0; k < n; k++) {
        const int* a = A[k];
        const int* b = B[p[k]];
        for (int l = 0; l < n; l++)
            cost += a[l] * b[p[l]];
    }
    return cost;
}

// Swapping p[r] and p[s] (r != s) changes exactly the terms of rows r, s
// and columns r, s. With pr = p[r], ps = p[s] they sum to
//
//   (A[r][r] - A[s][s]) * (B[ps][ps] - B[pr][pr])
// + (A[r][s] - A[s][r]) * (B[ps][pr] - B[pr][ps])
// + sum over k != r, s of
//       (A[k][r] - A[k][s]) * (B[p[k]][ps] - B[p[k]][pr])
//     + (A[r][k] - A[s][k]) * (B[ps][p[k]] - B[pr][p[k]]),
//
// valid for any A and B, asymmetric and with diagonals. Each product is
// below 4 * 2^31 in magnitude (the load bound caps max|A| * max|B|), so the
// 64-bit sum is exact.
long long SA_QAPProblem::SwapDelta(const int* p, int r, int s) const
{
    const int pr = p[r];
    const int ps = p[s];
    const int* ar = A[r];
    const int* as = A[s];
    const int* bpr = B[pr];
    const int* bps = B[ps];
    long long delta =
        (static_cast<long long>(ar[r]) - as[s]) *
            (static_cast<long long>(bps[ps]) - bpr[pr]) +
        (static_cast<long long>(ar[s]) - as[r]) *
            (static_cast<long long>(bps[pr]) - bpr[ps]);
    for (int k = 0; k < n; k++) {
        if (k == r || k == s)
            continue;
        const int pk = p[k];
        delta += (static_cast<long long>(A[k][r]) - A[k][s]) *
                     (static_cast<long long>(B[pk][ps]) - B[pk][pr]) +
                 (static_cast<long long>(ar[k]) - as[k]) *
                     (static_cast<long long>(bps[pk]) - bpr[pk]);
    }
    return delta;
}
