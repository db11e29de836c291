#include "SA_SeqSolver.h"

#include <ctime>
#include <iostream>
#include <mpi.h>
#include <string>
#include <typeinfo>

#include "AnnealStep.h"
#include "ChainBookkeeping.h"
#include "ConfigTokens.h"
#include "MpiJob.h"
#include "SA_Interrupt.h"
#include "SA_Scheduler.h"
#include "SA_SeqAartsScheduler.h"
#include "SA_SeqBudgetScheduler.h"
#include "SA_SeqEasyScheduler.h"
#include "config/AlgorithmTable.h"
#include "config/SolverReading.h"
#include "constants.h"
#include "parrandom.h"

SA_SeqSolver::SA_SeqSolver(SA_Problem& prb) : SA_Solver(prb)
{
    Cooler = new SA_SeqEasyScheduler();

    // Started in a job of several processes, every process makes the same
    // run on its own; one of them writing the files is enough, and two
    // writers could mix the files of different processes.
    const int size = MpiJob::Size(MPI_COMM_WORLD);
    if (size <= 1) return;
    const int rank = MpiJob::Rank(MPI_COMM_WORLD);
    WritesFiles = rank == 0;
    if (rank == 0)
        std::cout << "SA_SeqSolver runs independently in each of the " << size
                  << " processes; only process 0 writes the log and solution files.\n"
                  << "The parallel form of independent runs is SA_ClusteringSolver with "
                     "algorithm SeqAlg.\n";
}

SA_SeqSolver::~SA_SeqSolver()
{
    delete Cooler;
    Cooler = nullptr;
}

SA_Output* SA_SeqSolver::GetSolverOutput()
{
    return SA_Solver::GetSolverOutput();
}

// The schedules a sequential solver accepts.
static const SchedulerEntry<SA_Scheduler> kSchedulers[] = {
    {"SA_SeqEasyScheduler", MakeScheduler<SA_Scheduler, SA_SeqEasyScheduler>},
    {"SA_SeqAartsScheduler", MakeScheduler<SA_Scheduler, SA_SeqAartsScheduler>},
    {"SA_SeqBudgetScheduler", MakeScheduler<SA_Scheduler, SA_SeqBudgetScheduler>},
};

// The section's keywords: the base section, the schedule and the algorithm.
struct SA_SeqSolver::ConfigReading {
    SA_SeqSolver& self;
    static constexpr const char* base_failed = "ReadConfing for SA_Solver failed!\n";
    static inline const SectionTexts texts = {
        "SA_SeqSolver::ReadConfig", "Config file section for SA_SeqSolver does not begin with {!\n",
        "In SeqEasySolver::ReadConfig unrecognized keyword "};
    static const auto& Keywords() { return BuiltOnce<SolverReading::Rows<ConfigReading>>(); }
    static SectionStep ReadScheduler(ConfigReading& r, const ConfigEntry& e)
    {
        return ReadNamedScheduler(kSchedulers, e, "Unknown", [&r](SA_Scheduler* scheduler) {
            delete r.self.Cooler;
            r.self.Cooler = scheduler;
            // The trace chain must not keep pointing into the old scheduler.
            r.self.GetSolverOutput();
        });
    }
};

std::vector<std::string> SA_SeqSolver::ConfigKeywords()
{
    return KeywordNames(ConfigReading::Keywords());
}

int SA_SeqSolver::ReadConfig(std::istream& config)
{
    ConfigReading reading{*this};
    if (ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::Keywords()) !=
        SectionEnd::Closed)
        return 0;
    if (DataFileName[0] == '\0') {
        // Without a "SA_Solver" section no data were read: nothing to anneal.
        std::cout << "In SA_SeqSolver::ReadConfig: no datafilename specified!\n";
        return 0;
    }
    return 1;
}

void SA_SeqSolver::ShowConfig()
{
    sasolvoutput.OutputInit();
}

struct SA_SeqSolver::AlgorithmTable {
    static constexpr AlgorithmEntry<SA_SeqSolver> rows[] = {
        {"SeqAlg", &SA_SeqSolver::SeqSimAnn},
        {"TestProblem", &SA_SeqSolver::RunSelfTest},
    };
};

std::vector<std::string> SA_SeqSolver::AlgorithmNames()
{
    return ::AlgorithmNames(AlgorithmTable::rows);
}

float SA_SeqSolver::RunAnnealing()
{
    std::cout << "RunAnnealing " << Algorithm << " should be started!\n";
    RunStatus = 0;
    const AlgorithmEntry<SA_SeqSolver>* algorithm = FindAlgorithm(AlgorithmTable::rows, Algorithm);
    if (algorithm == nullptr) {
        std::cout << "Unknown algorithm " << Algorithm << " specified!\n";
        RunStatus = 1;
        return -1.0f;
    }
    if (ResumeRefused({"SeqAlg"})) return -1.0f;
    // The seed in use, as a line of the solver section that repeats the run.
    if (algorithm->anneals) std::cout << "randomseed " << rand_seed_in_use() << "\n";
    return (this->*algorithm->run)();
}

float SA_SeqSolver::RunSelfTest()
{
    const int ok = TestProblemImplementation();
    if (!ok) RunStatus = 1;
    return static_cast<float>(ok);
}

