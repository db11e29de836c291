// Small purpose-made problems for the scheduler tests, and helpers that
// drive a schedule by hand.
#ifndef QUENCHEL_TESTS_SCHED_PROBLEMS_H
#define QUENCHEL_TESTS_SCHED_PROBLEMS_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SA_Problem.h"
#include "SA_Scheduler.h"
#include "parrandom.h"
#include "rngs.h"

namespace sched_test {

// A state that is nothing but its cost, with one pending tentative cost.
class CostSolution : public SA_Solution {
public:
    explicit CostSolution(float c = 0.0f) : cost(c) {}
    void Copy(SA_Solution& source) override
    {
        const CostSolution& o = static_cast<CostSolution&>(source);
        cost = o.cost;
        pending = o.pending;
        has_pending = o.has_pending;
    }
    void Print(std::ostream& out) const override { out << cost; }

    float cost;
    float pending = 0.0f;
    bool has_pending = false;
};

// Each neighbour changes the current cost by the next entry of a script
// (the script repeats). Counts every call the library makes.
class DeltaScriptProblem : public SA_Problem {
public:
    DeltaScriptProblem(float start, std::vector<float> deltas, float localn = 10.0f)
        : start_cost(start), script(std::move(deltas)), local_n(localn)
    {
    }

    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override { return new CostSolution(start_cost); }
    void GetInitialSolution(SA_Solution& sol) override
    {
        CostSolution& s = Cast(sol);
        s.cost = start_cost;
        s.has_pending = false;
    }
    void GetRandomSolution(SA_Solution& sol) override { GetInitialSolution(sol); }
    void GetNeighbor(SA_Solution& sol, float rel_temp) override
    {
        CostSolution& s = Cast(sol);
        s.pending = s.cost + script[next % script.size()];
        s.has_pending = true;
        ++next;
        rel_temps.push_back(rel_temp);
    }
    float GetCost(SA_Solution& sol) override
    {
        CostSolution& s = Cast(sol);
        return s.has_pending ? s.pending : s.cost;
    }
    void UpdateSolution(SA_Solution& sol) override
    {
        CostSolution& s = Cast(sol);
        s.cost = s.pending;
        s.has_pending = false;
        ++updates;
    }
    void ResetSolution(SA_Solution& sol) override
    {
        Cast(sol).has_pending = false;
        ++resets;
    }
    void Copy(SA_Solution& source, SA_Solution& dest) override
    {
        dest.Copy(source);
        ++copies;
    }
    float GetLocalN() override { return local_n; }

    static CostSolution& Cast(SA_Solution& s) { return static_cast<CostSolution&>(s); }

    float start_cost;
    std::vector<float> script;
    float local_n;
    std::size_t next = 0;
    int updates = 0;
    int resets = 0;
    int copies = 0;
    std::vector<float> rel_temps;
};

// A walk on the integers 0..size-1 with cost (x - target)^2 + offset; a
// neighbour is one step left or right drawn from the library's generator.
class LineSolution : public SA_Solution {
public:
    void Copy(SA_Solution& source) override
    {
        const LineSolution& o = static_cast<LineSolution&>(source);
        x = o.x;
        old_x = o.old_x;
    }
    void Print(std::ostream& out) const override { out << x; }
    int x = 0;
    int old_x = 0;
};

class LineProblem : public SA_Problem {
public:
    LineProblem(int size_, int target_, float offset_ = 0.0f)
        : size(size_), target(target_), offset(offset_)
    {
    }
    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override { return new LineSolution(); }
    void GetInitialSolution(SA_Solution& sol) override
    {
        LineSolution& s = Cast(sol);
        s.x = s.old_x = 0;
    }
    void GetRandomSolution(SA_Solution& sol) override { GetInitialSolution(sol); }
    void GetNeighbor(SA_Solution& sol, float) override
    {
        LineSolution& s = Cast(sol);
        s.old_x = s.x;
        int step = rand_int(2) == 0 ? -1 : 1;
        if (s.x + step < 0 || s.x + step >= size) step = -step;
        s.x += step;
    }
    float GetCost(SA_Solution& sol) override
    {
        const float d = static_cast<float>(Cast(sol).x - target);
        return d * d + offset;
    }
    void UpdateSolution(SA_Solution& sol) override { Cast(sol).old_x = Cast(sol).x; }
    void ResetSolution(SA_Solution& sol) override { Cast(sol).x = Cast(sol).old_x; }
    void Copy(SA_Solution& source, SA_Solution& dest) override { dest.Copy(source); }
    float GetLocalN() override { return 2.0f; }

