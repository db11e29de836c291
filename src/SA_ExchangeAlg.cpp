// The exchange algorithm of the clustering solver ("ExchangeAlg"): every
// process runs its own chain under the budget schedule, on a ladder of
// temperature factors (the coldest chain follows the plan, the others run
// hotter). Every so many proposals all processes meet: neighbouring rungs
// swap their temperatures by the replica-exchange rule, and the job ends
// together once a budget is spent or the job is interrupted.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "SA_BudgetScheduler.h"
#include "SA_ClusteringSolver.h"
#include "SA_Interrupt.h"
#include "parrandom.h"

namespace {

double EnvOr(const char* name, double dflt)
{
    const char* v = std::getenv(name);
    return v ? std::atof(v) : dflt;
}

// What each process reports at a meeting.
struct Report {
    float E;      // current energy
    float T;      // current temperature
    float BestE;  // best energy so far
    float spent;  // 1 when its budget is spent
};


// Offers of best states between the processes, without waiting: an offer
// is a message of the offered cost (a float) and the state's text form,
// sent with a synchronous-mode send to every other process whose last
// offer it has received; every process looks for offers now and then.
class BestSharing {
public:
    BestSharing(SA_Problem& problem, MPI_Comm world) : P(problem)
    {
        MPI_Comm_dup(world, &comm);
        MPI_Comm_size(comm, &size);
        MPI_Comm_rank(comm, &rank);
        requests.assign(static_cast<size_t>(size), MPI_REQUEST_NULL);
        buffers.resize(static_cast<size_t>(size));
    }
    ~BestSharing() { MPI_Comm_free(&comm); }

    void Offer(SA_Solution& sol)
    {
        std::ostringstream out;
        P.OutputSolution(out, sol);
        const std::string text = out.str();
        const float cost = P.GetCost(sol);
        for (int q = 0; q < size; ++q) {
            if (q == rank) continue;
            MPI_Request& req = requests[static_cast<size_t>(q)];
            if (req != MPI_REQUEST_NULL) {
                int done = 0;
                MPI_Test(&req, &done, MPI_STATUS_IGNORE);
                if (!done) continue;  // the last offer is still on its way
            }
            std::string& buf = buffers[static_cast<size_t>(q)];
            buf.assign(reinterpret_cast<const char*>(&cost), sizeof cost);
            buf += text;
            MPI_Issend(&buf[0], static_cast<int>(buf.size()), MPI_BYTE, q, kTag, comm, &req);
        }
        ++offers;
    }

    // Receives every offer that has arrived; true when one of them is
    // better than `than` (its cost and text in best_cost, best_text).
    bool Receive(SA_Scheduler& cooler, float than, float& best_cost, std::string& best_text)
    {
        bool found = false;
        for (;;) {
            int flag = 0;
            MPI_Status status;
            MPI_Iprobe(MPI_ANY_SOURCE, kTag, comm, &flag, &status);
            if (!flag) break;
            int bytes = 0;
            MPI_Get_count(&status, MPI_BYTE, &bytes);
            incoming.resize(static_cast<size_t>(bytes > 0 ? bytes : 1));
            MPI_Recv(&incoming[0], bytes, MPI_BYTE, status.MPI_SOURCE, kTag, comm, MPI_STATUS_IGNORE);
            if (bytes < static_cast<int>(sizeof(float))) continue;
            float cost = 0.0f;
            std::memcpy(&cost, incoming.data(), sizeof cost);
            if (cooler.Better(cost, found ? best_cost : than)) {
                best_cost = cost;
                best_text.assign(incoming, sizeof cost, std::string::npos);
                found = true;
            }
        }
        return found;
    }

