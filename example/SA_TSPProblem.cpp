#include "SA_TSPProblem.h"

#include "SA_AtomicFile.h"
#include "parrandom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

void SA_TSPSolution::Copy(SA_Solution& source)
{
    const SA_TSPSolution& src = static_cast<const SA_TSPSolution&>(source);
    tour = src.tour;
    pos = src.pos;
    lo = src.lo;
    hi = src.hi;
    oldlength = src.oldlength;
    newlength = src.newlength;
}

void SA_TSPSolution::Print(std::ostream& out) const
{
    out << tour.size() << ' ' << static_cast<float>(oldlength) << '\n';
    for (size_t k = 0; k < tour.size(); k++)
        out << tour[k] << ((k % 10 == 9 || k + 1 == tour.size()) ? '\n' : ' ');
}

// ---------------------------------------------------------------------------
// Instance

int SA_TSPProblem::ReadProblemData(const char* filename)
{
    std::ifstream in(filename ? filename : "");
    if (!in.is_open()) {
        std::cout << "Cannot open city file " << (filename ? filename : "") << "!\n";
        return 0;
    }
    if (!LoadProblemData(in, std::cout)) return 0;
    std::cout << "Cities: " << n << "\n";
    if (metric != Metric::Plane)
        std::cout << "TSPLIB instance " << name << ", distances " << DistanceName() << "\n";
    return 1;
}

void SA_TSPProblem::Clear()
{
    n = 0;
    metric = Metric::Plane;
    name.clear();
    x.clear();
    y.clear();
    matrix.clear();
    near.clear();
}

void SA_TSPProblem::BuildNeighbourLists()
{
    near.clear();
    if (n > NeighbourListCities) return;
    const int k = std::min(Neighbours, n - 1);
    near.reserve(static_cast<size_t>(n) * Neighbours);
    std::vector<std::pair<double, int>> others;
    others.reserve(static_cast<size_t>(n));
    for (int a = 0; a < n; a++) {
        others.clear();
        for (int b = 0; b < n; b++)
            if (b != a) others.push_back({Distance(a, b), b});
        std::partial_sort(others.begin(), others.begin() + k, others.end());
        // Lists of equal length for all, so that a draw indexes them alike;
        // with fewer than Neighbours others the nearest repeat.
        for (int m = 0; m < Neighbours; m++) near.push_back(others[m % k].second);
    }
}

int SA_TSPProblem::LoadProblemData(std::istream& in, std::ostream& err)
{
    Clear();
    // The first word tells the form: a number begins a city list, an
    // upper-case keyword a TSPLIB file.
    std::string first;
    {
        std::istream::sentry skip(in);  // skips leading white space
        if (skip) {
            const int c = in.peek();
            if (c >= 'A' && c <= 'Z') {
                tsplib::Instance instance;
                if (!tsplib::Read(in, instance, err)) return 0;
                return LoadTsplib(instance);
            }
        }
    }
    long count = 0;
    if (!(in >> count)) {
        in.clear();
        if (in >> first)
            err << "City file: \"" << first
                << "\" begins neither a city list (the number of cities, then x y per city) "
                   "nor a TSPLIB file (a keyword such as NAME or TYPE)!\n";
        else
            err << "City file: the number of cities must be " << MinCities << " to " << MaxCities
                << "!\n";
        return 0;
    }
    if (count < MinCities || count > MaxCities) {
        err << "City file: the number of cities must be " << MinCities << " to " << MaxCities
            << "!\n";
        return 0;
    }
    std::vector<double> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
    for (long k = 0; k < count; k++) {
        if (!(in >> xs[k] >> ys[k]) || !std::isfinite(xs[k]) || !std::isfinite(ys[k])) {
            err << "City file: coordinates of city " << k << " missing or not finite!\n";
            return 0;
        }
    }
    x.swap(xs);
    y.swap(ys);
    n = static_cast<int>(count);
    BuildNeighbourLists();
    return 1;
}

