// Observers of a running annealing: code of the application that the solver
// calls when the best solution improves, at the end of every chain, with
// every progress report and once at the end of the run.
//
// An observer is attached to a solver (SA_Solver::AddObserver) or handed to
// SA_RunProgram; several may be attached, and they are called in the order
// they were attached. Every call made during the run may ask the run to stop:
// it then ends as an interrupt ends it (the best solution is written,
// improved by the hill climber and written again; a program ends with status
// 0). In a job of several processes each process calls its own observers on
// its own chain; a stop asked for in one process stops the whole job.
//
// Without an observer the solver does no work for them.
//
//     SA_Callbacks callbacks;
//     callbacks.new_best = [](float cost, SA_Solution&) {
//         return cost <= 1000.0f ? SA_Verdict::Stop : SA_Verdict::Continue;
//     };
//     return SA_RunProgram(argc, argv, problem, {&callbacks});
#ifndef QUENCHEL_SA_OBSERVER_H
#define QUENCHEL_SA_OBSERVER_H

#include <functional>

#include "SA_Progress.h"

class SA_Solution;

// What an observer's call asks of the run.
enum class SA_Verdict { Continue, Stop };

// The end of one chain (one temperature).
struct SA_ChainEnd {
    unsigned long chain = 0;      // 1 for the first chain of the run
    float temperature = 0.0f;     // the temperature of the chain that ended
    float next_temperature = 0.0f;  // the one the schedule chose for the next
    float cost = 0.0f;            // the current cost
    float best = 0.0f;            // the best cost of this process so far
    unsigned long proposals = 0;  // proposals made in the chain
    unsigned long accepted = 0;   // of them accepted
    double acceptance = 0.0;      // accepted / proposals (0 for an empty chain)
    unsigned long total_proposals = 0;  // proposals made since the run began
};

// The end of a run.
struct SA_RunEnd {
    // True when an interrupt or an observer's stop ended it.
    bool interrupted = false;
    // True when an observer asked to stop (interrupted is then true too).
    bool stopped = false;
    // The exit status a program would end with (see SA_RunProgram).
    int status = 0;
    // This process's best cost and solution (null when the run made none).
    float best = 0.0f;
    SA_Solution* solution = nullptr;
    // In process 0 of a job of several processes: the best cost of the
    // whole job and the process that holds it; in a run of one process
    // the process's own best and 0. False in the other processes of a job.
    bool job_best_known = false;
    double job_best = 0.0;
    int job_best_rank = 0;
};

class SA_Observer {
public:
    SA_Observer() = default;
    virtual ~SA_Observer() = default;

    // At the end of a chain in which the process's best cost improved (and
    // at the end of the run when the hill climber or the post-processing
    // improved it after the last chain), with the best cost and solution.
    // The solution belongs to the solver: copy it (SA_Problem::Copy) to
    // keep it.
    virtual SA_Verdict OnNewBest(float cost, SA_Solution& best);
    // At the end of every chain, after the temperature step.
    virtual SA_Verdict OnChainEnd(const SA_ChainEnd& chain);
    // With every progress report ("progress" of the SA_Solver section),
    // with the figures of the line, in every process that has observers
    // (the lines themselves are printed by one process only).
    virtual SA_Verdict OnProgress(const SA_Progress::Figures& figures);
    // Once, when the run has ended and its files are written.
    virtual void OnEnd(const SA_RunEnd& end);

    SA_Observer(const SA_Observer&) = delete;
    SA_Observer& operator=(const SA_Observer&) = delete;
};

// An observer made of functions (lambdas, for instance); an empty function
// is not called.
class SA_Callbacks : public SA_Observer {
public:
    std::function<SA_Verdict(float, SA_Solution&)> new_best;
    std::function<SA_Verdict(const SA_ChainEnd&)> chain_end;
    std::function<SA_Verdict(const SA_Progress::Figures&)> progress;
    std::function<void(const SA_RunEnd&)> end;

    SA_Verdict OnNewBest(float cost, SA_Solution& best) override;
    SA_Verdict OnChainEnd(const SA_ChainEnd& chain) override;
    SA_Verdict OnProgress(const SA_Progress::Figures& figures) override;
    void OnEnd(const SA_RunEnd& end) override;
};

#endif
