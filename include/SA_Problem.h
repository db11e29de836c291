// The contract between the annealing library and an application's problem.
//
// The application derives its own classes from SA_Problem, SA_Solution and
// SA_Move and implements the operations below; the library only ever calls
// them through these base classes and never looks inside a solution. The
// tutorial docs/own-problem.md walks through an implementation.
//
// Step protocol: GetNeighbor applies a tentative move and caches its cost;
// GetCost reports it; UpdateSolution commits it or ResetSolution undoes it.
// Nothing else is called on that solution in between, except ExtractMove and
// the exchange operations of the parallel solvers, which read the pending
// move. The per-step operations (GetNeighbor, GetCost, UpdateSolution,
// ResetSolution) must not allocate.
//
// Random numbers: draw from the library's generator (rand_int, rand_float in
// parrandom.h). It is seeded by "randomseed", and every process of a
// parallel run draws from a stream of its own.
//
// The algorithm "TestProblem" of SA_SeqSolver checks an implementation: a
// proposal undone must restore the cost to within 0.0001, a commit must keep
// the tentative cost.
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
    // Makes this solution an exact copy of source (state, pending move and
    // costs); source is a solution of the same problem.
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
    // Whether `option`, an argument beginning with "--", is one of the
    // application's own, taken by EvaluateOptions. The program's command
    // line refuses any other long option it does not know itself before
    // the configuration is read (SA_RunProgram); single-dash arguments
    // are always left for EvaluateOptions. None by default.
    virtual bool TakesOption(const char* option) const;
    // Reads the instance named by "datafilename", during configuration and
    // before any solution exists; nonzero on success, 0 fails the
    // configuration ("Error reading data file!").
    virtual int ReadProblemData(const char* filename) = 0;
    // A new solution sized for the loaded instance, owned by the caller; its
    // content is filled by one of the two below or by Copy.
    virtual SA_Solution* CreateSolution() = 0;
    // The standard start: a valid state, its cost, no pending move.
    virtual void GetInitialSolution(SA_Solution& sol) = 0;
    // A random start ("StartSolution Random"), same contract.
    virtual void GetRandomSolution(SA_Solution& sol) = 0;

    // --- annealing step ---
    // Proposes one random neighbour: applies it to sol tentatively and
    // caches its cost. rel_temp is the current temperature divided by the
    // start temperature (1 at the start, towards 0 when cold; 1 in the
    // self-test); a problem may use it to shrink its moves. The previous
    // proposal has been settled by UpdateSolution or ResetSolution.
    virtual void GetNeighbor(SA_Solution& sol, float rel_temp) = 0;
    // The cost of sol as it stands: after GetNeighbor the tentative cost,
    // after ResetSolution the cost before the move, after UpdateSolution the
    // committed one, after Copy the source's. Called several times per
    // step: it must be cheap. Minimised or maximised as "OptType" says.
    virtual float GetCost(SA_Solution& sol) = 0;
    // Commits the pending move; without one, sol stays as it is.
    virtual void UpdateSolution(SA_Solution& sol) = 0;
    // Undoes the pending move, state and cost exactly; without one, sol
    // stays as it is.
    virtual void ResetSolution(SA_Solution& sol) = 0;
    // Makes dest an exact copy of source (both from CreateSolution).
    virtual void Copy(SA_Solution& source, SA_Solution& dest) = 0;
    // Estimated number of neighbours of one solution; must be positive. The
    // schedules derive their chain length from it, the hill climber stops
    // after this many failures in a row.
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
    // Optional exact cost: the cost of the state sol holds now, as GetCost
    // reports it but in full precision (a float keeps only 24 bits, so
    // integer costs above 16777216 lose digits). Stores it in cost and
    // returns true; the default returns false, and the library then uses
    // GetCost. The annealing steps never call it: the library uses it for
    // the cost file, the comparison with a stored result and the best
    // cost in the run log. Costs beyond 2^53 cannot be held exactly either.
    virtual bool GetExactCost(SA_Solution& sol, double& cost);

    // --- ending a run ---
    // Once on the best solution after annealing, before it is written; may
    // improve it. Default: nothing.
    virtual void Postprocessing(SA_Solution& sol);
    // The MIR solver's call on the current solution after each run; the
    // result is not used. Default: nothing.
    virtual int Reoptimize(SA_Solution& sol);
    // Writes the solution file for "writefunction path"; nonzero on success.
    virtual int OutputSolution(const char* filename, SA_Solution& sol);
    // Further files that go with the solution file, in forms that other
    // programs read: called each time the best solution is stored (either
    // writefunction form), after the solution and its cost file are in
    // place; solution_name is the solution file's name, from which the
    // problem derives its own names. Nonzero on success; on failure the
    // problem prints what went wrong and the program ends with status 1.
    // Default: no such files.
    virtual int OutputCompanionFiles(const char* solution_name, SA_Solution& sol);
    // Reads a solution file as this problem's solution writers write it
    // (either form: "stream" or "path") into sol, a solution made by
    // CreateSolution, with its cost and no pending move; nonzero on
    // success, 0 (and sol unchanged) when the file is missing, unreadable
    // or holds no solution of the loaded instance. The library reads the
    // stored solution with it before it replaces a stored result (to check
    // the pair and to recognise one of another instance) and for
    // "StartSolution File". Without it (the default returns 0) the stored
    // cost file alone is believed and a start from a file is refused.
    virtual int InputSolution(const char* filename, SA_Solution& sol);

    // --- exchange between processes (parallel solvers only) ---
    // The defaults do nothing and report failure (0).
    // Text form that InputSolution(istream&) restores exactly, pending move included.
    virtual void OutputSolution(std::ostream& out, SA_Solution& sol);
    // Reads that form into an existing solution; nonzero on success.
    virtual int InputSolution(std::istream& in, SA_Solution& sol);
    // Collective over comm (all members call it with the same root):
    // afterwards every member holds root's solution. me_comm is the
    // caller's rank in comm. Nonzero on success.
    virtual int BcastSolution(SA_Solution& sol, int root, MPI_Comm comm, int me_comm);
    // A new, empty move, owned by the caller.
    virtual SA_Move* CreateMove();
    // Stores the pending move of sol in m.
    virtual int ExtractMove(SA_Solution& sol, SA_Move& m);
    // Text form of a move.
    virtual void OutputMove(std::ostream& out, SA_Move& m);
    // Reads one or more moves in the OutputMove form and commits them to
    // sol, which then has the state and cost the sender reached; 1 on
    // success.
    virtual int InputApplyMoves(std::istream& in, SA_Solution& sol);
    // Applies m to sol; not called by the library.
    virtual int ApplyMove(SA_Solution& sol, SA_Move& m);
    // Collective over comm: root commits its pending move, every other
    // member applies it, so all hold the same state. Nonzero on success.
    virtual int BcastApplyMove(SA_Solution& sol, int root, MPI_Comm comm, int me_comm);

    // --- resuming a run ("checkpoint", "StartSolution Resume") ---
    // A run state keeps the current and the best solution in the text form
    // of OutputSolution(ostream&) and InputSolution(istream&) above (a
    // problem without them cannot be resumed), and the library's random
    // generator. A problem that draws from a generator of its own writes
    // that generator's state here, and reads it back in RestoreRandomState,
    // so that a resumed run draws what the run would have drawn. The
    // defaults say they cannot (false): right for a problem that draws from
    // the library's generator alone, as the examples do.
    virtual bool SaveRandomState(std::ostream& out);
    // Reads what SaveRandomState wrote; false when it cannot.
    virtual bool RestoreRandomState(std::istream& in);
};

#endif