int SA_TSPProblem::LoadTsplib(const tsplib::Instance& instance)
{
    Clear();
    if (instance.n < MinCities || instance.n > MaxCities) return 0;
    const int size = instance.n;
    const size_t cells = static_cast<size_t>(size) * static_cast<size_t>(size);
    switch (instance.metric) {
    case tsplib::Metric::Euc2d: metric = Metric::Euc2d; break;
    case tsplib::Metric::Ceil2d: metric = Metric::Ceil2d; break;
    case tsplib::Metric::Att: metric = Metric::Att; break;
    case tsplib::Metric::Geo: metric = Metric::Geo; break;
    case tsplib::Metric::Explicit: metric = Metric::Matrix; break;
    }
    if (metric == Metric::Matrix) {
        if (instance.matrix.size() != cells) return 0;
        matrix = instance.matrix;
    } else {
        if (instance.x.size() != static_cast<size_t>(size) ||
            instance.y.size() != static_cast<size_t>(size))
            return 0;
        x = instance.x;
        y = instance.y;
    }
    if (metric == Metric::Geo && size <= tsplib::kMaxExplicitCities) {
        // Once for all pairs; larger instances compute it at every step.
        std::vector<double> lat(static_cast<size_t>(size)), lon(static_cast<size_t>(size));
        for (int k = 0; k < size; k++) {
            lat[k] = tsplib::GeoRadians(x[k]);
            lon[k] = tsplib::GeoRadians(y[k]);
        }
        matrix.assign(cells, 0);
        for (int a = 0; a < size; a++)
            for (int b = 0; b < size; b++)
                if (a != b)
                    matrix[static_cast<size_t>(a) * size + b] =
                        tsplib::GeoDistanceRadians(lat[a], lon[a], lat[b], lon[b]);
    }
    name = instance.name;
    n = size;
    BuildNeighbourLists();
    return 1;
}

const char* SA_TSPProblem::DistanceName() const
{
    switch (metric) {
    case Metric::Plane: return "Euclidean";
    case Metric::Euc2d: return "EUC_2D";
    case Metric::Ceil2d: return "CEIL_2D";
    case Metric::Att: return "ATT";
    case Metric::Geo: return "GEO";
    case Metric::Matrix: return "EXPLICIT";
    }
    return "?";
}

double SA_TSPProblem::Distance(int a, int b) const
{
    switch (metric) {
    case Metric::Plane: return std::hypot(x[a] - x[b], y[a] - y[b]);
    case Metric::Euc2d: return tsplib::Euc2dDistance(x[a], y[a], x[b], y[b]);
    case Metric::Ceil2d: return tsplib::Ceil2dDistance(x[a], y[a], x[b], y[b]);
    case Metric::Att: return tsplib::AttDistance(x[a], y[a], x[b], y[b]);
    case Metric::Geo:
        if (matrix.empty()) return a == b ? 0 : tsplib::GeoDistance(x[a], y[a], x[b], y[b]);
        return matrix[static_cast<size_t>(a) * n + b];
    case Metric::Matrix: return matrix[static_cast<size_t>(a) * n + b];
    }
    return 0.0;
}

double SA_TSPProblem::TourLength(const std::vector<int>& tour) const
{
    double length = 0.0;
    const int size = static_cast<int>(tour.size());
    for (int k = 0; k < size; k++)
        length += Distance(tour[k], tour[(k + 1) % size]);
    return length;
}

SA_Solution* SA_TSPProblem::CreateSolution()
{
    SA_TSPSolution* sol = new SA_TSPSolution;
    sol->tour.assign(static_cast<size_t>(n), 0);
    return sol;
}

void SA_TSPProblem::GetInitialSolution(SA_Solution& solution)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    sol.tour.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; k++)
        sol.tour[k] = k;
    sol.lo = sol.hi = -1;
    sol.oldlength = sol.newlength = TourLength(sol.tour);
    RebuildPlaces(sol);
}

