// Small purpose-made problems for the tests of the solvers: a state is one
// integer, a move changes it in a way each mode fixes, and the calls the
// solver makes are counted.
#ifndef QUENCHEL_TESTS_SOLVER_PROBLEMS_H
#define QUENCHEL_TESTS_SOLVER_PROBLEMS_H

#include <ostream>
#include <string>

#include "SA_Problem.h"

class ToySolution : public SA_Solution {
public:
    void Copy(SA_Solution& source) override
    {
        const ToySolution& s = static_cast<ToySolution&>(source);
        x = s.x;
        oldx = s.oldx;
    }
    void Print(std::ostream& out) const override { out << "toy " << x; }

    int x = 0;     // current value, tentative while x != oldx
    int oldx = 0;  // committed value
};

class ToyProblem : public SA_Problem {
public:
    enum Mode {
        FLAT,          // every state costs the same: no move improves
        DESCENT,       // a move lowers x by one down to 0; the cost is x
        BROKEN_RESET,  // ResetSolution leaves the move in place
        BROKEN_UPDATE  // UpdateSolution changes the cost
    };

    explicit ToyProblem(Mode m = FLAT) : mode(m) {}

    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override
    {
        ++created;
        return new ToySolution();
    }
    void GetInitialSolution(SA_Solution& sol) override { Set(sol, start); }
    void GetRandomSolution(SA_Solution& sol) override { Set(sol, start + 100); }

    void GetNeighbor(SA_Solution& sol, float rel_temp) override
    {
        ToySolution& s = static_cast<ToySolution&>(sol);
        ++neighbors;
        last_rel_temp = rel_temp;
        if (mode == DESCENT)
            s.x = s.x > 0 ? s.x - 1 : s.x + 1;
        else
            s.x = s.x + 1;
    }
    float GetCost(SA_Solution& sol) override
    {
        const ToySolution& s = static_cast<ToySolution&>(sol);
        if (mode == FLAT) return 7.0f;
        if (mode == BROKEN_UPDATE && s.x == s.oldx) return static_cast<float>(s.x) + 0.5f;
        return static_cast<float>(s.x);
    }
    void UpdateSolution(SA_Solution& sol) override
    {
        ToySolution& s = static_cast<ToySolution&>(sol);
        s.oldx = s.x;
    }
    void ResetSolution(SA_Solution& sol) override
    {
        ToySolution& s = static_cast<ToySolution&>(sol);
        if (mode != BROKEN_RESET) s.x = s.oldx;
    }
    void Copy(SA_Solution& source, SA_Solution& dest) override { dest.Copy(source); }
    float GetLocalN() override { return localn; }

    int OutputSolution(const char* filename, SA_Solution& sol) override
    {
        ++path_writes;
        last_path = filename;
        return path_result ? (written_x = static_cast<ToySolution&>(sol).x, 1) : 0;
    }
    using SA_Problem::OutputSolution;

    static void Set(SA_Solution& sol, int x)
    {
        ToySolution& s = static_cast<ToySolution&>(sol);
        s.x = x;
        s.oldx = x;
    }

    Mode mode;
    float localn = 10.0f;
    int start = 5;
    int neighbors = 0;
    int created = 0;
    float last_rel_temp = -2.0f;
    int path_writes = 0;
    bool path_result = true;
    int written_x = -1;
    std::string last_path;
};

#endif
