// Fuzz target: the QAP data file reader. A loaded instance then has to keep
// its cached costs equal to the full sum through a few hundred proposals,
// commits and undos, and its solutions have to survive the exchange form.
// The raw input is also offered to the exchange form's reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SA_QAPProblem.h"
#include "fuzz_util.h"

namespace {

void Fail(const char* what, int step)
{
    std::fprintf(stderr, "fuzz_qapdata: %s (step %d)\n", what, step);
    std::abort();
}

bool IsPermutation(const SA_QAPSolution& sol, int n)
{
    if (sol.n != n || (n > 0 && sol.p == nullptr))
        return false;
    std::vector<char> seen(n, 0);
    for (int k = 0; k < n; k++) {
        if (sol.p[k] < 0 || sol.p[k] >= n || seen[sol.p[k]])
            return false;
        seen[sol.p[k]] = 1;
    }
    return true;
}

bool SameSolution(const SA_QAPSolution& a, const SA_QAPSolution& b)
{
    if (a.n != b.n || a.i != b.i || a.j != b.j || a.oldcost != b.oldcost || a.newcost != b.newcost)
        return false;
    for (int k = 0; k < a.n; k++)
        if (a.p[k] != b.p[k])
            return false;
    return true;
}

std::unique_ptr<SA_QAPSolution> NewSolution(SA_QAPProblem& problem)
{
    return std::unique_ptr<SA_QAPSolution>(static_cast<SA_QAPSolution*>(problem.CreateSolution()));
}

// The exchange form written from sol reads back into a solution of the
// same instance unchanged.
void CheckRoundTrip(SA_QAPProblem& problem, SA_QAPSolution& sol, int step)
{
    std::stringstream form;
    problem.OutputSolution(form, sol);
    auto copy = NewSolution(problem);
    problem.GetInitialSolution(*copy);
    if (problem.InputSolution(form, *copy) == 0)
        Fail("exchange form of a solution not read back", step);
    if (!SameSolution(sol, *copy))
        Fail("exchange form round trip changed the solution", step);
}

// Proposals, each committed or undone, with the cached cost compared to the
// full sum after every operation; both ways of costing a swap take turns.
void Walk(SA_QAPProblem& problem, int n)
{
    auto sol = NewSolution(problem);
    problem.GetInitialSolution(*sol);
    if (sol->newcost != problem.FullCost(sol->p) || sol->oldcost != sol->newcost)
        Fail("initial cost differs from the full sum", 0);
    const int steps = 300;
    for (int t = 0; t < steps; t++) {
        problem.SetFullEvaluation(t % 50 >= 40);
        problem.GetNeighbor(*sol, 1.0f);
        if (sol->i < 0 || sol->i >= n || sol->j < 0 || sol->j >= n)
            Fail("swap position out of range", t);
        if (sol->newcost != problem.FullCost(sol->p))
            Fail("cost of the proposal differs from the full sum", t);
        if (static_cast<float>(sol->newcost) != problem.GetCost(*sol))
            Fail("GetCost is not the cached cost", t);
        if (t % 37 == 0)
            CheckRoundTrip(problem, *sol, t);
        if (std::rand() % 2)
            problem.UpdateSolution(*sol);
        else
            problem.ResetSolution(*sol);
        if (sol->i != sol->j || sol->oldcost != sol->newcost)
            Fail("commit or undo left a pending swap", t);
        if (sol->newcost != problem.FullCost(sol->p))
            Fail("cost after commit or undo differs from the full sum", t);
        if (!IsPermutation(*sol, n))
            Fail("not a permutation", t);
    }
    CheckRoundTrip(problem, *sol, steps);
    std::ostringstream readable;
    sol->Print(readable);
}

// The raw input as an exchange form: accepted only as a valid solution of
// this instance; refused without touching the solution.
void FeedExchangeForm(SA_QAPProblem& problem, int n, const std::string& text)
{
    auto sol = NewSolution(problem);
    problem.GetInitialSolution(*sol);
    SA_QAPSolution before;
    before.Copy(*sol);
    std::istringstream in(text);
    if (problem.InputSolution(in, *sol) != 0) {
        if (!IsPermutation(*sol, n) || sol->i < 0 || sol->i >= n || sol->j < 0 || sol->j >= n)
            Fail("exchange form accepted an invalid solution", 0);
        // Its costs are whatever the text said; undoing and proposing must
        // still stay inside the arrays.
        problem.ResetSolution(*sol);
        problem.GetNeighbor(*sol, 1.0f);
        problem.ResetSolution(*sol);
        if (!IsPermutation(*sol, n))
            Fail("undo after a read solution broke the permutation", 0);
    } else if (!SameSolution(before, *sol)) {
        Fail("refused exchange form changed the solution", 0);
    }
}

// A plain reading of the same text, for comparison: either the message
// the reader must give, or empty with both matrices (row by row) in a and b.
// Whether a readable instance passes the cost guard is not decided here.
std::string ReferenceRead(const std::string& text, int& n, std::vector<long long>& a,
                          std::vector<long long>& b)
{
    std::istringstream in(text);
    n = 0;
    if (!(in >> n))
        return "Error reading matrix size!\n";
    if (n < 1 || n > SA_QAPProblem::MaxSize)
        return "Matrix size " + std::to_string(n) + " out of range 1..300!\n";
    for (std::vector<long long>* m : {&a, &b}) {
        const char name = m == &a ? 'a' : 'b';
        m->assign(static_cast<size_t>(n) * n, 0);
        for (int k = 0; k < n * n; k++) {
            int v = 0;
            if (!(in >> v))
                return std::string("Error while reading element ") + name +
                       std::to_string(k / n) + "," + std::to_string(k % n) + " !\n";
            (*m)[k] = v;
        }
    }
    return "";
}

// The cost of the identity permutation from the reference matrices.
long long ReferenceIdentityCost(int n, const std::vector<long long>& a,
                                const std::vector<long long>& b)
{
    long long cost = 0;
    for (int k = 0; k < n * n; k++)
        cost += a[k] * b[k];
    return cost;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One problem for the whole run (two 300x300 matrices): every load must
    // stand on its own, whatever the one before left behind.
    static SA_QAPProblem* problem = new SA_QAPProblem;
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzz::SilenceStreams quiet;
    std::srand(1);

    std::istringstream in(text);
    std::ostringstream out, err;
    const int loaded = problem->LoadProblemData(in, out, err);
    if (loaded != 0 && loaded != 1)
        Fail("LoadProblemData returned neither 0 nor 1", 0);
    int ref_n = 0;
    std::vector<long long> ref_a, ref_b;
    const std::string expected = ReferenceRead(text, ref_n, ref_a, ref_b);
    if (!expected.empty()) {
        if (loaded != 0 || err.str() != expected)
            Fail("reader and the plain reading disagree on a broken file", 0);
    } else if (loaded == 0 && err.str().compare(0, 11, "Cost bound ") != 0) {
        Fail("readable instance refused for another reason than the cost guard", 0);
    }
    if (loaded == 0) {
        if (problem->GetLocalN() != 0.0f)
            Fail("refused data left an instance behind", 0);
        return 0;
    }
    if (!err.str().empty())
        Fail("loaded data with an error message", 0);
    if (out.str() != "Matrix size: " + std::to_string(ref_n) + "\n")
        Fail("size message differs", 0);

    auto probe = NewSolution(*problem);
    const int n = probe->n;
    if (n < 1 || n > SA_QAPProblem::MaxSize)
        Fail("loaded size out of range", 0);
    if (problem->GetLocalN() != static_cast<float>(n * (n - 1) / 2))
        Fail("neighbourhood size is not n(n-1)/2", 0);
    if (n != ref_n)
        Fail("loaded size differs from the plain reading", 0);
    problem->GetInitialSolution(*probe);
    if (probe->newcost != ReferenceIdentityCost(n, ref_a, ref_b))
        Fail("identity cost differs from the plain reading", 0);
    Walk(*problem, n);
    FeedExchangeForm(*problem, n, text);
    return 0;
}