void SA_TSPProblem::RebuildPlaces(SA_TSPSolution& sol)
{
    sol.pos.assign(sol.tour.size(), 0);
    for (size_t k = 0; k < sol.tour.size(); k++) {
        const int city = sol.tour[k];
        if (city >= 0 && static_cast<size_t>(city) < sol.pos.size()) sol.pos[city] = static_cast<int>(k);
    }
}

void SA_TSPProblem::GetRandomSolution(SA_Solution& solution)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    GetInitialSolution(sol);
    // Fisher-Yates from the library's generator, so that a seeded run is
    // repeatable and every process of a parallel run draws its own tour.
    for (int k = n - 1; k > 0; k--)
        std::swap(sol.tour[k], sol.tour[rand_int(k + 1)]);
    sol.oldlength = sol.newlength = TourLength(sol.tour);
    RebuildPlaces(sol);
}

// ---------------------------------------------------------------------------
// The step protocol

bool SA_TSPProblem::ValidStep(int lo, int hi) const
{
    return lo >= 0 && hi < n && lo + 2 <= hi && !(lo == 0 && hi == n - 1);
}

double SA_TSPProblem::StepDelta(const std::vector<int>& tour, int lo, int hi) const
{
    const int a = tour[lo], b = tour[lo + 1];
    const int c = tour[hi], d = tour[(hi + 1) % n];
    return Distance(a, c) + Distance(b, d) - Distance(a, b) - Distance(c, d);
}

void SA_TSPProblem::Reverse(std::vector<int>& tour, int lo, int hi, std::vector<int>* pos) const
{
    // Reversing the segment lo+1..hi or the rest of the cycle hi+1..lo
    // gives the same tour; the shorter one is reversed. The choice depends
    // only on (lo, hi, n), so every process that applies a step gets the
    // same order.
    int l, r;
    if (hi - lo <= n / 2) {
        l = lo + 1;
        r = hi;
    } else {
        l = hi + 1;
        r = lo + n;
    }
    if (pos == nullptr) {
        for (; l < r; l++, r--)
            std::swap(tour[l % n], tour[r % n]);
        return;
    }
    std::vector<int>& place = *pos;
    for (; l < r; l++, r--) {
        const int a = l % n, b = r % n;
        std::swap(tour[a], tour[b]);
        place[tour[a]] = a;
        place[tour[b]] = b;
    }
}

void SA_TSPProblem::GetNeighbor(SA_Solution& solution, float)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    if (n < MinCities) return;
    // A step left pending by a caller that neither committed nor undid it
    // counts as committed, so the new step builds on the tour it leads to.
    if (sol.lo >= 0) UpdateSolution(sol);
    if (!near.empty() && rand_int(8) != 0) {
        // City a at place i and one of its nearest, c at place j, become
        // tour neighbours: by the step on the edges after them (i, j) or
        // on those before them (i - 1, j - 1).
        const int i = rand_int(n);
        const int a = sol.tour[i];
        const int c = near[static_cast<size_t>(a) * Neighbours + rand_int(Neighbours)];
        if (sol.pos.size() != sol.tour.size() || sol.tour[sol.pos[c]] != c) RebuildPlaces(sol);
        const int j = sol.pos[c];
        const int back = rand_int(2);
        const int e1 = back ? (i + n - 1) % n : i;
        const int e2 = back ? (j + n - 1) % n : j;
        const int lo = std::min(e1, e2), hi = std::max(e1, e2);
        if (ValidStep(lo, hi)) {
            sol.lo = lo;
            sol.hi = hi;
            sol.newlength = sol.oldlength + StepDelta(sol.tour, lo, hi);
            return;
        }
        // a and c are neighbours already: a step of all.
    }
    // The second edge lies k = 2..n-2 edges after the first: every pair of
    // edges without a common city is drawn in exactly two ways.
    const int first = rand_int(n);
    const int k = 2 + rand_int(n - 3);
    const int second = (first + k) % n;
    sol.lo = std::min(first, second);
    sol.hi = std::max(first, second);
    sol.newlength = sol.oldlength + StepDelta(sol.tour, sol.lo, sol.hi);
}

