// The parallel Aarts schedule and the time-bounded schedule inside every
// process of a job: the masters' chain statistics combined at the chief
// give the same mean, spread and temperature step as one scheduler fed all
// the energies; the chain length agreed at the warming-up and divided among
// clusters; the iteration time averaged over the world; the goal tested on
// the best of all chains, with every deciding process stopping together.
#include <cmath>
#include <iostream>
#include <mpi.h>
#include <sstream>
#include <string>
#include <vector>

#include "SA_AartsScheduler.h"
#include "SA_Problem.h"
#include "SA_TimeScheduler.h"
#include "constants.h"
#include "mpi_check.h"
#include "stub_problem.h"

using mpi_check::Check;
using mpi_check::CheckEq;
using mpi_check::CheckNear;

namespace {


// Neighbours alternate between worse and better by the same step; the
// neighbourhood size is given per process.
class SwingProblem : public SA_Problem {
public:
    explicit SwingProblem(float n) : localn(n) {}
    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override { return new CostSolution; }
    void GetInitialSolution(SA_Solution& s) override { Cast(s).cost = Cast(s).pending = 100.0f; }
    void GetRandomSolution(SA_Solution& s) override { GetInitialSolution(s); }
    void GetNeighbor(SA_Solution& s, float) override
    {
        Cast(s).pending = Cast(s).cost + ((++calls % 2) ? 2.0f : -1.0f);
    }
    float GetCost(SA_Solution& s) override { return Cast(s).pending; }
    void UpdateSolution(SA_Solution& s) override { Cast(s).cost = Cast(s).pending; }
    void ResetSolution(SA_Solution& s) override { Cast(s).pending = Cast(s).cost; }
    void Copy(SA_Solution& a, SA_Solution& b) override { b.Copy(a); }
    float GetLocalN() override { return localn; }
    long calls = 0;

private:
    static CostSolution& Cast(SA_Solution& s) { return static_cast<CostSolution&>(s); }
    float localn;
};

class Aarts : public SA_AartsScheduler {
public:
    void SetSmoothing(float smoothed, float reference)
    {
        SmoothedMean = smoothed;
        MeanbyT0 = reference;
    }
    unsigned long Iter() const { return n_iter; }
};

class Timed : public SA_TimeScheduler {
public:
    using SA_TimeScheduler::avgitert;
};

int Read(SA_Scheduler& s, const std::string& text)
{
    std::istringstream in(text);
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    std::streambuf* olderr = std::cerr.rdbuf(sink.rdbuf());
    const int r = s.ReadConfig(in);
    std::cout.rdbuf(old);
    std::cerr.rdbuf(olderr);
    return r;
}

// The fixed energies of the chain of process r.
std::vector<float> ChainOf(int r)
{
    std::vector<float> e;
    for (int k = 0; k < 5 + r; ++k) e.push_back(100.0f + 7.0f * r + 3.0f * k * (r + 1) - (k % 2) * 4.0f);
    return e;
}

}  // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int np = 1;
    int r = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &np);
    MPI_Comm_rank(MPI_COMM_WORLD, &r);
    myrank = r;
    OptType = Opt::MIN;

    {  // The masters' statistics combined equal one scheduler fed them all.
        Aarts s;
        s.SetStartT(10.0f);
        for (float e : ChainOf(r)) s.SetNewE(e);
        s.CollectSubchainStatistics(MPI_COMM_WORLD);

        Aarts all;
        all.SetStartT(10.0f);
        for (int k = 0; k < np; ++k)
            for (float e : ChainOf(k)) all.SetNewE(e);
        if (r == 0) {
            CheckEq(s.Iter(), all.Iter(), "combined iterations");
            CheckNear(s.GetMean(), all.GetMean(), 1e-4, "combined mean");
            CheckNear(s.GetSigma(), all.GetSigma(), 1e-4, "combined spread");
            Check(all.GetSigma() > 0.0f, "the fixed data have a spread");
        } else {
            CheckEq(s.Iter(), static_cast<unsigned long>(ChainOf(r).size()),
                    "other masters keep their own count");
        }
        s.SetSmoothing(120.0f, 110.0f);
        all.SetSmoothing(120.0f, 110.0f);
        const int frozen = s.BroadcastSubchainOrder(MPI_COMM_WORLD);
        all.UpdateTemperature();
        const int frozen_all = all.Frozen();
        CheckNear(s.GetT(), all.GetT(), 1e-5, "every process has the temperature of the formula");
        Check(s.GetT() < 10.0f && std::isfinite(s.GetT()), "the temperature sank");
        CheckEq(frozen, frozen_all, "the chief's stop decision is the formula's");
        if (r == 0) CheckNear(s.GetSmoothedMean(), all.GetSmoothedMean(), 1e-4, "smoothed mean");
    }

    {  // A chain in which every proposal was rejected in every master.
        Aarts s;
        s.SetStartT(3.0f);
        s.SetStartE(50.0f);
        s.LetOldE(10);
        s.CollectSubchainStatistics(MPI_COMM_WORLD);
        s.SetSmoothing(50.0f, 50.0f);
        const int frozen = s.BroadcastSubchainOrder(MPI_COMM_WORLD);
        CheckEq(s.GetT(), 3.0f, "a spread of 0 keeps the temperature");
        CheckEq(frozen, 1, "and stops the run");
        std::ostringstream log;
        s.CreateLog(log, MPI_COMM_WORLD);
        if (r == 0) {
            const std::string text = log.str();
            Check(text.rfind("Sched=Aarts LoopFct=1 OT=MIN T(0)=3 T=3 ", 0) == 0, "fragment: " + text);
            Check(text.find(" d=0.1 eps=0.0001") != std::string::npos, "fragment ends: " + text);
            Check(text.find("nan") == std::string::npos && text.find("inf") == std::string::npos,
                  "finite fields: " + text);
        } else {
            CheckEq(log.str(), std::string(""), "only rank 0 writes the fragment");
        }
    }

    {  // Chain length agreed at the warming-up, then divided.
        Aarts s;
        Check(Read(s, "{ initialtemperature 5 subchainfactor 2 }") == 1, "section read");
        SwingProblem prob(45.0f);
        SA_Solution* a = prob.CreateSolution();
        SA_Solution* b = prob.CreateSolution();
        s.WarmingUp(prob, *a, *b, MPI_COMM_WORLD);
        CheckEq(s.GetChainLength0(), 90ul, "45 x 2 in every process");
        s.SetClusterNumber(3, 1);
        CheckEq(s.GetChainLength(), 30ul, "divided among 3 clusters");
        CheckEq(s.GetMeanbyT0(), 100.0f, "no walk: the start cost is the reference");

        Aarts h;
        Check(Read(h, "{ initialtemperature 5 subchainfactor 0.5 }") == 1, "section read");
        SwingProblem half(r % 2 ? 46.0f : 45.0f);
        h.WarmingUp(half, *a, *b, MPI_COMM_WORLD);
        CheckEq(h.GetChainLength0(), 23ul, "ceil(22.5) and ceil(23) agree on 23");
        delete a;
        delete b;
    }

    {  // The iteration time is the same everywhere after the measurement.
        Timed s;
        Check(Read(s, "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 5 timelimit 50 } } }") == 1,
              "section read");
        SwingProblem prob(30.0f + r);
        SA_Solution* a = prob.CreateSolution();
        SA_Solution* b = prob.CreateSolution();
        s.SetStartE(100.0f);
        std::ostringstream sink;
        std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
        s.WarmingUp(prob, *a, *b, MPI_COMM_SELF);
        std::cout.rdbuf(old);
        double lo = 0.0;
        double hi = 0.0;
        MPI_Allreduce(&s.avgitert, &lo, 1, MPI_DOUBLE, MPI_MIN, MPI_COMM_WORLD);
        MPI_Allreduce(&s.avgitert, &hi, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
        CheckEq(lo, hi, "one iteration time in every process");
        Check(prob.calls >= 100, "at least 100 measured iterations");
        CheckEq(s.GetEstimatedSteps(), 81l, "steps from 5 down to 0.001");
        delete a;
        delete b;
    }

    // The goal with independent chains: every process decides, the goal is
    // tested on the best of all, and all stop at the same chain end.
    for (float goal : {1000.5f, 999.0f}) {
        Timed s;
        std::ostringstream text;
        text << "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 5 timelimit 1000 } } "
                "solutionquality "
             << goal << " }";
        Check(Read(s, text.str()) == 1, "section read");
        SwingProblem prob(10.0f);
        SA_Solution* a = prob.CreateSolution();
        SA_Solution* b = prob.CreateSolution();
        s.WarmingUp(prob, *a, *b, MPI_COMM_SELF);
        s.SetStartE(1000.0f + r);  // only rank 0's best is below 1000.5
        std::ostringstream err;
        std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
        const int frozen = s.Frozen();
        std::cerr.rdbuf(old);
        CheckEq(frozen, goal > 1000.0f ? 1 : 0, "independent chains stop together at the goal");
        std::ostringstream expected;
        expected << "DBG: Checking SQGoal, 1000  " << goal << " " << (goal > 1000.0f ? 1 : 0) << "\n";
        CheckEq(err.str(), expected.str(), "the goal message shows the best of all chains");
        delete a;
        delete b;
    }

    {  // The goal in a clustered run: the chief decides on the best of all
       // masters, collected with their statistics.
        Timed s;
        Check(Read(s, "{ SA_EasyScheduler { SA_Scheduler { initialtemperature 5 timelimit 1000 } } "
                      "solutionquality 995 }") == 1,
              "section read");
        SwingProblem prob(10.0f);
        SA_Solution* a = prob.CreateSolution();
        SA_Solution* b = prob.CreateSolution();
        s.WarmingUp(prob, *a, *b, MPI_COMM_WORLD);
        s.SetStartE(r == np - 1 ? 990.0f : 1000.0f);
        s.CollectSubchainStatistics(MPI_COMM_WORLD);
        std::ostringstream err;
        std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
        const int frozen = s.BroadcastSubchainOrder(MPI_COMM_WORLD);
        std::cerr.rdbuf(old);
        CheckEq(frozen, 1, "every process of the max cluster stops");
        if (r == 0)
            CheckEq(err.str(), std::string("DBG: Checking SQGoal, 990  995 1\n"), "the chief tests");
        else
            CheckEq(err.str(), std::string(""), "only the chief tests");
        delete a;
        delete b;
    }

    const int status = mpi_check::Verdict("time_aarts");
    MPI_Finalize();
    return status;
}
