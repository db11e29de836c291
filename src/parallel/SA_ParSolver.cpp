// The parallel solver base: independent chains, the run log of all
// processes, the single writer of the best solution.
#include "SA_ParSolver.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "AnnealStep.h"
#include "MpiJob.h"
#include "SA_Interrupt.h"
#include "SA_ParScheduler.h"
#include "constants.h"
#include "parrandom.h"
#include "rngs.h"
#include "util_salib.h"

namespace {

struct CostRank {
    float cost;
    int rank;
};

}  // namespace

int SA_ParSolver::MaxProcesses()
{
    // The generator's streams, and the levels 0 to MAXGROUPS - 1 of the
    // cluster hierarchy (2^(MAXGROUPS - 1) processes).
    const int streams = 256;
    const int levels = 1 << (MAXGROUPS - 1);
    int limit = streams < levels ? streams : levels;
    if (const char* lower = std::getenv("QUENCHEL_MAX_PROCESSES")) {
        const int v = std::atoi(lower);
        if (v >= 1 && v < limit) limit = v;
    }
    return limit;
}

void SA_ParSolver::JoinJob(const char* solver, char (&name)[MPI_MAX_PROCESSOR_NAME])
{
    // Two processes sharing a stream would draw the same numbers, and
    // the hierarchy has no room for more: such a job ends here, before
    // anything is annealed or written.
    const int size = MpiJob::Size(MPI_COMM_WORLD);
    const int limit = MaxProcesses();
    if (size > limit) {
        // Every process knows the size of the job: each one ends itself.
        std::ostringstream message;
        if (MpiJob::IsRoot(MPI_COMM_WORLD))
            message << solver << ": " << size << " processes started, but at most " << limit
                    << " are supported (one random stream each)!" << std::endl;
        MpiJob::FatalEverywhere(std::cout, message.str());
    }
    myrank = MpiJob::Rank(MPI_COMM_WORLD);
    // Each process seeded the generator from its own clock; the job uses
    // the seed of process 0 everywhere, so that the one seed it prints
    // repeats the whole job. "randomseed N", read later, seeds stream 0
    // with N and derives all others from it.
    int seed = static_cast<int>(rand_seed_in_use());
    MPI_Bcast(&seed, 1, MPI_INT, 0, MPI_COMM_WORLD);
    init_rand(seed);
    Select_Stream(myrank);

    int namelen = 0;
    MPI_Get_processor_name(name, &namelen);
    name[MPI_MAX_PROCESSOR_NAME - 1] = '\0';
    std::cout << "Process " << myrank << " is alive on " << name << std::endl;
}