float SA_TSPProblem::GetCost(SA_Solution& sol)
{
    return static_cast<float>(static_cast<SA_TSPSolution&>(sol).newlength);
}

void SA_TSPProblem::UpdateSolution(SA_Solution& solution)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    if (sol.lo < 0) return;
    if (sol.pos.size() == sol.tour.size())
        Reverse(sol.tour, sol.lo, sol.hi, &sol.pos);
    else
        Reverse(sol.tour, sol.lo, sol.hi);
    sol.lo = sol.hi = -1;
    sol.oldlength = sol.newlength;
}

void SA_TSPProblem::ResetSolution(SA_Solution& solution)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    sol.lo = sol.hi = -1;
    sol.newlength = sol.oldlength;
}

void SA_TSPProblem::Copy(SA_Solution& source, SA_Solution& dest)
{
    dest.Copy(source);
}

float SA_TSPProblem::GetLocalN()
{
    return static_cast<float>(static_cast<double>(n) * (n - 3) / 2.0);
}

float SA_TSPProblem::GetGlobalN()
{
    if (n < 3) return 1.0f;
    // lgamma(n) = ln (n-1)!
    const double tours = std::exp(std::lgamma(static_cast<double>(n))) / 2.0;
    return tours > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity()
                                                     : static_cast<float>(tours);
}

bool SA_TSPProblem::RecomputeCost(SA_Solution& solution, float& cost)
{
    const SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    if (static_cast<int>(sol.tour.size()) != n || n < MinCities) return false;
    std::vector<int> tour = sol.tour;
    if (sol.lo >= 0) Reverse(tour, sol.lo, sol.hi);
    cost = static_cast<float>(TourLength(tour));
    return true;
}

bool SA_TSPProblem::GetExactCost(SA_Solution& solution, double& cost)
{
    const SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    if (static_cast<int>(sol.tour.size()) != n || n < MinCities) return false;
    if (sol.lo < 0) {
        cost = TourLength(sol.tour);
        return true;
    }
    std::vector<int> tour = sol.tour;
    Reverse(tour, sol.lo, sol.hi);
    cost = TourLength(tour);
    return true;
}

// ---------------------------------------------------------------------------
// Files and text forms

int SA_TSPProblem::InputSolution(const char* filename, SA_Solution& solution)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    std::ifstream in(filename ? filename : "");
    long size = 0;
    double stated = 0.0;
    if (!in.is_open() || !(in >> size >> stated) || size != n || n < MinCities) return 0;
    std::vector<int> tour(static_cast<size_t>(n));
    std::vector<char> seen(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; k++) {
        if (!(in >> tour[k]) || tour[k] < 0 || tour[k] >= n || seen[tour[k]]) return 0;
        seen[tour[k]] = 1;
    }
    // The files state the length with a float's six digits.
    const double length = TourLength(tour);
    if (std::fabs(length - stated) > 1e-5 * std::max(1.0, std::fabs(length))) return 0;
    sol.tour.swap(tour);
    sol.lo = sol.hi = -1;
    sol.oldlength = sol.newlength = length;
    return 1;
}

int SA_TSPProblem::OutputSolution(const char* filename, SA_Solution& solution)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    SA_AtomicFile file(filename ? filename : "");
    if (!file.is_open()) return 0;
    std::ostream& out = file.stream();
    out << sol.tour.size() << ' ' << static_cast<float>(sol.oldlength) << '\n';
    for (int city : sol.tour)
        out << city << '\n';
    return file.Commit() ? 1 : 0;
}

std::string SA_TSPProblem::TourFileName(const std::string& solution_name)
{
    return solution_name + ".tour";
}

