// The run frame of every solver: the start and the end that all algorithms
// share, written once (SA_Solver::BeginRun, SA_Solver::EndRun), with the
// steps that differ by solver behind virtual members.
#include <ctime>
#include <iostream>
#include <memory>

#include "SA_Interrupt.h"
#include "SA_Progress.h"
#include "SA_Scheduler.h"
#include "SA_Solver.h"

void SA_Solver::InitStates()
{
    SetUpStates();
}

void SA_Solver::WarmUp(MPI_Comm)
{
    Cooler->WarmingUp(*P, *State, *BestSolution);
}

bool SA_Solver::RunInterrupted(bool seen)
{
    return seen;
}

// A run of one process: the run sequence ends an interrupted run.
void SA_Solver::FinishInterruptedRun() {}

void SA_Solver::ShareBest() {}

void SA_Solver::WriteRunFiles(const RunEnd&)
{
    WriteLog(true);
    WriteSolution();
}

void SA_Solver::ShowRunConfig(const RunBegin& how)
{
    if (how.display == Display::Everyone || myrank <= 0) ShowConfig();
    if (how.displayed) how.displayed();
}

void SA_Solver::BeginStates(MPI_Comm warm_up)
{
    InitStates();
    Cooler->StartClock();
    WarmUp(warm_up);
}

bool SA_Solver::BeginRun(const RunBegin& how)
{
    run_begun = time(nullptr);
    if (how.display_at == DisplayAt::First) ShowRunConfig(how);
    if (!how.per_phase) {
        InitStates();
        if (how.ready && !how.ready()) {
            RunStatus = 1;
            return false;
        }
    }
    // From here on the run ends only through EndRun.
    if (how.job) SA_BeginParallelRun();
    // A resumed run puts its states back where its run state left them:
    // no warming-up, no start of the chain.
    const bool resume = Resuming() && !how.per_phase;
    if (!how.per_phase) {
        Cooler->StartClock();
        if (!resume)
            WarmUp(how.warm_up);
        else if (how.resume)
            how.resume();
        else
            ResumeStates();
    }
    if (how.display_at == DisplayAt::AfterWarmUp) ShowRunConfig(how);
    if (!how.per_phase && !resume) StartChain(how.restart, how.energy);
    chain_started = time(nullptr);
    run_progress = std::make_unique<SA_Progress>(ProgressSettings(), how.reports, std::cout);
    // The experiments of many runs announce each run's start themselves.
    if (!how.per_phase) WatchStart(run_progress.get(), *Cooler);
    return true;
}

void SA_Solver::StartChain(Restart restart, StartEnergy energy)
{
    if (restart == Restart::Always || (StartFromFile && FileStartSolution != nullptr))
        RestartSolution(*State);
    const float e = P->GetCost(*State);
    bool best = false;
    if (energy == StartEnergy::New) {
        // A new start energy is a recorded iteration: it finds a new best.
        Cooler->SetStartE(e);
        best = Cooler->BestFound() != 0;
    } else {
        best = Cooler->SeedBestE(e) != 0;
        Cooler->SetCurrentE(e);
    }
    if (best) P->Copy(*State, *BestSolution);
}

void SA_Solver::ChainEnded()
{
    WatchChainEnd(run_progress.get(), *Cooler);
}

float SA_Solver::EndRun(const RunEnd& how)
{
    run_progress.reset();
    if (RunInterrupted(how.interrupted)) {
        if (how.keep_state) KeepStateAtInterrupt();
        FinishInterruptedRun();
    } else {
        const time_t from = how.timed == Timed::WholeRun ? run_begun : chain_started;
        if (how.limit_message)
            EndAnnealing(from);
        else
            SATime = time(nullptr) - from;
        if (how.annealed) how.annealed();
        if (how.share_best) ShareBest();
        Postprocess();
        if (how.postprocessed) how.postprocessed();
        WriteRunFiles(how);
        if (how.written) how.written();
    }
    return how.returns == Returns::BestEnergy ? Cooler->GetBestE() : P->GetCost(*BestSolution);
}
