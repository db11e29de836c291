// The travelling-salesman problem as an annealing problem: find a closed
// tour through all cities of least length. The cities come from a file of
// their own form (their number, then "x y" per city, Euclidean distances)
// or from a symmetric TSPLIB file (SA_TSPLib.h), told apart by the file's
// first word.
//
// A solution is a tour (an order of the cities); a move is one of two kinds
// of step:
// - a 2-opt step: the edges (t[lo], t[lo+1]) and (t[hi], t[hi+1]) are
//   replaced by (t[lo], t[hi]) and (t[lo+1], t[hi+1]), which reverses the
//   part of the tour between them;
// - a segment step: the run of 1 to MaxSegment cities from place lo on is
//   taken out and put back between t[hi] and t[hi+1], in its order or
//   reversed.
// The length difference of either takes six distances at most, whatever the
// number of cities. Most proposals join a city to one of its nearest
// neighbours (the steps that can shorten a good tour); the rest are drawn
// from all steps of their kind alike.
#ifndef QUENCHEL_SA_TSPPROBLEM_H
#define QUENCHEL_SA_TSPPROBLEM_H

#include "SA_Problem.h"
#include "SA_TSPLib.h"

#include <iosfwd>
#include <string>
#include <vector>

// A tour with its pending step and lengths. The tour always holds the
// committed order: a pending step (lo >= 0) is only noted, with newlength
// the length the tour will have once it is made; UpdateSolution makes it,
// ResetSolution forgets it. Without a pending step both
// lengths agree. Lengths are kept as double so that a long run of
// differences stays within float precision of the true length.
class SA_TSPSolution : public SA_Solution {
public:
    SA_TSPSolution() = default;
    ~SA_TSPSolution() override = default;

    void Copy(SA_Solution& source) override;
    // "n length" on the first line, then the cities of the tour, ten to a
    // line. A pending step is not shown (the committed tour is).
    void Print(std::ostream& out) const override;

    std::vector<int> tour;
    // pos[c]: the place of city c in the tour (kept with every change of
    // the tour; rebuilt when it does not fit).
    std::vector<int> pos;
    int lo = -1;  // the pending step, or -1 for none
    int hi = -1;
    // The kind of the pending step: 0 a 2-opt step, L > 0 a segment step
    // of L cities that keeps their order, -L one that reverses it.
    int seg = 0;
    double oldlength = 0.0;
    double newlength = 0.0;
};

// One step: its kind and two tour positions as in SA_TSPSolution and, as a
// check that it is applied to the same tour, the cities that stood there
// before the step.
class SA_TSPMove : public SA_Move {
public:
    SA_TSPMove() = default;
    explicit SA_TSPMove(SA_Problem& problem) : SA_Move(problem) {}
    ~SA_TSPMove() override = default;

    int lo = -1;
    int hi = -1;
    int seg = 0;
    int citylo = -1;
    int cityhi = -1;
};

class SA_TSPProblem : public SA_Problem {
public:
    // Bounds of an instance: a 2-opt step needs four cities.
    static constexpr int MinCities = 4;
    // The longest run of cities a segment step moves (at most n - 3).
    static constexpr int MaxSegment = 3;
    static constexpr int MaxCities = 1000000;
    // Each city's nearest neighbours that the proposals join it to, for
    // instances of up to NeighbourListCities cities (larger ones draw every
    // step alike: the lists would take too long to build).
        static constexpr int Neighbours = 10;
    static constexpr int NeighbourListCities = 10000;

    SA_TSPProblem() = default;

    using SA_Problem::OutputSolution;
    using SA_Problem::InputSolution;