namespace {

// The shortest decimal text that reads back as length (whole lengths, as
// every TSPLIB distance gives, without a fraction).
std::string LengthText(double length)
{
    char text[64];
    if (length == std::floor(length) && std::fabs(length) < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", length);
        return text;
    }
    for (int digits = 6; digits < 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, length);
        if (std::strtod(text, nullptr) == length) return text;
    }
    std::snprintf(text, sizeof text, "%.17g", length);
    return text;
}

}  // namespace

void SA_TSPProblem::OutputTour(std::ostream& out, const std::string& tour_name,
                               SA_Solution& solution) const
{
    const SA_TSPSolution& sol = static_cast<const SA_TSPSolution&>(solution);
    out << "NAME : " << tour_name << '\n'
        << "COMMENT : Length " << LengthText(TourLength(sol.tour)) << '\n'
        << "TYPE : TOUR\n"
        << "DIMENSION : " << sol.tour.size() << '\n'
        << "TOUR_SECTION\n";
    for (int city : sol.tour)
        out << city + 1 << '\n';
    out << "-1\nEOF\n";
}

int SA_TSPProblem::OutputCompanionFiles(const char* solution_name, SA_Solution& sol)
{
    const std::string name = TourFileName(solution_name ? solution_name : "");
    SA_AtomicFile file(name);
    if (file.is_open()) {
        const size_t slash = name.rfind('/');
        OutputTour(file.stream(), slash == std::string::npos ? name : name.substr(slash + 1), sol);
        if (file.Commit()) return 1;
    }
    std::cout << "Write tour into " << name << " failed!\n";
    return 0;
}

void SA_TSPProblem::OutputSolution(std::ostream& out, SA_Solution& solution)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    out << sol.tour.size() << '\n';
    for (int city : sol.tour)
        out << city << '\n';
    const std::ios::fmtflags flags = out.flags();
    out << sol.lo << '\n' << sol.hi << '\n' << std::hexfloat << sol.oldlength << '\n'
        << sol.newlength << '\n';
    out.flags(flags);
}

int SA_TSPProblem::InputSolution(std::istream& in, SA_Solution& solution)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    long size = 0;
    if (!(in >> size) || size != n) return 0;
    // Into a scratch tour, so that a broken text leaves sol as it was; a
    // city out of range or repeated would index outside the coordinates.
    std::vector<int> tour(static_cast<size_t>(n));
    std::vector<char> seen(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; k++) {
        if (!(in >> tour[k]) || tour[k] < 0 || tour[k] >= n || seen[tour[k]]) return 0;
        seen[tour[k]] = 1;
    }
    int lo = 0, hi = 0;
    if (!(in >> lo >> hi)) return 0;
    if (!(lo == -1 && hi == -1) && !ValidStep(lo, hi)) return 0;
    // Lengths in hexadecimal notation: read as text and converted by
    // strtod, which takes that form on every standard library.
    std::string oldtext, newtext;
    if (!(in >> oldtext >> newtext)) return 0;
    char* end = nullptr;
    const double oldlength = std::strtod(oldtext.c_str(), &end);
    if (end == oldtext.c_str() || *end != '\0') return 0;
    const double newlength = std::strtod(newtext.c_str(), &end);
    if (end == newtext.c_str() || *end != '\0') return 0;
    sol.tour.swap(tour);
    RebuildPlaces(sol);
    sol.lo = lo;
    sol.hi = hi;
    sol.oldlength = oldlength;
    sol.newlength = newlength;
    return 1;
}

