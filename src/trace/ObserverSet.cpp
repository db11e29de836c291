/*
 * Passes the events of a run to the attached observers in the order they were added, and turns a
 * Stop verdict into an interrupt request. Start records the scheduler's counters and temperature,
 * and each ChainEnded reports the difference from them and moves them on, so Start has to come
 * first. CheckBest remembers the last reported cost and keeps a best that has not improved from
 * being announced twice. SA_Observer's own methods do nothing and continue, while SA_Callbacks
 * forwards to those callbacks that are set.
 */
#include "ObserverSet.h"

#include <utility>

#include "SA_Interrupt.h"
#include "SA_Problem.h"
#include "SA_Scheduler.h"
#include "constants.h"

SA_Verdict SA_Observer::OnNewBest(float, SA_Solution&)
{
    return SA_Verdict::Continue;
}

SA_Verdict SA_Observer::OnChainEnd(const SA_ChainEnd&)
{
    return SA_Verdict::Continue;
}

SA_Verdict SA_Observer::OnProgress(const SA_Progress::Figures&)
{
    return SA_Verdict::Continue;
}

void SA_Observer::OnEnd(const SA_RunEnd&) {}

SA_Verdict SA_Callbacks::OnNewBest(float cost, SA_Solution& best)
{
    return new_best ? new_best(cost, best) : SA_Verdict::Continue;
}

SA_Verdict SA_Callbacks::OnChainEnd(const SA_ChainEnd& chain)
{
    return chain_end ? chain_end(chain) : SA_Verdict::Continue;
}

SA_Verdict SA_Callbacks::OnProgress(const SA_Progress::Figures& figures)
{
    return progress ? progress(figures) : SA_Verdict::Continue;
}

void SA_Callbacks::OnEnd(const SA_RunEnd& run_end)
{
    if (end) end(run_end);
}

void ObserverSet::Add(std::shared_ptr<SA_Observer> observer)
{
    // The raw pointer is taken before the move empties observer; owned_ then keeps the object
    // alive as long as the set.
    observers_.push_back(observer.get());
    owned_.push_back(std::move(observer));
}

void ObserverSet::Obey(SA_Verdict verdict)
{
    // Only a request: the calling loop goes on, so the remaining observers still get the event.
    if (verdict == SA_Verdict::Stop) SA_RequestInterrupt();
}

void ObserverSet::Start(SA_Scheduler& scheduler)
{
    chain_ = 0;
    proposals_ = scheduler.GetTotalIter();
    accepts_ = scheduler.GetTotalAccepts();
    temperature_ = scheduler.GetT();
    // The first chain's end reports the best so far, from the warming-up or
    // the start.
    reported_ = false;
}

void ObserverSet::CheckBest(SA_Problem& problem, SA_Solution& best)
{
    const float cost = problem.GetCost(best);
    // Strict, so an equal cost is no new best: when minimising with 10 reported, 10 is passed over
    // and 9 is announced.
    const bool better = OptType == Opt::MIN ? cost < reported_best_ : cost > reported_best_;
    if (reported_ && !better) return;
    reported_ = true;
    reported_best_ = cost;
    for (SA_Observer* observer : observers_) Obey(observer->OnNewBest(cost, best));
}

void ObserverSet::ChainEnded(SA_Scheduler& scheduler, SA_Problem& problem, SA_Solution& best)
{
    // Comes first so that reported_best_ is up to date for chain.best, and observers hear of a new
    // best before the chain's end.
    CheckBest(problem, best);
    SA_ChainEnd chain;
    chain.chain = ++chain_;
    chain.temperature = temperature_;
    // The scheduler has already stepped, so temperature_ still held the finished chain's value.
    // After a step from 100 to 95 the chain reports 100 and 95, and the next one starts from 95.
    chain.next_temperature = temperature_ = scheduler.GetT();
    chain.cost = scheduler.GetE();
    chain.best = reported_best_;
    chain.total_proposals = scheduler.GetTotalIter();
    const unsigned long accepts = scheduler.GetTotalAccepts();
    // A scheduler that starts its counters over starts the chain's over.
    if (chain.total_proposals >= proposals_ && accepts >= accepts_) {
        // The counters are unsigned, so without the test above a restarted counter would wrap to a
        // huge difference.
        chain.proposals = chain.total_proposals - proposals_;
        chain.accepted = accepts - accepts_;
    }
    // Avoids dividing by zero. With totals going from 1000 to 1500 proposals and from 150 to 200
    // accepts, the acceptance is 50 / 500 = 0.1.
    if (chain.proposals > 0)
        chain.acceptance = static_cast<double>(chain.accepted) / static_cast<double>(chain.proposals);
    proposals_ = chain.total_proposals;
    accepts_ = accepts;
    for (SA_Observer* observer : observers_) Obey(observer->OnChainEnd(chain));
}

void ObserverSet::Progress(const SA_Progress::Figures& figures)
{
    for (SA_Observer* observer : observers_) Obey(observer->OnProgress(figures));
}

void ObserverSet::Ended(const SA_RunEnd& end, SA_Problem& problem)
{
    if (end.solution != nullptr) CheckBest(problem, *end.solution);
    // OnEnd returns no verdict, as there is nothing left to stop.
    for (SA_Observer* observer : observers_) observer->OnEnd(end);
}
