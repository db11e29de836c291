/*
 * Reports how an annealing run is getting on, as a printed line, through a listener callback, or
 * both, at most once per interval. Start takes the clock and the scheduler's counters as the
 * reference point. AtChainEnd then checks the clock, gathers the figures, has BudgetDone estimate
 * the finished fraction and moves the reference point on, so the acceptance ratio covers only the
 * window since the last report.
 */
#include "SA_Progress.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <utility>

#include "SA_BudgetScheduler.h"
#include "SA_Scheduler.h"
#include "SA_SeqBudgetScheduler.h"

namespace {

// Steady time never jumps when the system clock is set; only differences between readings are
// used.
double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SA_Progress::SA_Progress(double interval, std::ostream& out, WallClock clock)
    : interval_(interval), prints_(interval > 0.0), out_(out), clock_(clock != nullptr ? clock : SteadySeconds)
{
}

void SA_Progress::Listen(double interval, Listener listener)
{
    listener_ = std::move(listener);
    // When printing is on, the constructor's interval stays and the listener is served at that
    // pace.
    if (!prints_) interval_ = interval;
}

double SA_Progress::Now() const
{
    return clock_();
}

void SA_Progress::Start(SA_Scheduler& scheduler)
{
    if (!Enabled()) return;
    start_ = last_ = Now();
    last_proposals_ = scheduler.GetTotalIter();
    last_accepts_ = scheduler.GetTotalAccepts();
}

// Returns the used share of the budget in 0 to 1, or -1 when there is neither a time limit nor a
// proposal budget.
double SA_Progress::BudgetDone(SA_Scheduler& scheduler)
{
    double done = -1.0;
    const long limit = scheduler.GetTimeLimit();
    if (limit >= 0) {
        const double used = static_cast<double>(SA_Scheduler::ProcessorTime() - scheduler.GetStartTime()) /
                            CLOCKS_PER_SEC;
        // A limit of zero counts as used up, which also avoids dividing by zero.
        done = limit > 0 ? used / static_cast<double>(limit) : 1.0;
    }
    // The schedules with a proposal budget.
    auto proposals = [&done](unsigned long made, unsigned long budget) {
        // The budget nearest its end decides: 30 of 60 seconds and 800 of 1000 proposals give 0.8.
        if (budget > 0) done = std::max(done, static_cast<double>(made) / static_cast<double>(budget));
    };
    if (auto* seq = dynamic_cast<SA_SeqBudgetScheduler*>(&scheduler))
        proposals(seq->GetProposals(), seq->GetMaxIter());
    else if (auto* par = dynamic_cast<SA_BudgetScheduler*>(&scheduler))
        proposals(par->GetProposals(), par->GetMaxIter());
    if (done < 0.0) return -1.0;
    return std::min(std::max(done, 0.0), 1.0);
}

bool SA_Progress::AtChainEnd(SA_Scheduler& scheduler)
{
    if (!Enabled()) return false;
    const double now = Now();
    if (now - last_ < interval_) return false;

    Figures f;
    f.elapsed = now - start_;
    f.temperature = scheduler.GetT();
    f.cost = scheduler.GetE();
    f.best = scheduler.GetBestE();
    f.proposals = scheduler.GetTotalIter();
    // SetNewT adds a finished chain's accepts to this total.
    const unsigned long accepts = scheduler.GetTotalAccepts();
    // Counters only grow within a run; a scheduler that starts them over
    // (a new run of the same scheduler) starts the window over too.
    if (f.proposals >= last_proposals_ && accepts >= last_accepts_ && f.proposals > last_proposals_)
        f.accepted = static_cast<double>(accepts - last_accepts_) /
                     static_cast<double>(f.proposals - last_proposals_);
    // With 30 s elapsed and 0.25 done, the estimate below is 30 * 0.75 / 0.25 = 90 s left.
    f.done = BudgetDone(scheduler);
    // What is left at the pace so far.
    if (f.done > 0.0) f.left = f.elapsed * (1.0 - f.done) / f.done;

    if (prints_) out_ << Format(f) << std::endl;
    // Counting from now, not from the missed due time, keeps a long chain from causing a burst of
    // reports.
    last_ = now;
    last_proposals_ = f.proposals;
    last_accepts_ = accepts;
    if (listener_) listener_(f);
    return true;
}

std::string SA_Progress::Format(const Figures& f)
{
    std::ostringstream line;
    line << "progress " << std::fixed << std::setprecision(1) << f.elapsed << " s:";
    // Undoes the fixed form set for the elapsed time, so large and tiny values stay readable.
    line << std::defaultfloat << std::setprecision(6) << " T=" << f.temperature << " cost=" << f.cost
         << " best=" << f.best;
    line << std::fixed << std::setprecision(4) << " accepted=" << f.accepted;
    line << " proposals=" << f.proposals;
    if (f.done >= 0.0) {
        // Fixed form is still in force here, so 0.256 prints as 25.6%.
        line << std::setprecision(1) << " done=" << 100.0 * f.done << "%";
        if (f.left >= 0.0) line << " left=" << f.left << " s";
    }
    return line.str();
}
