// Base of the solvers that run as many MPI processes: a parallel scheduler,
// the state set-up in every process, a loop of independent chains that each
// process runs on its own, the run log of all processes written by one
// process, the choice of the one process that writes the best solution, a
// broadcast of the best solution, and the parallel log statistics.
//
// The derived solvers create the processes' context (MPI, myrank, random
// streams, clusters) and install the scheduler; this base only uses them.
#ifndef QUENCHEL_SA_PARSOLVER_H
#define QUENCHEL_SA_PARSOLVER_H

#include <iosfwd>
#include <mpi.h>
#include <vector>

#include "SA_Solver.h"

class SA_ParScheduler;

class SA_ParSolver : public SA_Solver {
public:
    explicit SA_ParSolver(SA_Problem& prb);

    // --- virtual operations of SA_Solver overridden here ---
    // Destroys the scheduler.
    ~SA_ParSolver() override;
    // The base display, then the scheduler's on standard output.
    void ShowConfig() override;

    // --- virtual operations added here ---
    // The parallel log line of the best over comm (collective over comm).
    virtual void OutputStatistics(std::ostream& output, MPI_Comm comm);
    // Each derived solver writes its own log line; collective over comm.
    virtual void CreateLog(std::ostream& output, MPI_Comm comm) = 0;
    // With BroadcastBest set, every process receives the best solution of
    // comm; otherwise nothing happens.
    virtual void BcastBestSolution(MPI_Comm comm);

    using SA_Solver::CreateLog;
    using SA_Solver::OutputStatistics;
    using SA_Solver::WriteLog;

    // Creates the two solutions if needed and restarts the chain from a
    // fresh start solution; reported once per job.
    void InitStates() override;
    // The problem self-test of the sequential solver, in this process only.
    int TestProblemImplementation();
    // Independent chains: every process warms up and anneals on its own,
    // then the log lines are collected and the best process writes.
    float SeqSimAnn();
    // Chains on a ladder of temperatures that swap their rungs at meetings
    // of all processes (SA_ExchangeAlg.cpp); needs the SA_BudgetScheduler.
    float ExchangeAnn();
    // Collective over comm_masters: every process builds its log line with
    // CreateLog(..., comm_slaves); rank 0 of comm_masters appends all lines
    // to the log file, in rank order. Without write, only printed.
    void WriteLog(bool write, MPI_Comm comm_masters, MPI_Comm comm_slaves);
    // Collective over comm: the process holding the best solution (the
    // lowest rank among equals) writes the solution and cost files.
    void WriteSolutionParallel(MPI_Comm comm);

    // Installs the parallel scheduler (owned) for this class and the base.
    void SetScheduler(SA_ParScheduler* nscheduler);

    // Longest log line one process sends to another, terminator included.
    static constexpr int LOGLEN = 1024;

    // Most processes a parallel job may have: one random stream each, and
    // no more than the clustering solver's per-level arrays can arrange.
    // The environment variable QUENCHEL_MAX_PROCESSES may lower it (a test
    // hook).
    static int MaxProcesses();

protected:
    // Called by the derived constructors once MPI runs: a world larger than
    // MaxProcesses() ends the job in every process with status 1, after one
    // message from world rank 0 naming the solver. Then myrank is the world
    // rank, every process draws from the random stream of its rank of the
    // job's seed, and it tells the name of its processor (into name).
    static void JoinJob(const char* solver, char (&name)[MPI_MAX_PROCESSOR_NAME]);
    // Collective over the world: 1 when every process read its
    // configuration successfully (ok), else 0 everywhere. A process whose
    // own reading succeeded says so in the name of reader.
    static int AgreeOnReading(int ok, const char* reader);
    // A check for the stress runs, done only when the environment variable
    // QUENCHEL_CHECK_MESSAGES is set: every process of the job together,
    // just before MPI is finalised, looks for messages that arrived on one
    // of comms (and the world) but were never received, and prints
    // "n<rank>: unreceived message from <source> tag <tag>" for each.
    static void CheckUnreceived(const std::vector<MPI_Comm>& comms);
    // Every process of the job together, after its annealing loop: true
    // when the job was interrupted (SA_EndParallelRun).
    bool EndOfLoops();
    // The frame's parallel steps: the warming-up of the processes of comm
    // together; whether the job was interrupted (EndOfLoops, every process
    // together); for an interrupted run, every process together, the hill
    // climb from each process's best solution, the best of them written by
    // one process (the algorithm then returns at once; the run sequence
    // ends the program); the best solution broadcast (BcastBestSolution
    // over the world); the log of the job and the best process's solution.
    void WarmUp(MPI_Comm comm) override;
    bool RunInterrupted(bool seen) override;
    void FinishInterruptedRun() override;
    void ShareBest() override;
    void WriteRunFiles(const RunEnd& how) override;
    // One step of a chain of this process alone: a proposal, the
    // scheduler's acceptance, the commit (keeping a new best) or the undo.
    void IndependentStep(SA_ParScheduler& cooler);
    // The polls of the annealing loops (SA_PollStop, SA_AgreeOnStop), with
    // the checkpoint of a long run and the target cost: at every agreement,
    // at every 1024th poll. A process whose best has reached the target
    // asks the whole job to stop there (SA_RequestStop).
    bool PollStop();
    bool AgreeOnStop(MPI_Comm comm);
    void StopAtTarget();
    unsigned long stop_polls = 0;

    int BroadcastBest;
    SA_ParScheduler* Cooler;

private:
    // The exchange run in its phases: the ladder and the plan of meetings,
    // the annealing up to the next meeting, the meeting (false: the run
    // ends), the adoption of the job's best state, the swap of rungs.
    struct ExchangeRun;
    void PlanExchange(ExchangeRun& x);
    void AnnealUntilMeeting(ExchangeRun& x);
    bool Meet(ExchangeRun& x);
    void AdoptJobBest(ExchangeRun& x);
    void SwapRungs(ExchangeRun& x);
};

#endif