    // Every process together: waits until all its offers are received,
    // meanwhile receiving (and dropping) what still arrives; returns when
    // no process sends any more, nothing left in flight.
    void Drain()
    {
        MPI_Request barrier = MPI_REQUEST_NULL;
        bool entered = false;
        for (;;) {
            DropIncoming();
            if (!entered) {
                int all = 0;
                MPI_Testall(size, requests.data(), &all, MPI_STATUSES_IGNORE);
                if (all) {
                    MPI_Ibarrier(comm, &barrier);
                    entered = true;
                }
            } else {
                int done = 0;
                MPI_Test(&barrier, &done, MPI_STATUS_IGNORE);
                if (done) break;
            }
        }
    }

    unsigned long offers = 0;

private:
    void DropIncoming()
    {
        for (;;) {
            int flag = 0;
            MPI_Status status;
            MPI_Iprobe(MPI_ANY_SOURCE, kTag, comm, &flag, &status);
            if (!flag) return;
            int bytes = 0;
            MPI_Get_count(&status, MPI_BYTE, &bytes);
            incoming.resize(static_cast<size_t>(bytes > 0 ? bytes : 1));
            MPI_Recv(&incoming[0], bytes, MPI_BYTE, status.MPI_SOURCE, kTag, comm, MPI_STATUS_IGNORE);
        }
    }

