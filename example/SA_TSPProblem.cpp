#include "SA_TSPProblem.h"

#include "DataFile.h"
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
    seg = src.seg;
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
    const std::string path = filename ? filename : "";
    std::ifstream in(path);
    const std::string unreadable = UnreadableReason(path);
    if (!unreadable.empty() || !in.is_open()) {
        std::cout << "Cannot read the data file " << path << " (" << unreadable << ")!\n"
                  << "Cannot open city file " << path << "!\n";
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
                    matrix[static_cast<size_t>(a) * size + b] = static_cast<int>(
                        tsplib::GeoDistanceRadians(lat[a], lon[a], lat[b], lon[b]));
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
    if (!near.empty()) NearestNeighbourTour(sol.tour);
    sol.lo = sol.hi = -1;
    sol.seg = 0;
    sol.oldlength = sol.newlength = TourLength(sol.tour);
    RebuildPlaces(sol);
}

void SA_TSPProblem::NearestNeighbourTour(std::vector<int>& tour) const
{
    // tour[0..k-1] are visited, tour[k..] are not; place[c] is where city c
    // stands. The next city is the nearest unvisited of the last one's
    // list, else the nearest of all unvisited.
    std::vector<int> place(static_cast<size_t>(n));
    for (int k = 0; k < n; k++)
        place[tour[k]] = k;
    for (int k = 1; k < n; k++) {
        const int last = tour[k - 1];
        int next = -1;
        for (int m = 0; m < Neighbours && next < 0; m++) {
            const int c = near[static_cast<size_t>(last) * Neighbours + m];
            if (place[c] >= k) next = place[c];
        }
        if (next < 0) {
            next = k;
            for (int m = k + 1; m < n; m++)
                if (Distance(last, tour[m]) < Distance(last, tour[next])) next = m;
        }
        std::swap(tour[k], tour[next]);
        place[tour[k]] = k;
        place[tour[next]] = next;
    }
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

bool SA_TSPProblem::ValidStep(int lo, int hi, int seg) const
{
    if (seg == 0) return lo >= 0 && hi < n && lo + 2 <= hi && !(lo == 0 && hi == n - 1);
    const int length = std::abs(seg);
    if (length > std::min(MaxSegment, n - 3) || lo < 0 || lo >= n || hi < 0 || hi >= n)
        return false;
    // hi, counted from the run's first place: past the run and not the
    // place just before it (n - 1), where the run would stay where it is.
    const int offset = (hi - lo + n) % n;
    return offset >= length && offset != n - 1;
}

double SA_TSPProblem::StepDelta(const std::vector<int>& tour, int lo, int hi, int seg) const
{
    if (seg == 0) {
        const int a = tour[lo], b = tour[lo + 1];
        const int c = tour[hi], d = tour[(hi + 1) % n];
        return Distance(a, c) + Distance(b, d) - Distance(a, b) - Distance(c, d);
    }
    // The run first..last between before and after goes between p and q.
    const int length = std::abs(seg);
    const int before = tour[(lo + n - 1) % n], first = tour[lo];
    const int last = tour[(lo + length - 1) % n], after = tour[(lo + length) % n];
    const int p = tour[hi], q = tour[(hi + 1) % n];
    const double joined = seg > 0 ? Distance(p, first) + Distance(last, q)
                                  : Distance(p, last) + Distance(first, q);
    return Distance(before, after) + joined - Distance(before, first) - Distance(last, after) -
           Distance(p, q);
}

void SA_TSPProblem::MakeStep(std::vector<int>& tour, int lo, int hi, int seg,
                             std::vector<int>* pos) const
{
    if (seg == 0)
        Reverse(tour, lo, hi, pos);
    else
        MoveSegment(tour, lo, hi, seg, pos);
}

void SA_TSPProblem::Reverse(std::vector<int>& tour, int lo, int hi, std::vector<int>* pos) const
{
    // Reversing the segment lo+1..hi or the rest of the cycle hi+1..lo
    // gives the same tour; the shorter one is reversed.
    int l, r;
    if (hi - lo <= n / 2) {
        l = lo + 1;
        r = hi;
    } else {
        l = hi + 1;
        r = lo + n;
    }
    for (; l < r; l++, r--) {
        const int a = l % n, b = r % n;
        std::swap(tour[a], tour[b]);
        if (pos != nullptr) {
            (*pos)[tour[a]] = a;
            (*pos)[tour[b]] = b;
        }
    }
}

void SA_TSPProblem::MoveSegment(std::vector<int>& tour, int lo, int hi, int seg,
                                std::vector<int>* pos) const
{
    const int length = std::abs(seg);
    int run[MaxSegment];
    for (int k = 0; k < length; k++)
        run[k] = tour[(lo + k) % n];
    // The cities from the run's end up to hi (ahead) or from hi + 1 up to
    // the run's start (behind) make room for it; the fewer of them move.
    const int ahead = (hi - lo + n) % n - length + 1;
    const int behind = n - length - ahead;
    int start;  // the run's new first place
    if (ahead <= behind) {
        for (int k = 0; k < ahead; k++) {
            const int to = (lo + k) % n;
            tour[to] = tour[(to + length) % n];
            if (pos != nullptr) (*pos)[tour[to]] = to;
        }
        start = (lo + ahead) % n;
    } else {
        for (int k = 1; k <= behind; k++) {
            const int to = (lo + length - k + n) % n;
            tour[to] = tour[(lo - k + n) % n];
            if (pos != nullptr) (*pos)[tour[to]] = to;
        }
        start = (lo - behind + n) % n;
    }
    for (int k = 0; k < length; k++) {
        const int to = (start + k) % n;
        tour[to] = seg > 0 ? run[k] : run[length - 1 - k];
        if (pos != nullptr) (*pos)[tour[to]] = to;
    }
}

void SA_TSPProblem::Propose(SA_TSPSolution& sol, int lo, int hi, int seg)
{
    sol.lo = lo;
    sol.hi = hi;
    sol.seg = seg;
    sol.newlength = sol.oldlength + StepDelta(sol.tour, lo, hi, seg);
}

void SA_TSPProblem::NearPair(SA_TSPSolution& sol, int choice, int& i, int& j)
{
    i = rand_int(n);
    const int a = sol.tour[i];
    const int c = near[static_cast<size_t>(a) * Neighbours + choice];
    if (sol.pos.size() != sol.tour.size() || sol.tour[sol.pos[c]] != c) RebuildPlaces(sol);
    j = sol.pos[c];
}

bool SA_TSPProblem::JoiningStep(int i, int j, bool segment, int variant, int& lo, int& hi,
                                int& seg) const
{
    if (!segment) {
        // City a at place i and c at place j become tour neighbours: by the
        // step on the edges after them (i, j) or on those before them
        // (i - 1, j - 1).
        const int back = variant % 2;
        const int e1 = back ? (i + n - 1) % n : i;
        const int e2 = back ? (j + n - 1) % n : j;
        lo = std::min(e1, e2);
        hi = std::max(e1, e2);
        seg = 0;
        return ValidStep(lo, hi, 0);  // not when a and c are neighbours already
    }
    // A run that begins or ends with city u (at place i) goes next to c (at
    // place j): after c (c is the city before the new place) or before it,
    // turned so that u is the end that meets c.
    const int length = 1 + (variant % MaxSegment) % std::min(MaxSegment, n - 3);
    const int u_first = (variant / MaxSegment) % 2;
    const int c_before = (variant / MaxSegment / 2) % 2;
    lo = u_first ? i : (i - length + 1 + n) % n;
    hi = c_before ? j : (j + n - 1) % n;
    seg = u_first == c_before ? length : -length;
    // Not when c is inside the run, or the run is already next to c.
    return (j - lo + n) % n >= length && ValidStep(lo, hi, seg);
}

bool SA_TSPProblem::NearStep(SA_TSPSolution& sol, bool segment, int pick)
{
    int i, j, lo, hi, seg;
    NearPair(sol, pick % Neighbours, i, j);
    if (!JoiningStep(i, j, segment, pick / Neighbours, lo, hi, seg)) return false;
    Propose(sol, lo, hi, seg);
    return true;
}

void SA_TSPProblem::Postprocessing(SA_Solution& solution)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    if (near.empty() || static_cast<int>(sol.tour.size()) != n || n < MinCities) return;
    ResetSolution(sol);
    RebuildPlaces(sol);
    // Every step that joins a city to one of its nearest, made whenever it
    // shortens the tour, until none does.
    const double tolerance = 1e-9 * std::max(1.0, sol.oldlength);
    const int variants[2] = {2, 4 * MaxSegment};
    for (bool improved = true; improved;) {
        improved = false;
        for (int a = 0; a < n; a++)
            for (int k = 0; k < Neighbours; k++)
                for (int segment = 0; segment < 2; segment++)
                    for (int v = 0; v < variants[segment]; v++) {
                        const int c = near[static_cast<size_t>(a) * Neighbours + k];
                        int lo, hi, seg;
                        if (!JoiningStep(sol.pos[a], sol.pos[c], segment, v, lo, hi, seg)) continue;
                        if (StepDelta(sol.tour, lo, hi, seg) >= -tolerance) continue;
                        MakeStep(sol.tour, lo, hi, seg, &sol.pos);
                        improved = true;
                    }
    }
    sol.oldlength = sol.newlength = TourLength(sol.tour);
}