int SA_TSPProblem::BcastSolution(SA_Solution& solution, int root, MPI_Comm comm, int me_comm)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    // The root's pending step is not sent (its committed state is), as
    // every receiver starts from the state without a step. All members must
    // hold an instance of the root's size and the root a tour of it; they
    // agree on that before the tour is sent, so that either all or none
    // take part in the second broadcast.
    int header[2] = {n, static_cast<int>(sol.tour.size())};
    MPI_Bcast(header, 2, MPI_INT, root, comm);
    int fits = header[0] == n && header[1] == n, all = 0;
    MPI_Allreduce(&fits, &all, 1, MPI_INT, MPI_LAND, comm);
    if (!all) return 0;
    if (me_comm != root) sol.tour.resize(static_cast<size_t>(n));
    MPI_Bcast(sol.tour.data(), n, MPI_INT, root, comm);
    double length = sol.oldlength;
    MPI_Bcast(&length, 1, MPI_DOUBLE, root, comm);
    if (me_comm != root) {
        sol.lo = sol.hi = -1;
        sol.oldlength = sol.newlength = length;
        RebuildPlaces(sol);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Moves

SA_Move* SA_TSPProblem::CreateMove()
{
    return new SA_TSPMove(*this);
}

int SA_TSPProblem::ExtractMove(SA_Solution& solution, SA_Move& move)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    SA_TSPMove& m = static_cast<SA_TSPMove&>(move);
    if (sol.lo < 0) {
        m.lo = m.hi = m.citylo = m.cityhi = -1;
        return 0;
    }
    m.lo = sol.lo;
    m.hi = sol.hi;
    m.citylo = sol.tour[sol.lo];
    m.cityhi = sol.tour[sol.hi];
    return 1;
}

void SA_TSPProblem::OutputMove(std::ostream& out, SA_Move& move)
{
    SA_TSPMove& m = static_cast<SA_TSPMove&>(move);
    out << std::setw(8) << m.lo << ' ' << std::setw(8) << m.hi << ' ' << std::setw(8)
        << m.citylo << ' ' << std::setw(8) << m.cityhi << '\n';
}

int SA_TSPProblem::ApplyMove(SA_Solution& solution, SA_Move& move)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    SA_TSPMove& m = static_cast<SA_TSPMove&>(move);
    if (!ValidStep(m.lo, m.hi) || static_cast<int>(sol.tour.size()) != n) return 0;
    const int keepl = sol.lo, keeph = sol.hi;
    const double keepnew = sol.newlength;
    ResetSolution(sol);
    if (sol.tour[m.lo] != m.citylo || sol.tour[m.hi] != m.cityhi) {
        // Not a step of this tour: the solution stays as it was.
        sol.lo = keepl;
        sol.hi = keeph;
        sol.newlength = keepnew;
        return 0;
    }
    sol.lo = m.lo;
    sol.hi = m.hi;
    sol.newlength = sol.oldlength + StepDelta(sol.tour, m.lo, m.hi);
    UpdateSolution(sol);
    return 1;
}

int SA_TSPProblem::InputApplyMoves(std::istream& in, SA_Solution& sol)
{
    SA_TSPMove m(*this);
    int applied = 0;
    // Moves up to the end of the text; a move cut short or anything else
    // that is not a move is a failure.
    for (in >> std::ws; !in.eof(); in >> std::ws) {
        if (!(in >> m.lo >> m.hi >> m.citylo >> m.cityhi)) return 0;
        if (!ApplyMove(sol, m)) return 0;
        ++applied;
    }
    return applied > 0 ? 1 : 0;
}

int SA_TSPProblem::BcastApplyMove(SA_Solution& solution, int root, MPI_Comm comm, int me_comm)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    SA_TSPMove m(*this);
    if (me_comm == root) ExtractMove(sol, m);
    int fields[4] = {m.lo, m.hi, m.citylo, m.cityhi};
    MPI_Bcast(fields, 4, MPI_INT, root, comm);
    if (me_comm == root) {
        UpdateSolution(sol);
        return 1;
    }
    if (fields[0] < 0) {
        // The root had no step pending: its committed tour is everybody's.
        ResetSolution(sol);
        return 1;
    }
    m.lo = fields[0];
    m.hi = fields[1];
    m.citylo = fields[2];
    m.cityhi = fields[3];
    return ApplyMove(sol, m);
}