    // Reads a city file (LoadProblemData); messages on standard output. 0
    // on an unreadable or malformed file.
    int ReadProblemData(const char* filename) override;
    // The reading itself, for any stream; messages on err. A text whose
    // first word is a number is a city list (n, then n lines "x y"), one
    // that begins with an upper-case keyword a TSPLIB file. 1 when the
    // instance was loaded, else 0 and the problem is left empty.
    int LoadProblemData(std::istream& in, std::ostream& err);
    // The instance as read from a TSPLIB file (its cities or matrix and its
    // distance function); 0 and the problem left empty when it has fewer
    // than MinCities cities.
    int LoadTsplib(const tsplib::Instance& instance);
    SA_Solution* CreateSolution() override;
    // The nearest-neighbour tour from the first city of the file (with the
    // neighbour lists; without them, the cities in file order). Not the
    // file order itself: TSPLIB files may list their cities in a good, even
    // an optimal, tour.
    void GetInitialSolution(SA_Solution& sol) override;
    // A uniformly random tour drawn from the library's generator.
    void GetRandomSolution(SA_Solution& sol) override;
    // A descent to the end: every step that joins a city to one of its
    // nearest and shortens the tour is made, until none does.
    void Postprocessing(SA_Solution& sol) override;

    // Draws a step and notes it with the length of the tour it leads to:
    // half of the time a 2-opt step, else a segment step. Seven in eight
    // times it makes a random city the tour neighbour of one of its nearest
    // cities (when the lists exist and such a step is one), otherwise it is
    // drawn uniformly from the steps of its kind: the n(n-3)/2 2-opt steps
    // that change the tour, the segment steps of every start, length,
    // place (after any city outside the run but the one before it) and
    // orientation. Every step can be drawn. rel_temp is not used: every
    // step is kept at every temperature.
    void GetNeighbor(SA_Solution& sol, float rel_temp) override;
    float GetCost(SA_Solution& sol) override;
    void UpdateSolution(SA_Solution& sol) override;
    void ResetSolution(SA_Solution& sol) override;
    void Copy(SA_Solution& source, SA_Solution& dest) override;
    // n(n-3)/2, the number of different 2-opt steps.
    float GetLocalN() override;
    // (n-1)!/2 different tours, as a float (infinite for large n).
    float GetGlobalN() override;
    // The length of the tour sol stands for (its pending step applied to a
    // copy), summed afresh; false for a tour of another size.
    bool RecomputeCost(SA_Solution& sol, float& cost) override;
    // The same length in double precision, summed afresh (not the running
    // sum of step differences).
    bool GetExactCost(SA_Solution& sol, double& cost) override;
    // Reads a solution file of either form ("n length", then the n
    // cities): 0 unless it holds a tour of this instance's size whose length
    // on this instance is the length it states (to its printed digits).
    int InputSolution(const char* filename, SA_Solution& sol) override;

    // "n length", then one city per line. 0 when the file cannot be written.
    int OutputSolution(const char* filename, SA_Solution& sol) override;
    // The tour also as a TSPLIB tour file, named as the solution file
    // followed by ".tour" (TourFileName). 0, after "Write tour into NAME
    // failed!", when it cannot be written.
    int OutputCompanionFiles(const char* solution_name, SA_Solution& sol) override;
    static std::string TourFileName(const std::string& solution_name);
    // The committed tour of sol in the TSPLIB tour format: NAME (as given),
    // a COMMENT with its length, TYPE TOUR, DIMENSION, then TOUR_SECTION
    // with the cities numbered from 1, closed by -1 and EOF.
    void OutputTour(std::ostream& out, const std::string& tour_name, SA_Solution& sol) const;
    // One item per line: n, the cities, lo, hi, seg, both lengths (exact,
    // in hexadecimal floating-point notation).
    void OutputSolution(std::ostream& out, SA_Solution& sol) override;
    // Reads that form back; 0 (and sol untouched) unless a complete tour of
    // this instance's size with a valid step was read.
    int InputSolution(std::istream& in, SA_Solution& sol) override;
    // The committed tour and lengths of root, collectively over comm; 0 on
    // every member when one of them holds an instance of another size.
    int BcastSolution(SA_Solution& sol, int root, MPI_Comm comm, int me_comm) override;

