// The solver's side of a resumable run: the state of this process written
// at a checkpoint, and read back when "StartSolution Resume" starts a run.
#include <cxxabi.h>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "MpiJob.h"
#include "ResultStore.h"
#include "RunState.h"
#include "SA_Program.h"
#include "SA_Scheduler.h"
#include "SA_Solver.h"
#include "SA_StateFields.h"

namespace {

// The class name of an object as written in the source.
std::string ClassName(const std::type_info& type)
{
    // The demangler returns a buffer from malloc, so the pointer releases it with std::free rather
    // than delete. A nonzero status means the name could not be demangled; the raw type name is
    // then used.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// A job of several processes keeps one state per process; a run of one
// process (or the same run made in every process by SA_SeqSolver) one.
bool InJob() { return myrank >= 0; }

}  // namespace

// Outside a job the path is built for rank 0 of 1 process. In a job of 4, rank 2 asks for the path
// of 2 of 4, so the processes do not write over each other's state.
std::string SA_Solver::RunStatePath() const
{
    const int processes = InJob() ? MpiJob::Size(MPI_COMM_WORLD) : 1;
    return run_state::StatePath(SolutionFileName, InJob() ? myrank : 0, processes);
}

namespace {

// The data file's fingerprint, taken once per process (at its first state
// or its resume), so that a large data file is not read again at every
// checkpoint.
const std::string& InstanceFingerprint(const std::string& datafile)
{
    // Keyed by file name and kept until the process ends: a data file that changes during the run
    // keeps its first fingerprint. References to map elements stay valid when others are added, so
    // the returned reference can be held.
    static std::map<std::string, std::string> taken;
    auto it = taken.find(datafile);
    if (it == taken.end()) it = taken.emplace(datafile, run_state::FingerprintOfFile(datafile)).first;
    return it->second;
}

// Used both when a state is written and when one is read back, so the two sides describe the run
// in the same way. A field added here has to be known to the reading side as well.
run_state::Identity IdentityOf(const SA_Solver& solver, const SA_Scheduler& scheduler,
                               const char* datafile, const char* algorithm)
{
    run_state::Identity id;
    id.instance = InstanceFingerprint(datafile);
    id.configuration = run_state::ConfigurationFingerprint();
    id.solver = ClassName(typeid(solver));
    id.algorithm = algorithm;
    id.scheduler = ClassName(typeid(scheduler));
    id.processes = InJob() ? MpiJob::Size(MPI_COMM_WORLD) : 1;
    id.rank = InJob() ? myrank : 0;
    return id;
}

// Where in its chain the loop stands when the state is taken.
void ChainPosition(SA_StateFields& f, int& mid_chain) { f.Field("midchain", mid_chain); }

}  // namespace

void SA_Solver::SaveRunState(bool mid_chain)
{
    // Without a scheduler and both solutions there is nothing to capture, and the dereferences
    // below need all three.
    if (Cooler == nullptr || State == nullptr || BestSolution == nullptr) return;
    // An int carries the flag because ChainPosition hands it to Field by reference; the same
    // function stores it here and fills it in ResumeStates.
    int mid = mid_chain ? 1 : 0;
    const run_state::Snapshot snapshot = run_state::Capture(
        IdentityOf(*this, *Cooler, DataFileName, Algorithm), *Cooler, *P, *State, *BestSolution,
        [&mid](SA_StateFields& f) { ChainPosition(f, mid); });
    // The write is tried at every call, even after a failure, but RunStateFailed lets the message
    // out only once.
    if (run_state::Write(RunStatePath(), run_state::Compose(snapshot)) || RunStateFailed) return;
    // The run goes on; only the chance to resume it is lost.
    RunStateFailed = true;
    std::cout << "Cannot write the run state " << RunStatePath() << "! The run cannot be resumed."
              << std::endl;
}

// Ends the run in all processes if any one of them could not resume. In a job this is a collective
// call, so every process must reach it, with an empty error if its own part went well.
void SA_Solver::EndUnlessResumed(std::string error)
{
    int ok = error.empty() ? 1 : 0;
    if (InJob()) {
        int all = 0;
        // The logical AND gives 1 only if every process passed 1. With 1, 1, 0 all three get 0,
        // and the first two, having no error of their own, take the general message below.
        MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
        if (!all && ok) error = "Cannot resume: the run state of another process of the job "
                                "cannot be resumed!\n";
        ok = all;
    }
    if (!ok) SA_FatalError(std::cout, error, SA_ErrorScope::EveryProcess);
}

namespace {

void ReportResumed(const std::string& path, SA_Scheduler& cooler)
{
    std::cout << "Resuming the run from " << path << " at temperature " << cooler.GetT()
              << " after " << cooler.GetTotalIter() << " iterations, best cost "
              << cooler.GetBestE() << std::endl;
}

}  // namespace

void SA_Solver::ResumeStates()
{
    // Restore fills existing objects through references, so both solutions must exist before it is
    // called.
    if (State == nullptr) State = P->CreateSolution();
    if (BestSolution == nullptr) BestSolution = P->CreateSolution();
    const std::string path = RunStatePath();
    run_state::Snapshot snapshot;
    std::string error =
        run_state::Load(path, IdentityOf(*this, *Cooler, DataFileName, Algorithm), snapshot);
    if (error.empty()) {
        // Stays 0, the start of a chain, unless Restore reads another value through the lambda.
        int mid = 0;
        const std::string why = run_state::Restore(
            snapshot, *Cooler, *P, *State, *BestSolution,
            [&mid](SA_StateFields& f) { ChainPosition(f, mid); });
        if (!why.empty()) error = "Cannot resume from " + path + ": " + why + "!\n";
        ResumeMidChain = mid != 0;
    }
    // Called on success too, since the other processes of a job wait in its reduction.
    EndUnlessResumed(error);
    ReportResumed(path, *Cooler);
}

void SA_Solver::KeepStateAtInterrupt()
{
    // The same conditions that make checkpoints possible: an interval above zero and a solution
    // file name, from which the state's path is derived.
    if (!KeepsRunState || CheckpointInterval <= 0.0 || SolutionFileName[0] == '\0' ||
        !WritesFiles)
        return;
    // An interrupt is recorded as falling inside a chain, so the resumed run gets ResumeMidChain
    // set.
    SaveRunState(true);
    if (!RunStateFailed)
        std::cout << "Run state kept in " << RunStatePath()
                  << ": StartSolution Resume goes on from here." << std::endl;
}

// Returns true if a resume was asked for and the algorithm is not in the list. The caller must
// then not start the run; RunStatus is already 1.
bool SA_Solver::ResumeRefused(std::initializer_list<const char*> resumable)
{
    if (!ResumeRun) return false;
    // Compared as strings, because comparing the two char pointers would compare addresses.
    for (const char* algorithm : resumable)
        if (std::string(algorithm) == Algorithm) return false;
    // Rank 0 speaks for a job, and a rank below 0 means there is no job; RunStatus is set in every
    // process.
    if (myrank <= 0)
        std::cout << "StartSolution Resume: the algorithm " << Algorithm << " of "
                  << ClassName(typeid(*this)) << " cannot be resumed!" << std::endl;
    RunStatus = 1;
    return true;
}

// ---------------------------------------------------------------------------
// The run state of a job that meets as a whole: one file, written by rank 0

bool SA_Solver::RunStateDue()
{
    if (CheckpointInterval <= 0.0 || SolutionFileName[0] == '\0') return false;
    const double now = result_store::WallNow();
    // Zero marks that no state has been taken yet, so the first interval counts from the start of
    // the run. With a start at 1000 and an interval of 60, a call at 1059 gives false and one at
    // 1075 true; the next state is due at 1135, not 1120.
    if (LastRunState == 0.0) LastRunState = RunStart;
    if (now - LastRunState < CheckpointInterval) return false;
    LastRunState = now;
    return true;
}

// Collective: every process must call it at the same point, or the gathers below wait forever. The
// own callback adds the caller's fields to the state of each process.
void SA_Solver::SaveJobState(const std::function<void(SA_StateFields&)>& own)
{
    const std::string text = run_state::Compose(
        run_state::Capture(IdentityOf(*this, *Cooler, DataFileName, Algorithm), *Cooler, *P,
                           *State, *BestSolution, own));
    const int size = MpiJob::Size(MPI_COMM_WORLD);
    const int rank = MpiJob::Rank(MPI_COMM_WORLD);
    int length = static_cast<int>(text.size());
    std::vector<int> lengths(static_cast<size_t>(size), 0);
    std::vector<int> offsets(static_cast<size_t>(size), 0);
    // The lengths go first, because rank 0 must know them to place the texts. Only rank 0 receives
    // them; elsewhere they stay 0 and so does total.
    MPI_Gather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    int total = 0;
    for (int r = 0; r < size; ++r) {
        // Each text starts where the previous one ends: lengths 5, 3 and 4 give offsets 0, 5 and 8
        // and a total of 12.
        offsets[static_cast<size_t>(r)] = total;
        total += lengths[static_cast<size_t>(r)];
    }
    std::vector<char> all(static_cast<size_t>(rank == 0 ? total + 1 : 1));
    MPI_Gatherv(text.data(), length, MPI_CHAR, all.data(), lengths.data(), offsets.data(),
                MPI_CHAR, 0, MPI_COMM_WORLD);
    if (rank != 0) return;
    std::vector<std::string> states;
    // Cut by length, not at a terminator, as the gathered texts follow each other without one.
    for (int r = 0; r < size; ++r)
        states.emplace_back(all.data() + offsets[static_cast<size_t>(r)],
                            static_cast<size_t>(lengths[static_cast<size_t>(r)]));
    // One file for the whole job, so the path is that of a single process whatever the job's size.
    // ResumeJobState must build it the same way.
    const std::string path = run_state::StatePath(SolutionFileName, 0, 1);
    if (run_state::Write(path, run_state::ComposeJob(states)) || RunStateFailed) return;
    RunStateFailed = true;
    std::cout << "Cannot write the run state " << path << "! The run cannot be resumed."
              << std::endl;
}

namespace {

// Rank 0 reads the job's file; every process receives its own state (empty
// when rank 0 could not read the file, error then says why in rank 0).
std::string ScatterJobState(const std::string& path, std::string& error)
{
    const int size = MpiJob::Size(MPI_COMM_WORLD);
    const int rank = MpiJob::Rank(MPI_COMM_WORLD);
    std::vector<int> lengths(static_cast<size_t>(size), 0);
    std::vector<int> offsets(static_cast<size_t>(size), 0);
    std::string all;
    if (rank == 0) {
        std::string text;
        std::vector<std::string> states;
        if (!run_state::ReadState(path, text))
            error = run_state::Missing(path);
        else if (!run_state::ParseJob(text, states))
            error = "Cannot resume from " + path + ": not the run state of a job: it is "
                    "incomplete or damaged!\n";
        else if (states.size() != static_cast<size_t>(size))
            error = "Cannot resume from " + path + ": it is the state of a job of " +
                    std::to_string(states.size()) + " processes, not of " +
                    std::to_string(size) + "!\n";
        // After an error the loop does not run and all lengths stay 0. The scatters still take
        // place, since the other ranks are already waiting in them, and everyone receives an empty
        // text.
        for (int r = 0; error.empty() && r < size; ++r) {
            offsets[static_cast<size_t>(r)] = static_cast<int>(all.size());
            lengths[static_cast<size_t>(r)] = static_cast<int>(states[static_cast<size_t>(r)].size());
            all += states[static_cast<size_t>(r)];
        }
    }
    int length = 0;
    MPI_Scatter(lengths.data(), 1, MPI_INT, &length, 1, MPI_INT, 0, MPI_COMM_WORLD);
    // The extra element keeps the buffer from being empty when length is 0; the returned string
    // leaves it out.
    std::vector<char> mine(static_cast<size_t>(length) + 1, '\0');
    MPI_Scatterv(all.data(), lengths.data(), offsets.data(), MPI_CHAR, mine.data(), length,
                 MPI_CHAR, 0, MPI_COMM_WORLD);
    return std::string(mine.data(), static_cast<size_t>(length));
}

}  // namespace

// Counterpart of SaveJobState and collective like it; own must handle the same fields as when the
// state was saved.
void SA_Solver::ResumeJobState(const std::function<void(SA_StateFields&)>& own)
{
    if (State == nullptr) State = P->CreateSolution();
    if (BestSolution == nullptr) BestSolution = P->CreateSolution();
    const std::string path = run_state::StatePath(SolutionFileName, 0, 1);
    std::string error;
    const std::string text = ScatterJobState(path, error);
    // Whether rank 0 could hand out the states at all.
    int handed = error.empty() ? 1 : 0;
    // Only rank 0 can have an error at this point, so the others hold 1 until the broadcast
    // replaces it. Without it they would check an empty text and report that instead of the real
    // cause.
    MPI_Bcast(&handed, 1, MPI_INT, 0, MPI_COMM_WORLD);
    if (handed) {
        run_state::Snapshot snapshot;
        // Each process checks its own part against its own identity, rank included, so one may
        // fail where others pass.
        error = run_state::Check(path, text, IdentityOf(*this, *Cooler, DataFileName, Algorithm),
                                 snapshot);
        if (error.empty()) {
            const std::string why =
                run_state::Restore(snapshot, *Cooler, *P, *State, *BestSolution, own);
            if (!why.empty()) error = "Cannot resume from " + path + ": " + why + "!\n";
        }
    }
    // Reached on every path, also when nothing was handed out: rank 0 then brings the error and
    // the others learn of it here.
    EndUnlessResumed(error);
    ReportResumed(path, *Cooler);
}
