// The user's problem of the consumer programs: walk an integer towards a
// target read from the data file.
#ifndef CONSUMER_WALK_PROBLEM_H
#define CONSUMER_WALK_PROBLEM_H

#include <cstdlib>
#include <fstream>

#include "SA_Problem.h"
#include "parrandom.h"

// x is the candidate position and oldx the last accepted one; a move changes only x, and accepting
// or rejecting it makes the two equal again.
class WalkSolution : public SA_Solution {
public:
    void Copy(SA_Solution& source) override
    {
        // The cast is unchecked, so source must be a WalkSolution.
        const WalkSolution& s = static_cast<WalkSolution&>(source);
        x = s.x;
        oldx = s.oldx;
    }
    void Print(std::ostream& out) const override { out << x << "\n"; }
    int x = 0;
    int oldx = 0;
};

class WalkProblem : public SA_Problem {
public:
    int ReadProblemData(const char* filename) override
    {
        std::ifstream in(filename);
        // Gives 0 when the file cannot be opened or does not begin with an integer.
        return (in >> target) ? 1 : 0;
    }
    SA_Solution* CreateSolution() override { return new WalkSolution; }
    void GetInitialSolution(SA_Solution& s) override
    {
        WalkSolution& w = static_cast<WalkSolution&>(s);
        w.x = w.oldx = 0;
    }
    void GetRandomSolution(SA_Solution& s) override { GetInitialSolution(s); }
    void GetNeighbor(SA_Solution& s, float) override
    {
        WalkSolution& w = static_cast<WalkSolution&>(s);
        // Steps from oldx, not x, so repeated calls before an update or reset do not drift: oldx 5
        // gives 4 or 6.
        w.x = w.oldx + (rand_int(2) ? 1 : -1);
    }
    float GetCost(SA_Solution& s) override
    {
        // Distance to the target: x 4 and target 7 cost 3.
        return static_cast<float>(std::abs(static_cast<WalkSolution&>(s).x - target));
    }
    void UpdateSolution(SA_Solution& s) override
    {
        WalkSolution& w = static_cast<WalkSolution&>(s);
        w.oldx = w.x;
    }
    void ResetSolution(SA_Solution& s) override
    {
        WalkSolution& w = static_cast<WalkSolution&>(s);
        w.x = w.oldx;
    }
    void Copy(SA_Solution& source, SA_Solution& dest) override { dest.Copy(source); }
    // Each position has two neighbours, oldx - 1 and oldx + 1.
    float GetLocalN() override { return 2.0f; }

private:
    int target = 0;
};


#endif
