#include "SA_SeqSolver.h"

#include <cstring>
#include <ctime>
#include <iostream>
#include <mpi.h>
#include <string>
#include <typeinfo>

#include "ChainBookkeeping.h"
#include "ConfigTokens.h"
#include "MpiJob.h"
#include "SA_Interrupt.h"
#include "SA_Progress.h"
#include "SA_Scheduler.h"
#include "SA_SeqAartsScheduler.h"
#include "SA_SeqBudgetScheduler.h"
#include "SA_SeqEasyScheduler.h"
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

float SA_SeqSolver::RunAnnealing()
{
    std::cout << "RunAnnealing " << Algorithm << " should be started!\n";
    RunStatus = 0;
    const bool anneal = std::strcmp(Algorithm, "SeqAlg") == 0;
    const bool selftest = std::strcmp(Algorithm, "TestProblem") == 0;
    if (!anneal && !selftest) {
        std::cout << "Unknown algorithm " << Algorithm << " specified!\n";
        RunStatus = 1;
        return -1.0f;
    }
    if (ResumeRefused({"SeqAlg"})) return -1.0f;
    // The seed in use, as a line of the solver section that repeats the run.
    std::cout << "randomseed " << rand_seed_in_use() << "\n";
    if (anneal) return SeqSimAnn();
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

// One chain of proposals at the current temperature. Cooler is the
// scheduler, through its virtual operations, or the ChainBookkeeping of a
// known schedule. The events of every step go to `events`, unless it is
// null. False when an interrupt ended the chain early.
template <class Cooler>
bool RunChain(SA_Problem& problem, Cooler& cooler, SA_Solution& state, SA_Solution& best,
              SA_Output* events)
{
    do {  // one step per proposal
        if (events) events->OutputEquiNo();
        problem.GetNeighbor(state, cooler.GetRelativeT());
        if (events) events->OutputNeighbor();
        if (cooler.Accept(problem.GetCost(state))) {
            if (events) events->OutputAccept();
            problem.UpdateSolution(state);
            if (cooler.BestFound()) problem.Copy(state, best);
        } else {
            if (events) events->OutputNotAccept();
            problem.ResetSolution(state);
        }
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
    Cooler->StartClock();
    // A resumed run stands at the end of the chain of its last checkpoint,
    // just before the frozen test.
    KeepsRunState = true;
    const bool resumed = Resuming();
    if (resumed) {
        ResumeStates();
    } else {
        InitStates();
        Cooler->WarmingUp(*P, *State, *BestSolution);
    }
    SA_Output* output = GetSolverOutput();
    const time_t start = time(nullptr);
    output->OutputInit();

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
    // Of several processes making the same run, one reports.
    SA_Progress progress(ProgressSettings(), WritesFiles, std::cout);
    WatchStart(&progress, cooler);
    // An interrupt leaves the loop at the step where it is seen (one during
    // the warming-up before the first chain).
    bool completed = !SA_CheckInterrupt();
    // A resumed run stands at the end of a chain, before its frozen test,
    // or (after an interrupt) after a step, before its equilibrium test.
    bool mid_chain = resumed && ResumedMidChain();
    bool frozen = completed && resumed && !mid_chain && cooler.Frozen() != 0;
    while (completed && !frozen) {  // one pass per temperature
        const bool chain_over = mid_chain && cooler.Equilibrium();
        if (!mid_chain) output->OutputFrozenNo();
        mid_chain = false;
        if (!chain_over && own_bookkeeping) {
            ChainBookkeeping chain(cooler, length);
            completed = RunChain(problem, chain, state, best, nullptr);
            chain.Store();
        } else if (!chain_over) {
            completed = RunChain(problem, cooler, state, best, step_events ? output : nullptr);
        }
        if (!completed) {
            KeepStateAtInterrupt();
            break;
        }
        output->OutputEquiYes();
        cooler.UpdateTemperature();
        CheckpointIfDue();
        WatchChainEnd(&progress, cooler);
        frozen = cooler.Frozen() != 0;
    }
    cooler.FlushPictureFiles();  // the points of the whole run are in the files
    // The run sequence finishes an interrupted run (hill climb, writing):
    // it writes no log line.
    if (!completed) return cooler.GetBestE();

    EndAnnealing(start);
    output->OutputFrozenYes();
    Postprocess();

    WriteLog(true);
    WriteSolution();
    return cooler.GetBestE();
}

int SA_SeqSolver::TestProblemImplementation()
{
    const float Length = SelfTestNeighbourhoodSize();
    InitStates();
    return SelfTestSteps(Length);
}