    static const int kTag = 7;
    SA_Problem& P;
    MPI_Comm comm;
    int size = 1, rank = 0;
    std::vector<MPI_Request> requests;
    std::vector<std::string> buffers;
    std::string incoming;
};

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
    if (EnvOr("QPAR_MODE", 1) == 1) return ShareAnn(cooler);
    SA_Problem& problem = *P;
    int size = 1, rank = 0;
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);

    InitStates();
    if (StateBuffer == nullptr) StateBuffer = problem.CreateSolution();
    SA_BeginParallelRun();
    cooler.StartClock();
    cooler.WarmingUp(problem, *State, *BestSolution, MPI_COMM_WORLD);
    if (myrank == 0) ShowConfig();
    problem.GetInitialSolution(*State);
    cooler.SetCurrentE(problem.GetCost(*State));
    const time_t start = time(nullptr);

    // The ladder: rung k has the factor spread^(k / (size - 1)); process
    // `at[k]` holds it, and rung[p] is the rung of process p.
    const double spread = EnvOr("QPAR_SPREAD", 2.0);
    const int adopt_every = static_cast<int>(EnvOr("QPAR_ADOPT", 0));
    std::vector<double> factor(static_cast<size_t>(size), 1.0);
    for (int k = 0; k < size; ++k)
        factor[static_cast<size_t>(k)] = size > 1 ? std::pow(spread, static_cast<double>(k) / (size - 1)) : 1.0;
    std::vector<int> rung(static_cast<size_t>(size));
    for (int p = 0; p < size; ++p) rung[static_cast<size_t>(p)] = p;
    cooler.SetTemperatureFactor(factor[static_cast<size_t>(rung[static_cast<size_t>(rank)])]);

    // Proposals between two meetings: a neighbourhood's worth, but not
    // less than a couple of milliseconds of work, the same for all.
    const double round_ms = EnvOr("QPAR_ROUND_MS", 2.0);
    double want = std::max(static_cast<double>(problem.GetLocalN()),
                           cooler.GetRate() * round_ms / 1000.0);
    double agreed = want;
    MPI_Allreduce(&want, &agreed, 1, MPI_DOUBLE, MPI_MAX, MPI_COMM_WORLD);
    const unsigned long interval = static_cast<unsigned long>(std::max(1.0, agreed));

    std::vector<Report> reports(static_cast<size_t>(size));
    std::vector<int> order(static_cast<size_t>(size + 2));
    unsigned long rounds = 0, swaps = 0, tried = 0;
    int parity = 0;
    bool spent = false;
    for (;;) {
        for (unsigned long k = 0; k < interval && !spent; ++k) {
            problem.GetNeighbor(*State, cooler.GetRelativeT());
            if (cooler.Accept(problem.GetCost(*State))) {
                problem.UpdateSolution(*State);
                if (cooler.BestFound()) problem.Copy(*State, *BestSolution);
            } else {
                problem.ResetSolution(*State);
            }
            if (cooler.Equilibrium()) {
                cooler.UpdateTemperature();
                if (cooler.Frozen()) spent = true;
            }
        }
        ++rounds;
        Report mine = {cooler.GetE(), cooler.GetT(), cooler.GetBestE(), spent ? 1.0f : 0.0f};
        MPI_Gather(&mine, 4, MPI_FLOAT, reports.data(), 4, MPI_FLOAT, 0, MPI_COMM_WORLD);
        // order: [0] stop, [1] adoption root (-1: none), then the rungs.
        if (rank == 0) {
            int stop = 0;
            for (const Report& r : reports) stop |= r.spent != 0.0f;
            order[0] = stop;
            order[1] = -1;
            std::vector<int> at(static_cast<size_t>(size));
            for (int p = 0; p < size; ++p) at[static_cast<size_t>(rung[static_cast<size_t>(p)])] = p;
            for (int k = parity; k + 1 < size; k += 2) {
                const Report& a = reports[static_cast<size_t>(at[static_cast<size_t>(k)])];
                const Report& b = reports[static_cast<size_t>(at[static_cast<size_t>(k + 1)])];
                const double sign = OptType == Opt::MIN ? 1.0 : -1.0;
                const double d = (1.0 / a.T - 1.0 / b.T) * (a.E - b.E) * sign;
                ++tried;
                if (d >= 0.0 || rand_double() < std::exp(d)) {
                    std::swap(at[static_cast<size_t>(k)], at[static_cast<size_t>(k + 1)]);
                    ++swaps;
                }
            }
            parity ^= 1;
            for (int k = 0; k < size; ++k) rung[static_cast<size_t>(at[static_cast<size_t>(k)])] = k;
            if (adopt_every > 0 && rounds % static_cast<unsigned long>(adopt_every) == 0) {
                int best = 0;
                for (int p = 1; p < size; ++p)
                    if (cooler.Better(reports[static_cast<size_t>(p)].BestE, reports[static_cast<size_t>(best)].BestE)) best = p;
                order[1] = best;
            }
            for (int p = 0; p < size; ++p) order[static_cast<size_t>(p + 2)] = rung[static_cast<size_t>(p)];
        }
        MPI_Bcast(order.data(), size + 2, MPI_INT, 0, MPI_COMM_WORLD);
        for (int p = 0; p < size; ++p) rung[static_cast<size_t>(p)] = order[static_cast<size_t>(p + 2)];
        cooler.SetTemperatureFactor(factor[static_cast<size_t>(rung[static_cast<size_t>(rank)])]);
        if (order[1] >= 0) {
            // The coldest chain continues from the best state of the job.
            const int root = order[1];
            problem.Copy(*BestSolution, *StateBuffer);
            if (!BcastSolution(*StateBuffer, root, MPI_COMM_WORLD, rank)) {
                std::cout << "n" << myrank << ": the best state did not reach this process" << std::endl;
                MPI_Abort(MPI_COMM_WORLD, 1);
            }
            if (rung[static_cast<size_t>(rank)] == 0 && rank != root) {
                problem.Copy(*StateBuffer, *State);
                cooler.SetCurrentE(problem.GetCost(*State));
            }
        }
        if (SA_AgreeOnStop(MPI_COMM_WORLD)) break;
        if (order[0]) break;
    }

    if (EndOfLoops()) FinishInterruptedRun();
    if (cooler.TimeExceeded()) std::cout << "TIME LIMIT EXPIRED!!! \n Annealing process stoppt! \n";
    if (std::getenv("QUENCHEL_BENCH_REPORT") != nullptr && rank == 0)
        std::cout << "n0: exchange rounds " << rounds << " interval " << interval << " swaps " << swaps
                  << " of " << tried << std::endl;
    SATime = time(nullptr) - start;
    const time_t post = time(nullptr);
    problem.Postprocessing(*BestSolution);
    PostprocTime = time(nullptr) - post;
    WriteLog(true, MPI_COMM_WORLD, MPI_COMM_SELF);
    WriteSolutionParallel(MPI_COMM_WORLD);
    return cooler.GetBestE();
}