int SA_ParSolver::AgreeOnReading(int ok, const char* reader)
{
    int all = 0;
    MPI_Allreduce(&ok, &all, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
    if (!all && ok)
        std::cout << "In " << reader << ": the configuration failed in another process!\n";
    return all;
}

void SA_ParSolver::CheckUnreceived(const std::vector<MPI_Comm>& comms)
{
    if (std::getenv("QUENCHEL_CHECK_MESSAGES") == nullptr || !MpiJob::Running()) return;
    const int rank = MpiJob::Rank(MPI_COMM_WORLD);
    std::vector<MPI_Comm> all(comms);
    all.push_back(MPI_COMM_WORLD);
    // Whatever was sent has been sent once everybody is here; a few rounds
    // give it time to arrive.
    MPI_Barrier(MPI_COMM_WORLD);
    for (int round = 0; round < 3; ++round) {
        for (MPI_Comm comm : all) {
            if (comm == MPI_COMM_NULL) continue;
            MPI_Status status;
            MpiJob::ProbeEach(comm, MPI_ANY_SOURCE, MPI_ANY_TAG, &status,
                              [&](const MPI_Status& found) {
                                  int bytes = 0;
                                  MPI_Get_count(&found, MPI_BYTE, &bytes);
                                  std::cout << "n" << rank << ": unreceived message from "
                                            << found.MPI_SOURCE << " tag " << found.MPI_TAG
                                            << std::endl;
                                  std::vector<char> sink(static_cast<size_t>(bytes > 0 ? bytes : 1));
                                  MPI_Recv(sink.data(), bytes, MPI_BYTE, found.MPI_SOURCE,
                                           found.MPI_TAG, comm, MPI_STATUS_IGNORE);
                                  return true;
                              });
        }
        MPI_Barrier(MPI_COMM_WORLD);
    }
}

bool SA_ParSolver::EndOfLoops()
{
    return SA_EndParallelRun();
}

void SA_ParSolver::FinishInterruptedRun()
{
    // Each process climbs from its own best solution (a second interrupt
    // gives that up); the best of them is written by its process alone. An
    // interrupted run writes no log line, as a sequential one.
    // The best so far is stored first: the climb may be cut short.
    WriteSolutionParallel(MPI_COMM_WORLD);
    if (nsignals < 2 && BestSolution != nullptr) Climb();
    WriteSolutionParallel(MPI_COMM_WORLD);
}

void SA_ParSolver::IndependentStep(SA_ParScheduler& cooler)
{
    AnnealStep(*P, cooler, *State, *BestSolution);
}

void SA_ParSolver::WarmUp(MPI_Comm comm)
{
    Cooler->WarmingUp(*P, *State, *BestSolution, comm);
}

bool SA_ParSolver::RunInterrupted(bool)
{
    return EndOfLoops();
}

void SA_ParSolver::ShareBest()
{
    BcastBestSolution(MPI_COMM_WORLD);
}

void SA_ParSolver::WriteRunFiles(const RunEnd& how)
{
    if (how.solution_first) WriteSolutionParallel(MPI_COMM_WORLD);
    WriteLog(how.writes_log, how.log_masters, how.log_slaves);
    if (!how.solution_first) WriteSolutionParallel(MPI_COMM_WORLD);
}

bool SA_ParSolver::PollStop()
{
    if ((++stop_polls & 1023UL) == 0) {
        CheckpointIfDue(true);
        StopAtTarget();
    }
    return SA_PollStop();
}

bool SA_ParSolver::AgreeOnStop(MPI_Comm comm)
{
    CheckpointIfDue();
    StopAtTarget();
    return SA_AgreeOnStop(comm);
}

void SA_ParSolver::StopAtTarget()
{
    if (TargetReached()) SA_RequestStop();
}

SA_ParSolver::SA_ParSolver(SA_Problem& prb) : SA_Solver(prb), BroadcastBest(0), Cooler(nullptr) {}

SA_ParSolver::~SA_ParSolver()
{
    delete Cooler;
    Cooler = nullptr;
    SA_Solver::Cooler = nullptr;
}

void SA_ParSolver::SetScheduler(SA_ParScheduler* nscheduler)
{
    if (nscheduler != Cooler) delete Cooler;
    Cooler = nscheduler;
    SA_Solver::Cooler = nscheduler;
    // The trace chain must not keep pointing into the old scheduler.
    GetSolverOutput();
}

void SA_ParSolver::ShowConfig()
{
    SA_Solver::ShowConfig();
    if (Cooler != nullptr) Cooler->ShowConfig(std::cout);
}

void SA_ParSolver::InitStates()
{
    const bool created = SetUpStates();
    if (created && myrank <= 0) {
        const char* marker = myrank == 0 ? " auf proc 0" : "";
        if (VerboseMode)
            std::cout << "Initial solution" << marker << "\n" << *State << "\n";
        else
            std::cout << "Initial solution" << marker << " of value " << P->GetCost(*State) << "\n";
    }
}

float SA_ParSolver::SeqSimAnn()
{
    // Every process shows its display: each has warmed up on its own and
    // shows its own start temperature. The chain starts over from the
    // standard start solution. Every process keeps a state of its own
    // chain; a resumed process goes on with its chain where its last
    // checkpoint left it, at its own temperature, with what is left of its
    // budget.
    KeepsRunState = true;
    RunBegin begin;
    begin.reports = myrank <= 0;
    BeginRun(begin);

    SA_ParScheduler& cooler = *Cooler;
    // Independent chains end at the next step after an interrupt anywhere
    // in the job; chains whose ends the schedule decides for the whole job
    // together stop together, at the end of a chain.
    const bool coupled = cooler.CouplesChainEnds();
    bool stopped = false;
    // A state taken at a poll point stands after a step whose equilibrium
    // test is still to come.
    bool mid_chain = Resuming() && ResumedMidChain();
    while (!stopped) {  // one pass per temperature
        bool ended = mid_chain && cooler.Equilibrium();
        mid_chain = false;
        while (!ended) {  // one step per proposal
            IndependentStep(cooler);
            stopped = !coupled && PollStop();
            ended = stopped || cooler.Equilibrium();
        }
        if (stopped) break;
        if (VerboseMode) {
            cooler.OutputSubchainStatistics(std::cout);
            std::cout << "\n";
        }
        cooler.UpdateTemperature();
        ChainEnded();
        const int frozen = cooler.Frozen();
        if (coupled && AgreeOnStop(MPI_COMM_WORLD)) break;
        if (frozen) break;
    }

    // An interrupt that stopped the chains after a step: they can go on
    // from it (a coupled job stops at a chain end, with its state).
    RunEnd end;
    end.keep_state = stopped;
    return EndRun(end);
}

void SA_ParSolver::WriteLog(bool write, MPI_Comm comm_masters, MPI_Comm comm_slaves)
{
    if (!write) {
        CreateLog(std::cout, comm_slaves);
        return;
    }
    std::ostringstream text;
    CreateLog(text, comm_slaves);
    std::string line = WithRunFields(text.str());
    LogLine = line.substr(0, line.find('\n'));
    // A line travels between processes in a message of LOGLEN bytes. A
    // longer one is cut, but keeps its line end, so that the log file
    // still holds one line per process.
    if (line.size() > static_cast<size_t>(LOGLEN - 1)) {
        std::cout << "In SA_ParSolver::WriteLog: log line of " << line.size()
                  << " characters cut to " << (LOGLEN - 1) << "!\n";
        line.resize(LOGLEN - 2);
        line += '\n';
    }
    std::vector<char> buffer(LOGLEN, '\0');
    std::memcpy(buffer.data(), line.data(), line.size());

    std::cout << "\nn" << myrank << ": " << line;

    if (!MpiJob::Running()) {
        MpiJob::AppendLog(OutputFileName, line);
        NoteLogFailure();
        return;
    }

    const int size = MpiJob::Size(comm_masters);
    if (!MpiJob::IsRoot(comm_masters)) {
        MPI_Send(buffer.data(), LOGLEN, MPI_BYTE, 0, 0, comm_masters);
    } else {
        // All lines are first collected, so that they reach the file in
        // one write, in rank order.
        std::string all = line;
        std::vector<char> received(LOGLEN);
        for (int r = 1; r < size; ++r) {
            MPI_Recv(received.data(), LOGLEN, MPI_BYTE, r, 0, comm_masters, MPI_STATUS_IGNORE);
            received[LOGLEN - 1] = '\0';  // whatever the sender put there
            all += received.data();
        }
        MpiJob::AppendLog(OutputFileName, all);
        NoteLogFailure();
    }
    std::cout.flush();
    MPI_Barrier(comm_masters);
}

void SA_ParSolver::WriteSolutionParallel(MPI_Comm comm)
{
    if (myrank == -1) {
        WriteSolution();
        return;
    }
    CostRank mine = {P->GetCost(*BestSolution), MpiJob::Rank(comm)};
    CostRank best = mine;
    MPI_Allreduce(&mine, &best, 1, MPI_FLOAT_INT, MpiJob::BestLocOp(), comm);
    if (best.rank == mine.rank) WriteSolution();
}

void SA_ParSolver::BcastBestSolution(MPI_Comm comm)
{
    if (!BroadcastBest) return;
    CostRank mine = {P->GetCost(*BestSolution), myrank};
    CostRank best = mine;
    MPI_Barrier(MPI_COMM_WORLD);
    MPI_Allreduce(&mine, &best, 1, MPI_FLOAT_INT, MpiJob::BestLocOp(), comm);
    std::cout << myrank << ": my BestE " << Cooler->GetBestE() << " my BestSolution " << mine.cost
              << " real BestE " << best.cost << " on process " << best.rank << "\n";
    P->BcastSolution(*BestSolution, best.rank, comm, myrank);
    std::cout << myrank << ": my BestE " << Cooler->GetBestE() << " my BestSolution "
              << P->GetCost(*BestSolution) << " real BestE " << best.cost << " on process "
              << best.rank << "\n";
}

void SA_ParSolver::OutputStatistics(std::ostream& output, MPI_Comm comm)
{
    const std::string best = ReducedBestCostText(comm);
    if (!MpiJob::IsRoot(comm)) {
        Cooler->CreateLog(std::cout, comm);
        return;
    }
    output << "Solv=Seq" << " NPROC=1" << " F=" << filename(DataFileName) << " Z=" << FileReadTime
           << "/" << InitialSolutionTime << "/" << SATime << "/" << PostprocTime << " StartSol="
           << StartSolutionTag() << " ";
    Cooler->CreateLog(output, comm);
    output << " PostE=" << best << "\n";
}

int SA_ParSolver::TestProblemImplementation()
{
    const float Length = SelfTestNeighbourhoodSize();
    InitStates();
    return SelfTestSteps(Length);
}
