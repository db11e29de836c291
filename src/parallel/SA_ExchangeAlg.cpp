// The exchange algorithm of the parallel solvers ("ExchangeAlg"): every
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
#include "ClusteredRunHooks.h"
#include "SA_ParSolver.h"
#include "SA_Interrupt.h"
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

}  // namespace

// One exchange run: the ladder, the rungs, the meetings' reports and counts.
struct SA_ParSolver::ExchangeRun {
    ExchangeRun(SA_BudgetScheduler& budget, MPI_Comm c)
        : cooler(budget), comm(c), size(MpiJob::Size(c)), rank(MpiJob::Rank(c))
    {
    }
    SA_BudgetScheduler& cooler;
    MPI_Comm comm;
    int size;
    int rank;
    // The temperature factor of each rung; rung[p] is the rung of process
    // p, the same list in every process; at[k] the process on rung k.
    std::vector<double> factor;
    std::vector<int> rung;
    std::vector<int> at;
    std::vector<Report> reports;
    // Proposals between two looks at the progress, the meetings per budget,
    // the job's seed, adoptions every so many meetings (0: never).
    unsigned long look = 0;
    unsigned long meetings = 0;
    unsigned long long seed = 0;
    unsigned long adopt_every = 0;
    std::unique_ptr<SA_Solution> adopted;
    unsigned long meeting = 0, tried = 0, swapped = 0;
    bool spent = false;
    // The measured time of a meeting (0: not measured).
    double meeting_time = 0.0;

    // What a run state keeps of the run besides the scheduler: it is taken
    // at the end of a meeting, where the loop begins again.
    void StateFields(SA_StateFields& f)
    {
        f.Field("rung", rung);
        f.Field("look", look);
        f.Field("meetings", meetings);
        f.Field("meeting", meeting);
        f.Field("tried", tried);
        f.Field("swapped", swapped);
    }
};

void SA_ParSolver::PlanExchange(ExchangeRun& x)
{
    x.factor.assign(static_cast<size_t>(x.size), 1.0);
    for (int k = 1; k < x.size; ++k)
        x.factor[static_cast<size_t>(k)] = std::pow(static_cast<double>(x.cooler.GetLadder()),
                                                    static_cast<double>(k) / (x.size - 1));
    x.at.resize(static_cast<size_t>(x.size));
    x.reports.resize(static_cast<size_t>(x.size));
    // A resumed run has its rungs, looks and meetings from its state.
    if (!Resuming()) {
        x.rung.resize(static_cast<size_t>(x.size));
        for (int p = 0; p < x.size; ++p) x.rung[static_cast<size_t>(p)] = p;
        // A neighbourhood's worth of proposals, at least a millisecond's
        // worth at the sampled rate; the same for all, so that proposal
        // budgets end at the same meeting.
        x.look = MpiJob::Mean(static_cast<unsigned long>(std::max(
                                  static_cast<double>(P->GetLocalN()), x.cooler.GetRate() / 1000.0)),
                              x.comm);
        x.meetings = MeetingsOfRun(x.cooler, x.comm, x.rank, x.meeting_time);
    }
    x.cooler.SetTemperatureFactor(
        x.factor[static_cast<size_t>(x.rung[static_cast<size_t>(x.rank)])]);
    x.seed = static_cast<unsigned long long>(rand_seed_in_use());
    // The job's best state is adopted by the worse half every so many
    // meetings.
    x.adopt_every = x.cooler.GetAdoptions() == 0
                        ? 0
                        : std::max(1ul, x.meetings / x.cooler.GetAdoptions());
    x.adopted.reset(P->CreateSolution());
}

void SA_ParSolver::AnnealUntilMeeting(ExchangeRun& x)
{
    SA_BudgetScheduler& cooler = x.cooler;
    const double due = static_cast<double>(x.meeting + 1) / static_cast<double>(x.meetings);
    while (!x.spent && cooler.GetProgress() < due) {
        // A proposal budget is met exactly at its meetings.
        unsigned long chunk = x.look;
        if (cooler.GetMaxIter() != 0) {
            const double until = std::ceil(due * static_cast<double>(cooler.GetMaxIter()));
            chunk = std::min(chunk, static_cast<unsigned long>(until) - cooler.GetProposals());
        }
        for (unsigned long k = 0; k < chunk; ++k) {
            IndependentStep(cooler);
            if (!cooler.Equilibrium()) continue;
            cooler.UpdateTemperature();
            ChainEnded();
            if (cooler.Frozen()) {
                x.spent = true;
                break;
            }
        }
        if (PollStop()) break;
    }
}