void SA_TSPProblem::AnyTwoOpt(SA_TSPSolution& sol)
{
    // The second edge lies k = 2..n-2 edges after the first: every pair of
    // edges without a common city is drawn in exactly two ways.
    const int first = rand_int(n);
    const int k = 2 + rand_int(n - 3);
    const int second = (first + k) % n;
    Propose(sol, std::min(first, second), std::max(first, second), 0);
}

void SA_TSPProblem::AnySegment(SA_TSPSolution& sol)
{
    // The new place lies length .. n - 2 places after the run's first.
    const int lo = rand_int(n);
    const int length = 1 + rand_int(std::min(MaxSegment, n - 3));
    const int hi = (lo + length + rand_int(n - length - 1)) % n;
    Propose(sol, lo, hi, rand_int(2) ? length : -length);
}

void SA_TSPProblem::GetNeighbor(SA_Solution& solution, float)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    if (n < MinCities) return;
    // A step left pending by a caller that neither committed nor undid it
    // counts as committed, so the new step builds on the tour it leads to.
    if (sol.lo >= 0) UpdateSolution(sol);
    // One draw picks the kind (half and half), whether the step is sought
    // from the neighbour lists (seven in eight), and the nearest city and
    // the way of joining it that such a step takes.
    const int pick = rand_int(2 * 8 * Neighbours * 4 * MaxSegment);
    const bool segment = pick % 2 != 0;
    const bool from_lists = (pick / 2) % 8 != 0;
    if (!near.empty() && from_lists && NearStep(sol, segment, pick / 16)) return;
    if (segment)
        AnySegment(sol);
    else
        AnyTwoOpt(sol);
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
        MakeStep(sol.tour, sol.lo, sol.hi, sol.seg, &sol.pos);
    else
        MakeStep(sol.tour, sol.lo, sol.hi, sol.seg);
    sol.lo = sol.hi = -1;
    sol.seg = 0;
    sol.oldlength = sol.newlength;
}

