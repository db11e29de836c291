// The quadratic assignment problem (Koopmans-Beckmann form) as an annealing
// problem: find a permutation p of 0..n-1 that minimises
//
//     cost(p) = sum over k, l of A[k][l] * B[p[k]][p[l]].
//
// A solution is a permutation; a move swaps two of its entries.
#ifndef QUENCHEL_SA_QAPPROBLEM_H
#define QUENCHEL_SA_QAPPROBLEM_H

#include "SA_Problem.h"

#include <iosfwd>
#include <vector>

// A permutation with its pending swap and costs. While a swap is pending
// (i != j) p already holds the swapped permutation, newcost is its cost and
// oldcost the cost of the committed permutation; otherwise both costs agree.
//
// The solution also keeps rows of the problem's matrices arranged in the
// order of its committed permutation, for the swap difference; the
// problem's operations, Copy and InputSolution keep them right. Code that
// writes p (or i, j) directly must call PermutationChanged before the next
// proposal on this solution.
class SA_QAPSolution : public SA_Solution {
public:
    SA_QAPSolution() = default;
    ~SA_QAPSolution() override;

    // Copies state, pending swap and costs; (re)allocates p when this
    // solution has none or one of another size.
    void Copy(SA_Solution& source) override;
    // n in 5 columns, a blank and newcost; then the entries in 5 columns,
    // 20 to a line.
    void Print(std::ostream& out) const override;
    // After p, i or j were written directly: the kept rows are built anew
    // at the next proposal.
    void PermutationChanged() { rowsinstance = 0; }

    int n = 0;
    int* p = nullptr;  // owned, n entries
    int i = 0;
    int j = 0;
    // Exact integer costs. They fit in 32 bits for most instances; those
    // with larger entries (the "b" family of QAPLIB) need up to 64.
    long long oldcost = 0;
    long long newcost = 0;

private:
    friend class SA_QAPProblem;
    // The problem's right-hand rows with their columns in the order of the
    // committed permutation (SA_QAPProblem::SwapDelta), while rowsinstance
    // names the instance the problem holds. A row is brought up to date
    // only when a proposal reads it: rowstamp[x] is the number of commits
    // row x has followed so far, and ring keeps the two positions of each
    // of the last commits. The rows are kept in 32-bit words (rows) or, for
    // an instance whose costs need more, in 64-bit words (rows64).
    std::vector<unsigned> rows;
    std::vector<unsigned long long> rows64;
    std::vector<unsigned long> rowstamp;
    std::vector<int> ring;
    unsigned long commits = 0;
    unsigned long rowsinstance = 0;
};

// The swap is the only move: its two positions (equal for the null move).
class SA_QAPMove : public SA_Move {
public:
    SA_QAPMove() = default;
    explicit SA_QAPMove(SA_Problem& problem) : SA_Move(problem) {}
    ~SA_QAPMove() override = default;

    int i = 0;
    int j = 0;
};

class SA_QAPProblem : public SA_Problem {
public:
    // Capacity of the matrices: the largest instance the example takes.
    static constexpr int MaxSize = 300;

    SA_QAPProblem() = default;

    using SA_Problem::OutputSolution;
    using SA_Problem::InputSolution;

    // Reads n, then A and B row by row (LoadProblemData). Ends the program
    // with status 1 on an unreadable file, a size outside 1..MaxSize, a
    // missing entry or one outside the range of int, or an instance whose
    // costs could leave the 64-bit range.
    int ReadProblemData(const char* filename) override;
    // The reading itself, for any stream: "Matrix size: " on out, the
    // messages of ReadProblemData on err. Returns 1 when the instance was
    // loaded, else 0 and the problem is left empty (n = 0).
    int LoadProblemData(std::istream& in, std::ostream& out, std::ostream& err);
    SA_Solution* CreateSolution() override;
    // The identity permutation, no pending swap.
    void GetInitialSolution(SA_Solution& sol) override;
    // The example has no random start: the identity permutation too.
    void GetRandomSolution(SA_Solution& sol) override;

    // Swaps two distinct positions drawn from the library's generator (its
    // current stream): i = rand_int(n), then j among the other n - 1
    // positions; caches the new cost. With n = 1 the move is a null move.
    void GetNeighbor(SA_Solution& sol, float rel_temp) override;
    float GetCost(SA_Solution& sol) override;
    void UpdateSolution(SA_Solution& sol) override;
    void ResetSolution(SA_Solution& sol) override;
    void Copy(SA_Solution& source, SA_Solution& dest) override;
    float GetLocalN() override;
    float GetGlobalN() override;
    // FullCost of the permutation sol holds now.
    bool RecomputeCost(SA_Solution& sol, float& cost) override;
    // newcost, exactly.
    bool GetExactCost(SA_Solution& sol, double& cost) override;
    // Reads a solution file of either form ("n cost", then the n entries):
    // 0 unless it holds a permutation of this instance's size whose cost
    // on this instance is the cost it states.
    int InputSolution(const char* filename, SA_Solution& sol) override;

