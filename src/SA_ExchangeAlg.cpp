// The exchange algorithm of the clustering solver ("ExchangeAlg"): every
// process runs a chain of its own under the budget schedule, on a ladder of
// temperatures: rung 0 follows the schedule's plan, rung k runs at the
// planned temperature times ladder^(k / (P - 1)). At meetings spread
// evenly over the budget the processes swap rungs by the replica-exchange
// rule, so that a state found warm can sink to the cold end and a cold
// chain stuck in a poor region can warm up. The job ends together at the
// first meeting after a budget is spent (or the job was interrupted).
//
// A meeting is one exchange of a small report among all processes; a
// process that arrives first waits without using processor time, so the
// budgets (processor time) are spent on annealing alone. Every process
// takes the same decisions from the same reports and the same random
// numbers, so no further message is needed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <vector>

#include "AdoptionRule.h"
#include "MpiJob.h"
#include "SA_BudgetScheduler.h"
#include "SA_ClusteringSolver.h"
#include "SA_Interrupt.h"
#include "SA_Progress.h"
#include "SA_StateFields.h"
#include "parrandom.h"

namespace {

// What each process reports at a meeting, as floats.
struct Report {
    float E;      // current energy
    float best;   // best energy
    float T;      // current temperature
    float spent;  // 1 when its budget is spent
    float stop;   // 1 when the job is to stop (interrupt)
    float state;  // from rank 0: every process keeps its run state now
};
constexpr int kReportFloats = 6;

// A random number in [0, 1) that every process draws alike: from the job's
// seed, the meeting and the rung pair.
double SharedUniform(unsigned long long seed, unsigned long meeting, int pair)
{
    std::uint64_t z = seed * 0x9E3779B97F4A7C15ULL + meeting * 0xD1B54A32D192ED03ULL +
                      static_cast<std::uint64_t>(pair) * 0x8CB92BA72F3D8DD7ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

// Waits for a request without spinning on the processor: the budget of a
// process is its processor time.
void WaitIdle(MPI_Request& request)
{
    for (;;) {
        int done = 0;
        MPI_Test(&request, &done, MPI_STATUS_IGNORE);
        if (done) return;
        const struct timespec pause = {0, 50000};
        nanosleep(&pause, nullptr);
    }
}

// The round trip of a small message between this process and the process
// `partner` (the lower one sends first): the shortest of a few, so that
// neither a late start nor a busy processor counts.
double RoundTrip(int rank, int partner, MPI_Comm comm)
{
    float token = 0.0f;
    double shortest = 1e30;
    for (int k = 0; k < 5; ++k) {
        const double t = MPI_Wtime();
        if (rank < partner) {
            MPI_Send(&token, 1, MPI_FLOAT, partner, 0, comm);
            MPI_Recv(&token, 1, MPI_FLOAT, partner, 0, comm, MPI_STATUS_IGNORE);
        } else {
            MPI_Recv(&token, 1, MPI_FLOAT, partner, 0, comm, MPI_STATUS_IGNORE);
            MPI_Send(&token, 1, MPI_FLOAT, partner, 0, comm);
        }
        shortest = std::min(shortest, MPI_Wtime() - t);
    }
    return shortest;
}

// The time of one meeting over the job's network, without the waiting for
// late processes: a report passes through about log2(P) steps, the step at
// distance d joining processes r and r xor d, each step half a round trip.
// The longest such path over the processes.
double MeetingTime(MPI_Comm comm)
{
    const int rank = MpiJob::Rank(comm), size = MpiJob::Size(comm);
    double path = 0.0;
    for (int d = 1; d < size; d *= 2) {
        const int partner = rank ^ d;
        if (partner < size) path += RoundTrip(rank, partner, comm) / 2.0;
    }
    double job = 0.0;
    MPI_Allreduce(&path, &job, 1, MPI_DOUBLE, MPI_MAX, comm);
    return job;
}

// The meetings of a run. A time budget (processor seconds) meets no more
// often than every kSpacing times the measured time of a meeting (twice
// that with adoptions, each of which sends a state as well), so that on a
// slow network the waiting takes at most about 1 / kSpacing of the run; a
// proposal budget keeps its meetings, and with them a seeded job's
// repeatability.
// `meeting` receives the measured time (0: not measured).
unsigned long MeetingsOfRun(const SA_BudgetScheduler& cooler, MPI_Comm comm, int rank,
                            double& meeting)
{
    const double kSpacing = 20.0;
    const unsigned long planned = cooler.GetMeetings();
    meeting = 0.0;
    if (cooler.GetMaxIter() != 0 || cooler.GetTimeLimit() <= 0 || MpiJob::Size(comm) < 2)
        return planned;
    meeting = MeetingTime(comm) * (cooler.GetAdoptions() > 0 ? 2.0 : 1.0);
    const double most = static_cast<double>(cooler.GetTimeLimit()) / (kSpacing * meeting);
    if (most >= static_cast<double>(planned)) return planned;
    const unsigned long meetings = std::max(1ul, static_cast<unsigned long>(most));
    if (rank == 0)
        std::cout << "ExchangeAlg: a meeting takes " << meeting * 1e3 << " ms: " << meetings
                  << " meetings instead of " << planned << std::endl;
    return meetings;
}

// At an adoption meeting: the process with the job's best state sends it,
// and the processes of adoption::Adopts continue from it at their own
// temperatures. Nothing is adopted from a problem that cannot broadcast
// its solutions.
void AdoptJobBest(const std::vector<Report>& reports, bool minimise, SA_Problem& problem,
                  SA_Solution& state, SA_Solution& best, SA_Solution& adopted,
                  SA_BudgetScheduler& cooler, MPI_Comm comm)
{
    const int rank = MpiJob::Rank(comm);
    std::vector<float> bests;
    for (const Report& r : reports) bests.push_back(r.best);
    const int source = adoption::Source(bests, minimise);
    if (rank == source) problem.Copy(best, adopted);
    if (!problem.BcastSolution(adopted, source, comm, rank)) return;
    if (!adoption::Adopts(bests, rank, minimise)) return;
    problem.Copy(adopted, state);
    cooler.SetCurrentE(problem.GetCost(state));
}

}  // namespace

float SA_ClusteringSolver::ExchangeAnn()
{
    SA_BudgetScheduler* budget = dynamic_cast<SA_BudgetScheduler*>(Cooler);
    if (budget == nullptr) {
        if (myrank <= 0)
            std::cout << "The algorithm ExchangeAlg needs the schedule SA_BudgetScheduler!\n";
        RunStatus = 1;
        return -1.0f;
    }
    SA_BudgetScheduler& cooler = *budget;
    SA_Problem& problem = *P;
    MPI_Comm comm = MPI_COMM_NULL;
    MPI_Comm_dup(MPI_COMM_WORLD, &comm);
    const int size = MpiJob::Size(comm);
    const int rank = MpiJob::Rank(comm);

    // The ladder; rung[p] is the rung of process p, the same list in every
    // process.
    std::vector<double> factor(static_cast<size_t>(size), 1.0);
    for (int k = 1; k < size; ++k)
        factor[static_cast<size_t>(k)] =
            std::pow(static_cast<double>(cooler.GetLadder()), static_cast<double>(k) / (size - 1));
    std::vector<int> rung(static_cast<size_t>(size));
    for (int p = 0; p < size; ++p) rung[static_cast<size_t>(p)] = p;
    unsigned long look = 0, meetings = 0, meeting = 0, tried = 0, swapped = 0;
    double meeting_time = 0.0;
    // What a run state keeps of the algorithm besides the scheduler: it is
    // taken at the end of a meeting, where the loop begins again.
    const auto own = [&](SA_StateFields& f) {
        f.Field("rung", rung);
        f.Field("look", look);
        f.Field("meetings", meetings);
        f.Field("meeting", meeting);
        f.Field("tried", tried);
        f.Field("swapped", swapped);
    };

    SA_BeginParallelRun();
    cooler.StartClock();
    if (Resuming()) {
        ResumeJobState(own);
        if (myrank == 0) ShowConfig();
    } else {
        InitStates();
        cooler.WarmingUp(problem, *State, *BestSolution, comm);
        if (myrank == 0) ShowConfig();
        problem.GetInitialSolution(*State);
        cooler.SetCurrentE(problem.GetCost(*State));
        // Proposals between two looks at the progress: a neighbourhood's
        // worth, at least a millisecond's worth at the sampled rate; the
        // same for all, so that proposal budgets end at the same meeting.
        look = MpiJob::Mean(static_cast<unsigned long>(std::max(
                                static_cast<double>(problem.GetLocalN()), cooler.GetRate() / 1000.0)),
                            comm);
        meetings = MeetingsOfRun(cooler, comm, rank, meeting_time);
    }
    const time_t start = time(nullptr);
    cooler.SetTemperatureFactor(factor[static_cast<size_t>(rung[static_cast<size_t>(rank)])]);
    const unsigned long long seed = static_cast<unsigned long long>(rand_seed_in_use());

    // Adoption of the job's best state by the worse half, every so many
    // meetings; 0: never.
    const unsigned long adopt_every =
        cooler.GetAdoptions() == 0 ? 0 : std::max(1ul, meetings / cooler.GetAdoptions());
    std::unique_ptr<SA_Solution> adopted(problem.CreateSolution());
    std::vector<Report> reports(static_cast<size_t>(size));
    std::vector<int> at(static_cast<size_t>(size));
    bool spent = false;
    // One line for the job: process 0 reports on its chain.
    SA_Progress progress(ProgressSettings(), myrank == 0, std::cout);
    WatchStart(&progress, cooler);
    for (;;) {
        // Annealing up to the next meeting's share of the budget.
        const double due = static_cast<double>(meeting + 1) / static_cast<double>(meetings);
        while (!spent && cooler.GetProgress() < due) {
            // A proposal budget is met exactly at its meetings.
            unsigned long chunk = look;
            if (cooler.GetMaxIter() != 0) {
                const double until = std::ceil(due * static_cast<double>(cooler.GetMaxIter()));
                chunk = std::min(chunk, static_cast<unsigned long>(until) - cooler.GetProposals());
            }
            for (unsigned long k = 0; k < chunk; ++k) {
                problem.GetNeighbor(*State, cooler.GetRelativeT());
                if (cooler.Accept(problem.GetCost(*State))) {
                    problem.UpdateSolution(*State);
                    if (cooler.BestFound()) problem.Copy(*State, *BestSolution);
                } else {
                    problem.ResetSolution(*State);
                }
                if (cooler.Equilibrium()) {
                    cooler.UpdateTemperature();
                    WatchChainEnd(&progress, cooler);
                    if (cooler.Frozen()) {
                        spent = true;
                        break;
                    }
                }
            }
            if (PollStop()) break;
        }

        // The meeting.
        const Report mine = {cooler.GetE(),
                             cooler.GetBestE(),
                             cooler.GetT(),
                             spent ? 1.0f : 0.0f,
                             SA_StopWanted() ? 1.0f : 0.0f,
                             rank == 0 && RunStateDue() ? 1.0f : 0.0f};
        MPI_Request request = MPI_REQUEST_NULL;
        MPI_Iallgather(&mine, kReportFloats, MPI_FLOAT, reports.data(), kReportFloats, MPI_FLOAT,
                       comm, &request);
        WaitIdle(request);
        ++meeting;
        bool end = false, stop = false;
        for (const Report& r : reports) {
            end = end || r.spent != 0.0f;
            stop = stop || r.stop != 0.0f;
        }
        if (stop) {
            // Every process has seen the notice: they agree on it together.
            AgreeOnStop(comm);
            break;
        }
        if (end) break;
        if (adopt_every != 0 && meeting % adopt_every == 0)
            AdoptJobBest(reports, OptType == Opt::MIN, problem, *State, *BestSolution, *adopted,
                         cooler, comm);

        // Neighbouring rungs, the even pairs at one meeting, the odd ones
        // at the next, swap with the probability min(1, exp(d)),
        // d = (1/T_cold - 1/T_warm) (E_cold - E_warm) (for minimisation).
        for (int p = 0; p < size; ++p) at[static_cast<size_t>(rung[static_cast<size_t>(p)])] = p;
        const double sign = OptType == Opt::MIN ? 1.0 : -1.0;
        for (int k = static_cast<int>(meeting % 2); k + 1 < size; k += 2) {
            const Report& cold = reports[static_cast<size_t>(at[static_cast<size_t>(k)])];
            const Report& warm = reports[static_cast<size_t>(at[static_cast<size_t>(k + 1)])];
            const double d = sign * (1.0 / cold.T - 1.0 / warm.T) *
                             (static_cast<double>(cold.E) - static_cast<double>(warm.E));
            ++tried;
            if (d >= 0.0 || SharedUniform(seed, meeting, k) < std::exp(d)) {
                std::swap(at[static_cast<size_t>(k)], at[static_cast<size_t>(k + 1)]);
                ++swapped;
            }
        }
        for (int k = 0; k < size; ++k) rung[static_cast<size_t>(at[static_cast<size_t>(k)])] = k;
        cooler.SetTemperatureFactor(factor[static_cast<size_t>(rung[static_cast<size_t>(rank)])]);
        if (reports[0].state != 0.0f) SaveJobState(own);
    }
    MPI_Comm_free(&comm);

    if (EndOfLoops()) {
        FinishInterruptedRun();
        return cooler.GetBestE();
    }
    EndAnnealing(start);
    if (std::getenv("QUENCHEL_BENCH_REPORT") != nullptr && rank == 0)
        std::cout << "n0: exchange meetings " << meeting << ", swaps " << swapped << " of " << tried
                  << ", a meeting " << meeting_time * 1e3 << " ms" << std::endl;
    Postprocess();
    WriteLog(true, MPI_COMM_WORLD, MPI_COMM_SELF);
    WriteSolutionParallel(MPI_COMM_WORLD);
    return cooler.GetBestE();
}