void SA_TSPProblem::ResetSolution(SA_Solution& solution)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    sol.lo = sol.hi = -1;
    sol.seg = 0;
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
    if (sol.lo >= 0) MakeStep(tour, sol.lo, sol.hi, sol.seg);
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
    MakeStep(tour, sol.lo, sol.hi, sol.seg);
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
    sol.seg = 0;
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
    out << sol.lo << '\n' << sol.hi << '\n' << sol.seg << '\n' << std::hexfloat << sol.oldlength << '\n'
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
    int lo = 0, hi = 0, seg = 0;
    if (!(in >> lo >> hi >> seg)) return 0;
    if (!(lo == -1 && hi == -1 && seg == 0) && !ValidStep(lo, hi, seg)) return 0;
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
    sol.seg = seg;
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
        sol.seg = 0;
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
        m.seg = 0;
        return 0;
    }
    m.lo = sol.lo;
    m.hi = sol.hi;
    m.seg = sol.seg;
    m.citylo = sol.tour[sol.lo];
    m.cityhi = sol.tour[sol.hi];
    return 1;
}

void SA_TSPProblem::OutputMove(std::ostream& out, SA_Move& move)
{
    SA_TSPMove& m = static_cast<SA_TSPMove&>(move);
    out << std::setw(2) << m.seg << ' ' << std::setw(8) << m.lo << ' ' << std::setw(8) << m.hi << ' ' << std::setw(8)
        << m.citylo << ' ' << std::setw(8) << m.cityhi << '\n';
}

int SA_TSPProblem::ApplyMove(SA_Solution& solution, SA_Move& move)
{
    SA_TSPSolution& sol = static_cast<SA_TSPSolution&>(solution);
    SA_TSPMove& m = static_cast<SA_TSPMove&>(move);
    if (!ValidStep(m.lo, m.hi, m.seg) || static_cast<int>(sol.tour.size()) != n) return 0;
    // Not a step of this tour: the solution stays as it was.
    if (sol.tour[m.lo] != m.citylo || sol.tour[m.hi] != m.cityhi) return 0;
    ResetSolution(sol);
    Propose(sol, m.lo, m.hi, m.seg);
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
        if (!(in >> m.seg >> m.lo >> m.hi >> m.citylo >> m.cityhi)) return 0;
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
    int fields[5] = {m.lo, m.hi, m.citylo, m.cityhi, m.seg};
    MPI_Bcast(fields, 5, MPI_INT, root, comm);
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
    m.seg = fields[4];
    return ApplyMove(sol, m);
}