    // "n  newcost", newline, then every entry followed by a blank. Ends the
    // program with status 1 when the file cannot be created; 0 when writing
    // failed.
    int OutputSolution(const char* filename, SA_Solution& sol) override;
    // One integer per line: n, the entries, i, j, oldcost, newcost.
    void OutputSolution(std::ostream& out, SA_Solution& sol) override;
    // Reads that form back; 0 (and sol untouched) unless a complete
    // solution of this instance's size with a valid permutation was read.
    int InputSolution(std::istream& in, SA_Solution& sol) override;

    // Exchange of moves and solutions between processes. A move is the
    // pending swap of a solution; its text form is the two positions,
    // "i j" and a newline, and its MPI form two ints. Applying a move
    // commits the swap on a solution without a pending one.
    SA_Move* CreateMove() override;
    int ExtractMove(SA_Solution& sol, SA_Move& m) override;
    void OutputMove(std::ostream& out, SA_Move& m) override;
    // Reads position pairs up to the end of the stream (blanks may follow)
    // and applies them in turn; 1 when at least one was read and all were
    // valid, else 0. Nothing is applied to a solution with a pending swap.
    int InputApplyMoves(std::istream& in, SA_Solution& sol) override;
    int ApplyMove(SA_Solution& sol, SA_Move& m) override;
    // Collective over comm: the root commits its pending swap, the others
    // apply it; 1 on success in the calling process.
    int BcastApplyMove(SA_Solution& sol, int root, MPI_Comm comm, int me_comm) override;
    // Collective over comm: every process gets the root's solution (state,
    // pending swap and costs); 1 on success in the calling process, 0 (and
    // sol untouched) when what arrived is no solution of this instance.
    int BcastSolution(SA_Solution& sol, int root, MPI_Comm comm, int me_comm) override;

    // The cost of permutation p (n entries), summed over all n*n pairs.
    long long FullCost(const int* p) const;
    // true when the costs of the loaded instance need more than 32 bits and
    // are summed in 64.
    bool WideCosts() const { return wide; }
    // true: GetNeighbor recomputes the full sum instead of the O(n)
    // difference of the swap. Both give the same costs.
    void SetFullEvaluation(bool full) { fullevaluation = full; }

private:
    // Cost change of swapping positions r != s of the committed permutation
    // of sol, modulo 2^32 or 2^64 by the width of Word (exact for every cost
    // of an instance of that width), from the tables and rows of that width.
    template <class Word>
    Word SwapDelta(const SA_QAPSolution& sol, const std::vector<Word>& lefts,
                   const std::vector<Word>& rows, int r, int s) const;
    // Derives the tables of the swap difference from A and B.
    void PrepareSwapTables();
    // Sizes the row store of sol of the given width (allocating only for a
    // solution that CreateSolution did not make for this instance).
    static void SizeRows(SA_QAPSolution& sol, int terms, int n, bool wide);
    // Makes the row store of sol belong to this instance, all rows stale.
    void PrepareRows(SA_QAPSolution& sol) const;
    // Notes a committed swap of positions r and s for the rows of sol.
    void RecordCommit(SA_QAPSolution& sol, int r, int s) const;
    // Brings row x of every block of the rows of sol up to date (from the
    // right tables of the same width); no swap may be pending.
    template <class Word>
    void RefreshRow(SA_QAPSolution& sol, std::vector<Word>& rows,
                    const std::vector<Word>& rights, int x) const;
    // Builds the tables of the swap difference in words of type Word.
    template <class Word>
    void FillSwapTables(std::vector<Word>& lefts, std::vector<Word>& rights) const;

    int A[MaxSize][MaxSize] = {};
    int B[MaxSize][MaxSize] = {};
    int n = 0;
    float globaln = 0.0f;
    float localn = 0.0f;
    bool fullevaluation = false;
    // The tables of the swap difference: terms (1 or 2) blocks of n x n,
    // the left ones with rows by position, the right ones with rows by
    // location; each solution keeps the right ones with permuted columns.
    int terms = 0;
    std::vector<unsigned> left;
    std::vector<unsigned> right;
    // The same tables in 64-bit words, for an instance with wide costs.
    bool wide = false;
    std::vector<unsigned long long> left64;
    std::vector<unsigned long long> right64;
    // Names the loaded instance: unique over all problems and loads.
    unsigned long instance = 0;
};

#endif