bool SA_ParSolver::Meet(ExchangeRun& x)
{
    const Report mine = {x.cooler.GetE(),
                         x.cooler.GetBestE(),
                         x.cooler.GetT(),
                         x.spent ? 1.0f : 0.0f,
                         SA_StopWanted() ? 1.0f : 0.0f,
                         x.rank == 0 && RunStateDue() ? 1.0f : 0.0f};
    MPI_Request request = MPI_REQUEST_NULL;
    MPI_Iallgather(&mine, kReportFloats, MPI_FLOAT, x.reports.data(), kReportFloats, MPI_FLOAT,
                   x.comm, &request);
    WaitIdle(request);
    ++x.meeting;
    bool end = false, stop = false;
    for (const Report& r : x.reports) {
        end = end || r.spent != 0.0f;
        stop = stop || r.stop != 0.0f;
    }
    // Every process has seen the notice: they agree on it together.
    if (stop) AgreeOnStop(x.comm);
    return !stop && !end;
}

void SA_ParSolver::AdoptJobBest(ExchangeRun& x)
{
    const bool minimise = OptType == Opt::MIN;
    std::vector<float> bests;
    for (const Report& r : x.reports) bests.push_back(r.best);
    const int source = adoption::Source(bests, minimise);
    if (x.rank == source) P->Copy(*BestSolution, *x.adopted);
    // Nothing is adopted from a problem that cannot broadcast its solutions.
    if (!P->BcastSolution(*x.adopted, source, x.comm, x.rank)) return;
    if (!adoption::Adopts(bests, x.rank, minimise)) return;
    P->Copy(*x.adopted, *State);
    x.cooler.SetCurrentE(P->GetCost(*State));
}

void SA_ParSolver::SwapRungs(ExchangeRun& x)
{
    // Neighbouring rungs, the even pairs at one meeting, the odd ones at the
    // next, swap with the probability min(1, exp(d)),
    // d = (1/T_cold - 1/T_warm) (E_cold - E_warm) (for minimisation).
    std::vector<int>& at = x.at;
    for (int p = 0; p < x.size; ++p) at[static_cast<size_t>(x.rung[static_cast<size_t>(p)])] = p;
    const double sign = OptType == Opt::MIN ? 1.0 : -1.0;
    for (int k = static_cast<int>(x.meeting % 2); k + 1 < x.size; k += 2) {
        const Report& cold = x.reports[static_cast<size_t>(at[static_cast<size_t>(k)])];
        const Report& warm = x.reports[static_cast<size_t>(at[static_cast<size_t>(k + 1)])];
        const double d = sign * (1.0 / cold.T - 1.0 / warm.T) *
                         (static_cast<double>(cold.E) - static_cast<double>(warm.E));
        ++x.tried;
        if (d >= 0.0 || SharedUniform(x.seed, x.meeting, k) < std::exp(d)) {
            std::swap(at[static_cast<size_t>(k)], at[static_cast<size_t>(k + 1)]);
            ++x.swapped;
        }
    }
    for (int k = 0; k < x.size; ++k) x.rung[static_cast<size_t>(at[static_cast<size_t>(k)])] = k;
    x.cooler.SetTemperatureFactor(x.factor[static_cast<size_t>(x.rung[static_cast<size_t>(x.rank)])]);
}

float SA_ParSolver::ExchangeAnn()
{
    SA_BudgetScheduler* budget = Cooler->ExchangeSchedule();
    if (budget == nullptr) {
        if (myrank <= 0)
            std::cout << "The algorithm ExchangeAlg needs the schedule SA_BudgetScheduler!\n";
        RunStatus = 1;
        return -1.0f;
    }
    const ClusteredRunHooks hooks = ClusteredRunHooks::FromEnvironment();
    MPI_Comm comm = MPI_COMM_NULL;
    MPI_Comm_dup(MPI_COMM_WORLD, &comm);
    ExchangeRun x(*budget, comm);
    // All processes warm up together; process 0 shows the display and
    // reports on its chain.
    RunBegin begin;
    begin.display = Display::JobRoot;
    begin.warm_up = comm;
    begin.reports = myrank == 0;
    const auto fields = [&x](SA_StateFields& f) { x.StateFields(f); };
    begin.resume = [&] { ResumeJobState(fields); };
    BeginRun(begin);
    PlanExchange(x);
    for (;;) {
        AnnealUntilMeeting(x);
        if (!Meet(x)) break;
        if (x.adopt_every != 0 && x.meeting % x.adopt_every == 0) AdoptJobBest(x);
        SwapRungs(x);
        if (x.reports[0].state != 0.0f) SaveJobState(fields);
    }
    MPI_Comm_free(&comm);

    RunEnd end;
    end.annealed = [&] {
        if (hooks.bench_report && x.rank == 0)
            std::cout << "n0: exchange meetings " << x.meeting << ", swaps " << x.swapped
                      << " of " << x.tried << ", a meeting " << x.meeting_time * 1e3 << " ms"
                      << std::endl;
    };
    return EndRun(end);
}
