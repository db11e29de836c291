// The parallel scheduler base: the log reduction and the averaged
// warming-up. Every collective here is called by every process of its
// communicator at the same point of the run.
#include "SA_ParScheduler.h"

#include <cmath>
#include <iostream>

#include "MpiJob.h"
#include "constants.h"

SA_ParScheduler::SA_ParScheduler()
    : SA_Scheduler(), saparoutput("SA_ParScheduler", "SA_Output.rsc"), in{}, out{}
{
    saparoutput.EnableLevelNumbers(0);
    saparoutput.EnableIdentifier(1);
    saparoutput.SetOutputLevel(10);
    // The variables are bound to addresses inside out, which CreateLog fills only at the root of
    // its reduction; elsewhere it leaves them as they are, zero from the constructor.
    saparoutput.AddVariable(1, SA_DOUBLE, &out.tot_iter);
    saparoutput.AddVariable(2, SA_DOUBLE, &out.tot_acc);
    saparoutput.AddVariable(3, SA_DOUBLE, &out.StartE);
    saparoutput.AddVariable(4, SA_DOUBLE, &out.E);
    // The qualified call fetches the base class's output; the override below would return
    // saparoutput itself and chain it to itself.
    saparoutput.SetPreviousOutput(SA_Scheduler::GetSchedulerOutput());
}

SA_ParScheduler::~SA_ParScheduler() = default;

SA_Output* SA_ParScheduler::GetSchedulerOutput()
{
    return &saparoutput;
}

// With a negative myrank the base class writes the log and no MPI call is made. Otherwise all
// processes of comm must enter, since both reductions are collective, though only the root writes.
void SA_ParScheduler::CreateLog(std::ostream& output, MPI_Comm comm)
{
    if (myrank < 0) {
        SA_Scheduler::CreateLog(output);
        return;
    }
    float best = 0.0f;
    MPI_Reduce(&BestE, &best, 1, MPI_FLOAT, OptType == Opt::MIN ? MPI_MIN : MPI_MAX, 0, comm);

    in.tot_iter = static_cast<double>(total_iter);
    in.tot_acc = static_cast<double>(total_accepts);
    in.StartE = StartE;
    in.E = E;
    // Reduces the struct as a plain array, so in and out must each hold exactly these four
    // doubles, without gaps.
    MPI_Reduce(&in, &out, 4, MPI_DOUBLE, MPI_SUM, 0, comm);

    const int npr = MpiJob::Size(comm);
    if (!MpiJob::IsRoot(comm)) return;
    // The counts stay sums over all processes, while the two energies become means: E of 10, 12,
    // 14 and 16 in four processes gives 52 / 4 = 13. T, N_dT and N_upd are the root's own values.
    out.StartE /= npr;
    out.E /= npr;
    output << " OT=" << (OptType == Opt::MIN ? "MIN" : "MAX") << " T(0)=" << StartT << " T=" << T
           << " I=" << static_cast<unsigned long long>(out.tot_iter) << " N_dT=" << n_dT
           << " N_acc=" << static_cast<unsigned long long>(out.tot_acc)
           << " N_upd=" << total_updates << " E(0)=" << static_cast<float>(out.StartE)
           << " E=" << static_cast<float>(out.E) << " BestE=" << best;
}

void SA_ParScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm)
{
    SA_Scheduler::WarmingUp(P, s, b);
}

double SA_ParScheduler::AartsWarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, long length,
                                       MPI_Comm comm)
{
    // Exactly -1 means no ratio was set; any other value is kept.
    if (InitAccRatio == -1.0f) InitAccRatio = 0.9f;
    int nproc = 1;
    if (myrank >= 0) MPI_Comm_size(comm, &nproc);
    const float T0 = static_cast<float>(SA_Scheduler::AartsWarmingUp(P, s, b, length));
    if (nproc <= 1) return T0;

    std::cerr << "DBG: own value " << T0 << std::endl;
    // The sum and the count of usable estimates travel together, so that
    // one process's unusable estimate (not finite, not positive) cannot
    // poison the start temperature of all.
    const bool usable = std::isfinite(T0) && T0 > 0.0f;
    // Estimates of 4, 6 and NaN add up to {10, 2}, so every process returns 5.
    double mine[2] = {usable ? static_cast<double>(T0) : 0.0, usable ? 1.0 : 0.0};
    double sums[2] = {0.0, 0.0};
    MPI_Allreduce(mine, sums, 2, MPI_DOUBLE, MPI_SUM, comm);
    // Every process sees the same sums and takes the same branch, but here each returns its own
    // T0, so the results may differ.
    if (sums[1] < 1.0) {
        std::cout << "In SA_ParScheduler::AartsWarmingUp: no process found a usable start "
                     "temperature; keeping the own value " << T0 << "!\n";
        return T0;
    }
    const float mean = static_cast<float>(sums[0] / sums[1]);
    std::cerr << "DBG: reduced value " << mean << std::endl;
    return mean;
}
