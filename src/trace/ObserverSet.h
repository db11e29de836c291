// The observers attached to a solver and what the solver tells them: the
// run's start, the end of every chain (with a new best when the best
// improved during it), the progress figures and the run's end. A call that
// asks to stop makes the run stop as after an interrupt.
#ifndef QUENCHEL_OBSERVER_SET_H
#define QUENCHEL_OBSERVER_SET_H

#include <memory>
#include <vector>

#include "SA_Observer.h"

class SA_Problem;
class SA_Scheduler;

class ObserverSet {
public:
    void Add(SA_Observer& observer) { observers_.push_back(&observer); }
    void Add(std::shared_ptr<SA_Observer> observer);
    bool Empty() const { return observers_.empty(); }

    // The start of an annealing: the chain count and counters start over,
    // and the end of the first chain reports the best as a new one.
    void Start(SA_Scheduler& scheduler);
    // The end of a chain, after the temperature step.
    void ChainEnded(SA_Scheduler& scheduler, SA_Problem& problem, SA_Solution& best);
    void Progress(const SA_Progress::Figures& figures);
    // The run's end: a last new best when the best improved after the last
    // chain (hill climber, post-processing), then OnEnd.
    void Ended(const SA_RunEnd& end, SA_Problem& problem);

private:
    // A new best when best is better than the one reported last.
    void CheckBest(SA_Problem& problem, SA_Solution& best);
    void Obey(SA_Verdict verdict);

    std::vector<SA_Observer*> observers_;
    std::vector<std::shared_ptr<SA_Observer>> owned_;
    bool reported_ = false;
    float reported_best_ = 0.0f;
    unsigned long chain_ = 0;
    unsigned long proposals_ = 0;
    unsigned long accepts_ = 0;
    float temperature_ = 0.0f;
};

#endif
