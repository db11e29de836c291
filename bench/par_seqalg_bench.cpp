// Proposals per second of the clustering solver's independent chains
// ("SeqAlg") on tai100a, run under the MPI launcher with a processor-time
// limit, as users run it: every process anneals its own chain until the
// limit. Rank 0 prints the mean rate per process and the aggregate rate
// of the job; with one process it also runs the sequential solver's loop
// on the same instance and limit, for comparison. scripts/bench.sh runs
// this with 1, 2, 4 and 8 processes and derives the parallel efficiency.
#include <ctime>
#include <iostream>
#include <memory>
#include <mpi.h>
#include <sstream>
#include <string>
#include <vector>

#include "SA_ClusteringSolver.h"
#include "SA_ParScheduler.h"
#include "SA_QAPProblem.h"
#include "SA_SeqSolver.h"
#include "bench_support.h"

namespace {

const char* const kInstance = "tai100a";
const int kSeconds = 3;
const int kRepetitions = 2;

std::string Schedule(const char* solver_class)
{
    std::ostringstream c;
    c << "{ SA_Solver { datafilename " << bench::Qaplib(kInstance) << " }\n"
      << "  SA_Scheduler " << solver_class << " { SA_Scheduler { initialtemperature 1000 timelimit "
      << kSeconds << " } coolingratio 0.999 }\n"
      << "  algorithm SeqAlg }\n";
    return c.str();
}

// Reaches the iteration count of the solver's scheduler.
class ClusteringProbe : public SA_ClusteringSolver {
public:
    using SA_ClusteringSolver::SA_ClusteringSolver;
    unsigned long Iterations() { return SA_ParSolver::Cooler->GetTotalIter(); }
};

class SeqProbe : public SA_SeqSolver {
public:
    using SA_SeqSolver::SA_SeqSolver;
    unsigned long Iterations() { return Cooler->GetTotalIter(); }
};

}  // namespace

int main(int argc, char** argv)
{
    MPI_Init(&argc, &argv);
    int rank = 0;
    int size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    bench::WorkDir work;
    std::unique_ptr<SA_QAPProblem> problem(new SA_QAPProblem);

    ClusteringProbe* solver = nullptr;
    std::unique_ptr<SeqProbe> seq;
    {
        bench::Silence quiet;
        solver = new ClusteringProbe(&argc, &argv, *problem);
        std::istringstream cfg(Schedule("SA_EasyScheduler"));
        if (!solver->ReadConfig(cfg)) MPI_Abort(MPI_COMM_WORLD, 1);
        if (size == 1) {
            seq.reset(new SeqProbe(*problem));
            std::istringstream seqcfg(Schedule("SA_SeqEasyScheduler"));
            if (!seq->ReadConfig(seqcfg)) MPI_Abort(MPI_COMM_WORLD, 1);
        }
    }

    // Alternating runs, the best of each kind: the machine is shared.
    double rate = 0.0;
    double cpu_rate = 0.0;
    double seq_rate = 0.0;
    for (int rep = 0; rep < kRepetitions; ++rep) {
        if (seq) {
            const unsigned long before = seq->Iterations();
            const double t0 = bench::Now();
            {
                bench::Silence quiet;
                seq->RunAnnealing();
            }
            const double r = static_cast<double>(seq->Iterations() - before) / (bench::Now() - t0);
            if (r > seq_rate) seq_rate = r;
        }
        MPI_Barrier(MPI_COMM_WORLD);
        const unsigned long before = solver->Iterations();
        const double t0 = MPI_Wtime();
        const std::clock_t c0 = std::clock();
        {
            bench::Silence quiet;
            solver->RunAnnealing();
        }
        const double done = static_cast<double>(solver->Iterations() - before);
        const double r = done / (MPI_Wtime() - t0);
        if (r > rate) rate = r;
        const double cpu = static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
        if (cpu > 0.0 && done / cpu > cpu_rate) cpu_rate = done / cpu;
    }

    // Per second of the wall clock (what a user waits for), and per second
    // of processor time (what the loop costs, whatever else runs on the
    // machine).
    std::vector<double> rates(static_cast<size_t>(size));
    std::vector<double> cpu_rates(static_cast<size_t>(size));
    MPI_Gather(&rate, 1, MPI_DOUBLE, rates.data(), 1, MPI_DOUBLE, 0, MPI_COMM_WORLD);
    MPI_Gather(&cpu_rate, 1, MPI_DOUBLE, cpu_rates.data(), 1, MPI_DOUBLE, 0, MPI_COMM_WORLD);
    if (rank == 0) {
        double sum = 0.0;
        double cpu_sum = 0.0;
        for (double r : rates) sum += r;
        for (double r : cpu_rates) cpu_sum += r;
        const std::string what = std::to_string(size) + " proc";
        if (size == 1) bench::Row("par_seqalg", kInstance, "sequential solver loop", seq_rate, "proposals/s");
        bench::Row("par_seqalg", kInstance, what + ": per process (mean)", sum / size, "proposals/s");
        bench::Row("par_seqalg", kInstance, what + ": aggregate", sum, "proposals/s");
        bench::Row("par_seqalg", kInstance, what + ": per process per CPU second", cpu_sum / size,
                   "proposals/s");
        if (size == 1)
            bench::Row("par_seqalg", kInstance, "SeqAlg loop / sequential loop", rate / seq_rate, "x");
    }
    seq.reset();
    delete solver;  // ends MPI
    return 0;
}
