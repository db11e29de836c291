// The solver's side of a resumable run: the state of this process written
// at a checkpoint, and read back when "StartSolution Resume" starts a run.
#include <cxxabi.h>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <typeinfo>

#include "MpiJob.h"
#include "RunState.h"
#include "SA_Program.h"
#include "SA_Scheduler.h"
#include "SA_Solver.h"

namespace {

// The class name of an object as written in the source.
std::string ClassName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// A job of several processes keeps one state per process; a run of one
// process (or the same run made in every process by SA_SeqSolver) one.
bool InJob() { return myrank >= 0; }

}  // namespace

std::string SA_Solver::RunStatePath() const
{
    const int processes = InJob() ? MpiJob::Size(MPI_COMM_WORLD) : 1;
    return run_state::StatePath(SolutionFileName, InJob() ? myrank : 0, processes);
}

namespace {

run_state::Identity IdentityOf(const SA_Solver& solver, const SA_Scheduler& scheduler,
                               const char* datafile, const char* algorithm)
{
    run_state::Identity id;
    id.instance = run_state::FingerprintOfFile(datafile);
    id.configuration = run_state::ConfigurationFingerprint();
    id.solver = ClassName(typeid(solver));
    id.algorithm = algorithm;
    id.scheduler = ClassName(typeid(scheduler));
    id.processes = InJob() ? MpiJob::Size(MPI_COMM_WORLD) : 1;
    id.rank = InJob() ? myrank : 0;
    return id;
}

}  // namespace

void SA_Solver::SaveRunState()
{
    if (Cooler == nullptr || State == nullptr || BestSolution == nullptr) return;
    const run_state::Snapshot snapshot =
        run_state::Capture(IdentityOf(*this, *Cooler, DataFileName, Algorithm), *Cooler, *P,
                           *State, *BestSolution, nullptr);
    if (run_state::Write(RunStatePath(), run_state::Compose(snapshot)) || RunStateFailed) return;
    // The run goes on; only the chance to resume it is lost.
    RunStateFailed = true;
    std::cout << "Cannot write the run state " << RunStatePath() << "! The run cannot be resumed."
              << std::endl;
}

void SA_Solver::ResumeStates()
{
    if (State == nullptr) State = P->CreateSolution();
    if (BestSolution == nullptr) BestSolution = P->CreateSolution();
    const std::string path = RunStatePath();
    run_state::Snapshot snapshot;
    std::string error =
        run_state::Load(path, IdentityOf(*this, *Cooler, DataFileName, Algorithm), snapshot);
    if (error.empty()) {
        const std::string why =
            run_state::Restore(snapshot, *Cooler, *P, *State, *BestSolution, nullptr);
        if (!why.empty()) error = "Cannot resume from " + path + ": " + why + "!\n";
    }
    int ok = error.empty() ? 1 : 0;
    if (InJob()) {
        int all = 0;
        MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
        if (!all && ok) error = "Cannot resume: the run state of another process of the job "
                                "cannot be resumed!\n";
        ok = all;
    }
    if (!ok) SA_FatalError(std::cout, error, SA_ErrorScope::EveryProcess);
    std::cout << "Resuming the run from " << path << " at temperature " << Cooler->GetT()
              << " after " << Cooler->GetTotalIter() << " iterations, best cost "
              << Cooler->GetBestE() << std::endl;
}
