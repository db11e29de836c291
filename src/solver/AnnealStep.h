// One step of an annealing chain, written once for every loop: a proposal,
// the scheduler's acceptance (which records the iteration), then the commit
// of an accepted state, copied into the best solution when it is a new best,
// or the undo of a rejected one. Internal to the library.
//
// The step is a template over the scheduler and over an observer of the
// step, inline, so that a loop pays nothing for what it does not observe.
// A scheduler C offers
//   float GetRelativeT()        the relative temperature of the proposal,
//   int Accept(float cost)      the acceptance test and the recording,
//   int BestFound()             whether the recorded energy is a new best
// (SA_Scheduler and its derived classes, or a ChainBookkeeping that keeps a
// known schedule's bookkeeping in registers for a chain). An observer O
// offers
//   void Proposing()            before the proposal,
//   void Proposed(float cost)   after it, with the proposal's cost,
//   void Accepted()             before the commit,
//   void Rejected()             before the undo;
// NoStepEvents observes nothing.
#ifndef QUENCHEL_ANNEALSTEP_H
#define QUENCHEL_ANNEALSTEP_H

#include "SA_Problem.h"

struct NoStepEvents {
    void Proposing() {}
    void Proposed(float) {}
    void Accepted() {}
    void Rejected() {}
};

// One step; true when the proposal was accepted.
template <class Cooler, class Observer>
inline bool AnnealStep(SA_Problem& problem, Cooler& cooler, SA_Solution& state, SA_Solution& best,
                       Observer& observer)
{
    observer.Proposing();
    problem.GetNeighbor(state, cooler.GetRelativeT());
    const float cost = problem.GetCost(state);
    observer.Proposed(cost);
    if (cooler.Accept(cost)) {
        observer.Accepted();
        problem.UpdateSolution(state);
        if (cooler.BestFound()) problem.Copy(state, best);
        return true;
    }
    observer.Rejected();
    problem.ResetSolution(state);
    return false;
}

template <class Cooler>
inline bool AnnealStep(SA_Problem& problem, Cooler& cooler, SA_Solution& state, SA_Solution& best)
{
    NoStepEvents none;
    return AnnealStep(problem, cooler, state, best, none);
}

#endif