void SA_SeqSolver::InitStates()
{
    const bool created = SetUpStates();
    if (created) {
        if (VerboseMode)
            std::cout << "Initial solution" << ":" << "\n" << *State << "\n";
        else
            std::cout << "Initial solution" << ": of value " << P->GetCost(*State) << "\n";
    }
}

namespace {

// The trace events of a step, when the resource file gives the trace chain
// something to do at one of them.
struct StepTrace {
    SA_Output& out;
    void Proposing() { out.OutputEquiNo(); }
    void Proposed(float) { out.OutputNeighbor(); }
    void Accepted() { out.OutputAccept(); }
    void Rejected() { out.OutputNotAccept(); }
};

// One chain of proposals at the current temperature. Cooler is the
// scheduler, through its virtual operations, or the ChainBookkeeping of a
// known schedule; Observer sees every step (StepTrace or NoStepEvents).
// False when an interrupt ended the chain early.
template <class Cooler, class Observer>
bool RunChain(SA_Problem& problem, Cooler& cooler, SA_Solution& state, SA_Solution& best,
              Observer& observer)
{
    do {  // one step per proposal
        AnnealStep(problem, cooler, state, best, observer);
        if (SA_CheckInterrupt()) return false;
    } while (!cooler.Equilibrium());
    return true;
}

// True, with the chain length in `length`, when the scheduler is exactly
// one of the two sequential schedules: their acceptance is the base's and
// their equilibrium is "more than `length` iterations in the chain, or the
// time limit", so that the loop can do their bookkeeping itself. Not for a
// class derived from them, which may override any of it.
bool KnownChain(SA_Scheduler& scheduler, unsigned long& length)
{
    if (typeid(scheduler) == typeid(SA_SeqEasyScheduler)) {
        length = static_cast<SA_SeqEasyScheduler&>(scheduler).GetChainLength();
        return true;
    }
    if (typeid(scheduler) == typeid(SA_SeqAartsScheduler)) {
        length = static_cast<SA_SeqAartsScheduler&>(scheduler).GetChainLength();
        return true;
    }
    return false;
}

}  // namespace

float SA_SeqSolver::SeqSimAnn()
{
    // A resumed run stands at the end of the chain of its last checkpoint,
    // just before the frozen test, or after a step of it.
    KeepsRunState = true;
    const bool resumed = Resuming();
    SA_Output* output = GetSolverOutput();
    RunBegin begin;
    begin.job = false;
    // The chain goes on from where the warming-up walk ended, unless it
    // started from a stored solution.
    begin.restart = Restart::StoredOnly;
    // Of several processes making the same run, one reports.
    begin.reports = WritesFiles;
    BeginRun(begin);

    SA_Problem& problem = *P;
    SA_Scheduler& cooler = *Cooler;
    SA_Solution& state = *State;
    SA_Solution& best = *BestSolution;
    // The events of every step are raised only when the resource file gives
    // the trace chain something to do at one of them. The chain stays as it
    // is for the whole run, so this is decided once.
    const bool step_events =
        !output->EventSilent(SA_OUT_EQUINO) || !output->EventSilent(SA_OUT_N) ||
        !output->EventSilent(SA_OUT_ACC) || !output->EventSilent(SA_OUT_NOTACC);
    // Nothing but the end of a chain looks at the scheduler's bookkeeping
    // when no step event prints it and no picture file records it; for the
    // known schedules the loop then keeps it itself during a chain.
    unsigned long length = 0;
    const bool own_bookkeeping =
        !step_events && !cooler.WritesPictureFiles() && KnownChain(cooler, length);
    StepTrace trace{*output};
    NoStepEvents quiet;
    // An interrupt leaves the loop at the step where it is seen (one during
    // the warming-up before the first chain).
    bool completed = !SA_CheckInterrupt();
    // A resumed run stands at the end of a chain, before its frozen test,
    // or (after an interrupt) after a step, before its equilibrium test.
    bool mid_chain = resumed && ResumedMidChain();
    bool frozen = completed && resumed && !mid_chain && (cooler.Frozen() || TargetReached());
    while (completed && !frozen) {  // one pass per temperature
        const bool chain_over = mid_chain && cooler.Equilibrium();
        if (!mid_chain) output->OutputFrozenNo();
        mid_chain = false;
        if (!chain_over && own_bookkeeping) {
            ChainBookkeeping chain(cooler, length);
            completed = RunChain(problem, chain, state, best, quiet);
            chain.Store();
        } else if (!chain_over && step_events) {
            completed = RunChain(problem, cooler, state, best, trace);
        } else if (!chain_over) {
            completed = RunChain(problem, cooler, state, best, quiet);
        }
        if (!completed) {
            KeepStateAtInterrupt();
            break;
        }
        output->OutputEquiYes();
        cooler.UpdateTemperature();
        CheckpointIfDue();
        ChainEnded();
        frozen = cooler.Frozen() || TargetReached();
    }
    cooler.FlushPictureFiles();  // the points of the whole run are in the files
    // The run sequence finishes an interrupted run (hill climb, writing):
    // it writes no log line.
    RunEnd end;
    end.interrupted = !completed;
    end.annealed = [output] { output->OutputFrozenYes(); };
    return EndRun(end);
}

int SA_SeqSolver::TestProblemImplementation()
{
    const float Length = SelfTestNeighbourhoodSize();
    InitStates();
    return SelfTestSteps(Length);
}