float SA_ClusteringSolver::ShareAnn(SA_BudgetScheduler& cooler)
{
    SA_Problem& problem = *P;
    int rank = 0;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    InitStates();
    if (StateBuffer == nullptr) StateBuffer = problem.CreateSolution();
    SA_BeginParallelRun();
    cooler.StartClock();
    cooler.WarmingUp(problem, *State, *BestSolution, MPI_COMM_WORLD);
    if (myrank == 0) ShowConfig();
    problem.GetInitialSolution(*State);
    cooler.SetCurrentE(problem.GetCost(*State));
    const time_t start = time(nullptr);
    BestSharing sharing(problem, MPI_COMM_WORLD);

    // Offers look for arrivals every neighbourhood's worth of proposals
    // (at least a millisecond's worth); an improved best is offered at most
    // once per share of the budget.
    const double shares = EnvOr("QPAR_SHARES", 200.0);
    const unsigned long look = static_cast<unsigned long>(
        std::max(static_cast<double>(problem.GetLocalN()), cooler.GetRate() / 1000.0));
    double next_offer = 1.0 / shares;
    float offered = cooler.GetBestE();
    float known = offered;  // best cost this process has seen offered
    std::string text;
    unsigned long adoptions = 0;
    bool stopped = false;
    while (!stopped) {
        for (unsigned long k = 0; k < look; ++k) {
            problem.GetNeighbor(*State, cooler.GetRelativeT());
            if (cooler.Accept(problem.GetCost(*State))) {
                problem.UpdateSolution(*State);
                if (cooler.BestFound()) problem.Copy(*State, *BestSolution);
            } else {
                problem.ResetSolution(*State);
            }
            if (cooler.Equilibrium()) {
                cooler.UpdateTemperature();
                if (cooler.Frozen()) {
                    stopped = true;
                    break;
                }
            }
        }
        if (SA_PollStop()) stopped = true;
        if (stopped) break;
        float cost = 0.0f;
        if (sharing.Receive(cooler, cooler.GetBestE(), cost, text)) {
            std::istringstream in(text);
            if (problem.InputSolution(in, *StateBuffer)) {
                problem.Copy(*StateBuffer, *State);
                cooler.SetNewE(problem.GetCost(*State));
                if (cooler.BestFound()) problem.Copy(*State, *BestSolution);
                ++adoptions;
            }
            if (cooler.Better(cost, known)) known = cost;
        }
        if (cooler.GetProgress() >= next_offer) {
            next_offer = cooler.GetProgress() + 1.0 / shares;
            if (cooler.Better(cooler.GetBestE(), offered) && cooler.Better(cooler.GetBestE(), known)) {
                sharing.Offer(*BestSolution);
                offered = known = cooler.GetBestE();
            }
        }
    }
    sharing.Drain();

    if (EndOfLoops()) FinishInterruptedRun();
    if (cooler.TimeExceeded()) std::cout << "TIME LIMIT EXPIRED!!! \n Annealing process stoppt! \n";
    if (std::getenv("QUENCHEL_BENCH_REPORT") != nullptr)
        std::cout << "n" << myrank << ": exchange offers " << sharing.offers << " adoptions " << adoptions
                  << " look " << look << std::endl;
    SATime = time(nullptr) - start;
    const time_t post = time(nullptr);
    problem.Postprocessing(*BestSolution);
    PostprocTime = time(nullptr) - post;
    WriteLog(true, MPI_COMM_WORLD, MPI_COMM_SELF);
    WriteSolutionParallel(MPI_COMM_WORLD);
    return cooler.GetBestE();
}