    SA_Move* CreateMove() override;
    // The pending step of sol into m; 0 when none is pending.
    int ExtractMove(SA_Solution& sol, SA_Move& m) override;
    // "seg lo hi citylo cityhi" in fields of fixed width and a newline, so
    // every move has the same length.
    void OutputMove(std::ostream& out, SA_Move& m) override;
    // Reads moves in the OutputMove form until the stream ends and commits
    // each to sol. 1 when at least one was read and all fitted the tour;
    // else 0 (also for a text that ends inside a move or holds anything
    // else), with the moves before the first bad one applied.
    int InputApplyMoves(std::istream& in, SA_Solution& sol) override;
    // Commits m to sol (a pending step of sol is dropped first). 1 when it
    // fitted the tour, else 0 and sol unchanged.
    int ApplyMove(SA_Solution& sol, SA_Move& m) override;
    // Root commits its pending step; every other member applies it.
    int BcastApplyMove(SA_Solution& sol, int root, MPI_Comm comm, int me_comm) override;

    int Size() const { return n; }
    // The NAME of a TSPLIB instance; empty for a city list.
    const std::string& Name() const { return name; }
    // How distances are computed: Plane for a city list (exact Euclidean
    // distance), else the TSPLIB edge weight type.
    enum class Metric { Plane, Euc2d, Ceil2d, Att, Geo, Matrix };
    Metric GetMetric() const { return metric; }
    // "Euclidean" for a city list, else the TSPLIB edge weight type.
    const char* DistanceName() const;
    // The length of a closed tour through the cities, summed afresh.
    double TourLength(const std::vector<int>& tour) const;
    double Distance(int a, int b) const;

private:
    // Whether (lo, hi, seg) is a step of a tour of this instance's size
    // (see SA_TSPSolution): a 2-opt step with 0 <= lo, lo + 2 <= hi < n and
    // not lo = 0 with hi = n - 1 (those two edges meet at t[0]); a segment
    // step of 1 <= |seg| <= min(MaxSegment, n - 3) cities from lo, with hi
    // neither in the run nor the place just before it.
    bool ValidStep(int lo, int hi, int seg) const;
    // Length change of the step on tour.
    double StepDelta(const std::vector<int>& tour, int lo, int hi, int seg) const;
    // Makes the step on tour; keeps pos (when given) the places of the
    // cities. Which cities move depends only on the step and n, so every
    // process that makes a step gets the same order.
    void MakeStep(std::vector<int>& tour, int lo, int hi, int seg,
                  std::vector<int>* pos = nullptr) const;

    // Reverses the tour between the two edges of a 2-opt step.
    void Reverse(std::vector<int>& tour, int lo, int hi, std::vector<int>* pos) const;
    // Moves the run of a segment step to its new place.
    void MoveSegment(std::vector<int>& tour, int lo, int hi, int seg, std::vector<int>* pos) const;
    // Proposals of either kind on sol (no step pending); false when the
    // nearest-city draw found no step of that kind.
    bool NearStep(SA_TSPSolution& sol, bool segment, int pick);
    // The step of the kind that makes the cities at places i and j tour
    // neighbours, in one of its ways (variant: 2 for a 2-opt step, 4 *
    // MaxSegment for a segment step); false when that way is no step.
    bool JoiningStep(int i, int j, bool segment, int variant, int& lo, int& hi, int& seg) const;
    void AnyTwoOpt(SA_TSPSolution& sol);
    void AnySegment(SA_TSPSolution& sol);
    // Notes the step as sol's pending one, with the length it leads to.
    void Propose(SA_TSPSolution& sol, int lo, int hi, int seg);
    // A city drawn at random (at place i) and its nearest number choice
    // (at place j).
    void NearPair(SA_TSPSolution& sol, int choice, int& i, int& j);
    // Reorders the cities of tour into the nearest-neighbour tour from its
    // first city.
    void NearestNeighbourTour(std::vector<int>& tour) const;
    // Makes sol.pos the places of the cities of sol.tour.
    static void RebuildPlaces(SA_TSPSolution& sol);
    // The nearest cities of every city (near), when n allows.
    void BuildNeighbourLists();

    void Clear();

    int n = 0;
    Metric metric = Metric::Plane;
    std::string name;
    std::vector<double> x;
    std::vector<double> y;
    // The n x n distances, row by row, for an explicit matrix and for GEO
    // (whose great-circle distance is too dear to compute at every step).
    std::vector<int> matrix;
    // Neighbours entries per city, nearest first; empty when not built.
    std::vector<int> near;
};

#endif