    static LineSolution& Cast(SA_Solution& s) { return static_cast<LineSolution&>(s); }

    int size;
    int target;
    float offset;
};

// What a hand-driven run observed.
struct RunRecord {
    std::vector<unsigned long> chain_lengths;  // iterations per chain
    std::vector<float> temperatures;           // T of each chain
    int chains = 0;
};

// Starts a run in the sequential solver's order: clock, start energy of s,
// best reset, warming-up (its output swallowed).
inline void StartLikeTheSolver(SA_Scheduler& sched, SA_Problem& P, SA_Solution& s, SA_Solution& b)
{
    sched.StartClock();
    sched.SetStartE(P.GetCost(s));
    sched.ResetBestE();
    testing::internal::CaptureStdout();
    sched.WarmingUp(P, s, b);
    testing::internal::GetCapturedStdout();
}

// The annealing loop of the sequential solver, written out: per iteration
// neighbour, Accept, commit or undo, best copy; Equilibrium after each
// iteration; UpdateTemperature and Frozen after each chain. Stops after
// max_chains chains even when the schedule has not frozen.
inline RunRecord DriveChains(SA_Scheduler& sched, SA_Problem& P, SA_Solution& s, SA_Solution& b,
                             int max_chains)
{
    RunRecord rec;
    for (;;) {
        rec.temperatures.push_back(sched.GetT());
        unsigned long iterations = 0;
        do {
            P.GetNeighbor(s, sched.GetRelativeT());
            if (sched.Accept(P.GetCost(s))) {
                P.UpdateSolution(s);
                if (sched.BestFound()) P.Copy(s, b);
            } else {
                P.ResetSolution(s);
            }
            ++iterations;
        } while (!sched.Equilibrium());
        rec.chain_lengths.push_back(iterations);
        ++rec.chains;
        sched.UpdateTemperature();
        if (sched.Frozen() || rec.chains >= max_chains) break;
    }
    return rec;
}

// Current state of the generator's stream.
inline long GeneratorState()
{
    long x = 0;
    Get_Seed(&x);
    return x;
}

// The state the generator reaches from `from` after `draws` uniform draws.
inline long StateAfterDraws(long from, int draws)
{
    long saved = GeneratorState();
    Put_Seed(from);
    for (int i = 0; i < draws; ++i) rand_float();
    long x = GeneratorState();
    Put_Seed(saved);
    return x;
}

// A configuration section given as text.
inline int ReadSection(SA_Scheduler& sched, const std::string& text)
{
    std::istringstream in(text);
    return sched.ReadConfig(in);
}

inline std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh directory under /tmp, removed with its plain files on destruction.
class TempDir {
public:
    TempDir()
    {
        char templ[] = "/tmp/quenchel_sched_XXXXXX";
        const char* made = mkdtemp(templ);
        path = made ? made : "";
    }
    ~TempDir()
    {
        for (const std::string& f : created) std::remove((path + "/" + f).c_str());
        rmdir(path.c_str());
    }
    // Registers a file name inside the directory for removal.
    std::string File(const std::string& name)
    {
        created.push_back(name);
        return path + "/" + name;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path;
    std::vector<std::string> created;
};

// Runs with the working directory switched to dir (for resource files).
class InDirectory {
public:
    explicit InDirectory(const std::string& dir)
    {
        char buf[4096];
        if (getcwd(buf, sizeof buf)) old = buf;
        if (chdir(dir.c_str()) != 0) old.clear();
    }
    ~InDirectory()
    {
        if (!old.empty() && chdir(old.c_str()) != 0) std::perror("chdir");
    }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::string old;
};

}  // namespace sched_test

#endif
