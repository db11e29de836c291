// The contract between the annealing library and an application's problem.
//
// The application derives its own classes from SA_Problem, SA_Solution and
// SA_Move and implements the operations below; the library only ever calls
// them through these base classes and never looks inside a solution.
//
// Step protocol: GetNeighbor applies a tentative move and caches its cost;
// GetCost reports it; UpdateSolution commits it or ResetSolution undoes it.
// Nothing else is called on that solution in between. The per-step
// operations (GetNeighbor, GetCost, UpdateSolution, ResetSolution) must not
// allocate.
#ifndef QUENCHEL_SA_PROBLEM_H
#define QUENCHEL_SA_PROBLEM_H

#include <iosfwd>
#include <mpi.h>

class SA_Problem;

// One state of the Markov chain, with its pending tentative move and costs.
class SA_Solution {
public:
    SA_Solution() = default;
    virtual ~SA_Solution() = default;
    // Makes this solution an exact copy of source (state, move and costs).
    virtual void Copy(SA_Solution& source) = 0;
    // The readable form used by operator<< (verbose reports, "stream" files).
    virtual void Print(std::ostream& out) const = 0;

    SA_Solution(const SA_Solution&) = delete;
    SA_Solution& operator=(const SA_Solution&) = delete;
};

// Writes the readable form of a solution.
std::ostream& operator<<(std::ostream& out, SA_Solution& sol);

// One step between states; only needed when processes exchange moves.
class SA_Move {
public:
    SA_Move() = default;
    explicit SA_Move(SA_Problem&) {}
    virtual ~SA_Move() = default;
};

class SA_Problem {
public:
    SA_Problem() = default;
    virtual ~SA_Problem() = default;
    SA_Problem(const SA_Problem&) = delete;
    SA_Problem& operator=(const SA_Problem&) = delete;

    // --- set-up ---
    // Called once after the configuration was read, with the command line as
    // MPI left it; takes the application's own options and leaves the rest.
    virtual void EvaluateOptions(int* argc, char*** argv);
    // Reads the instance; nonzero on success.
    virtual int ReadProblemData(const char* filename) = 0;
    // A new solution of the right size, owned by the caller.
    virtual SA_Solution* CreateSolution() = 0;
    virtual void GetInitialSolution(SA_Solution& sol) = 0;
    virtual void GetRandomSolution(SA_Solution& sol) = 0;

    // --- annealing step ---
    virtual void GetNeighbor(SA_Solution& sol, float rel_temp) = 0;
    virtual float GetCost(SA_Solution& sol) = 0;
    virtual void UpdateSolution(SA_Solution& sol) = 0;
    virtual void ResetSolution(SA_Solution& sol) = 0;
    virtual void Copy(SA_Solution& source, SA_Solution& dest) = 0;
    // Estimated number of neighbours of one solution; must be positive.
    virtual float GetLocalN() = 0;
    // Estimated size of the solution space; not used by the library.
    virtual float GetGlobalN();
    // Optional check of the cached cost: computes the cost of the state sol
    // holds now (the tentative state while a move is pending) from scratch,
    // without the cached value or any incremental difference, stores it in
    // cost and returns true. The default provides no such computation and
    // returns false. The self-test ("TestProblem") compares it with GetCost
    // after every step when it is provided; the annealing never calls it.
    virtual bool RecomputeCost(SA_Solution& sol, float& cost);

    // --- ending a run ---
    virtual void Postprocessing(SA_Solution& sol);
    virtual int Reoptimize(SA_Solution& sol);
    // Writes the solution file for "writefunction path"; nonzero on success.
    virtual int OutputSolution(const char* filename, SA_Solution& sol);
    virtual int InputSolution(const char* filename, SA_Solution& sol);

    // --- exchange between processes ---
    // Text form that InputSolution(istream&) restores exactly, pending move included.
    virtual void OutputSolution(std::ostream& out, SA_Solution& sol);
    virtual int InputSolution(std::istream& in, SA_Solution& sol);
    virtual int BcastSolution(SA_Solution& sol, int root, MPI_Comm comm, int me_comm);
    virtual SA_Move* CreateMove();
    virtual int ExtractMove(SA_Solution& sol, SA_Move& m);
    virtual void OutputMove(std::ostream& out, SA_Move& m);
    virtual int InputApplyMoves(std::istream& in, SA_Solution& sol);
    virtual int ApplyMove(SA_Solution& sol, SA_Move& m);
    virtual int BcastApplyMove(SA_Solution& sol, int root, MPI_Comm comm, int me_comm);
};

#endif
