// Problems and solutions for the tests of the parallel classes.
//
// StubProblem does nothing, for tests that need a problem object but never
// look at its solutions: every operation keeps the one state as it is, every
// cost is 0, the neighbourhood size is given. CostSolution is a solution
// that is nothing but its cost and the cost of the proposal pending on it,
// for problems whose steps the test prescribes.
#ifndef QUENCHEL_TESTS_STUB_PROBLEM_H
#define QUENCHEL_TESTS_STUB_PROBLEM_H

#include <ostream>

#include "SA_Problem.h"

class StubSolution : public SA_Solution {
public:
    void Copy(SA_Solution&) override {}
    void Print(std::ostream& out) const override { out << 0; }
};

class StubProblem : public SA_Problem {
public:
    explicit StubProblem(float localn = 10.0f) : localn(localn) {}
    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override { return new StubSolution; }
    void GetInitialSolution(SA_Solution&) override {}
    void GetRandomSolution(SA_Solution&) override {}
    void GetNeighbor(SA_Solution&, float) override {}
    float GetCost(SA_Solution&) override { return 0.0f; }
    void UpdateSolution(SA_Solution&) override {}
    void ResetSolution(SA_Solution&) override {}
    void Copy(SA_Solution&, SA_Solution&) override {}
    float GetLocalN() override { return localn; }

private:
    float localn;
};

class CostSolution : public SA_Solution {
public:
    void Copy(SA_Solution& source) override
    {
        cost = static_cast<CostSolution&>(source).cost;
        pending = static_cast<CostSolution&>(source).pending;
    }
    void Print(std::ostream& out) const override { out << cost; }
    float cost = 100.0f;
    float pending = 100.0f;
};

class CostStepProblem : public SA_Problem {
public:
    CostStepProblem(float start, float step, float localn) : start(start), step(step), localn(localn) {}
    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override { return new CostSolution; }
    void GetInitialSolution(SA_Solution& s) override { Cast(s).cost = Cast(s).pending = start; }
    void GetRandomSolution(SA_Solution& s) override { GetInitialSolution(s); }
    void GetNeighbor(SA_Solution& s, float) override
    {
        ++calls;
        Cast(s).pending = Next(Cast(s).cost);
    }
    float GetCost(SA_Solution& s) override { return Cast(s).pending; }
    void UpdateSolution(SA_Solution& s) override { Cast(s).cost = Cast(s).pending; }
    void ResetSolution(SA_Solution& s) override { Cast(s).pending = Cast(s).cost; }
    void Copy(SA_Solution& source, SA_Solution& dest) override { dest.Copy(source); }
    float GetLocalN() override { return localn; }

    // The cost of the neighbour of a state of the given cost; `calls`
    // already counts this proposal.
    virtual float Next(float cost) { return cost + step; }

    long calls = 0;  // proposals made

private:
    static CostSolution& Cast(SA_Solution& s) { return static_cast<CostSolution&>(s); }
    float start;
    float step;
    float localn;
};

#endif
