// Budget schedule of the clustering solver.
#include "SA_BudgetScheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "ConfigTokens.h"

namespace {

const char* const kReader = "SA_BudgetScheduler::ReadConfig";

double ProcessorSeconds()
{
    return static_cast<double>(SA_Scheduler::ProcessorTime()) / static_cast<double>(CLOCKS_PER_SEC);
}

bool PositiveFinite(double v)
{
    return std::isfinite(v) && v > 0.0;
}

bool MPIRunning()
{
    int initialized = 0;
    MPI_Initialized(&initialized);
    if (!initialized) return false;
    int finalized = 0;
    MPI_Finalized(&finalized);
    return !finalized;
}

[[noreturn]] void AbortRun()
{
    std::cout.flush();
    if (MPIRunning()) MPI_Abort(MPI_COMM_WORLD, 1);
    std::exit(1);
}

}  // namespace

// PROTOTYPE rule (to be replaced by the shared budget part).
struct SA_BudgetScheduler::Plan {
    unsigned long MaxIter = 0;
    unsigned long Samples = 0;
    float ConfStartT = -1.0f;
    float ConfEndT = -1.0f;
    float EndAcceptance = 0.02f;
    float subchainfactor = 1.0f;

    float EndT = -1.0f;
    double Td = 0.0;
    double Beta = 0.0;
    double factor = 1.0;
    unsigned long n_prop = 0;
    unsigned long next_event = 1;
    double Rate = 1e6;
    double last_time = 0.0;
    unsigned long last_prop = 0;
    int spent = 0;
    double end_of_time = 0.0;
    bool timed = false;
    double start_time = 0.0;

    static float TemperatureOfAcceptance(const std::vector<float>& diffs, float p, float lo, float hi)
    {
        auto mean = [&diffs](double t) {
            double sum = 0.0;
            for (float d : diffs) sum += std::exp(-static_cast<double>(d) / t);
            return sum / static_cast<double>(diffs.size());
        };
        if (diffs.empty() || !(lo > 0.0f) || !(hi >= lo)) return lo;
        double a = lo, b = hi;
        if (mean(a) >= p) return lo;
        if (mean(b) <= p) return hi;
        for (int i = 0; i < 60; ++i) {
            const double m = std::sqrt(a * b);
            if (mean(m) < p) a = m; else b = m;
        }
        return std::min(hi, std::max(lo, static_cast<float>(std::sqrt(a * b))));
    }

    void Fit(double proposals)
    {
        if (!(proposals >= 1.0) || !(Td > EndT)) {
            Td = EndT;
            Beta = 0.0;
            return;
        }
        Beta = (1.0 / static_cast<double>(EndT) - 1.0 / Td) / proposals;
    }

    void Measure()
    {
        const double now = ProcessorSeconds();
        if (n_prop > last_prop && now > last_time)
            Rate = static_cast<double>(n_prop - last_prop) / (now - last_time);
        last_time = now;
        last_prop = n_prop;
        const double remaining = std::max(0.0, end_of_time - now);
        double left = Rate * remaining;
        if (MaxIter != 0) left = std::min(left, static_cast<double>(MaxIter - n_prop));
        Fit(left);
        const double interval = remaining < 0.15 ? 0.001 : 0.1;
        const double step = std::max(1.0, std::floor(Rate * std::min(interval, remaining)));
        next_event = n_prop + static_cast<unsigned long>(std::min(step, 1e15));
        if (MaxIter != 0) next_event = std::min(next_event, MaxIter);
        next_event = std::max(next_event, n_prop + 1);
    }

    void Start(float start_t, float end_t, double rate, long timelimit)
    {
        Td = start_t;
        EndT = end_t;
        n_prop = 0;
        spent = 0;
        Rate = PositiveFinite(rate) ? rate : 1e6;
        last_prop = 0;
        last_time = ProcessorSeconds();
        timed = timelimit >= 0;
        end_of_time = last_time + static_cast<double>(timelimit);
        start_time = last_time;
        if (timed) {
            Measure();
        } else {
            Fit(static_cast<double>(MaxIter));
            next_event = MaxIter;
        }
    }

    // After every proposal; the temperature to use.
    void Step()
    {
        ++n_prop;
        Td = Td / (1.0 + Beta * Td);
        if (Td < EndT) Td = EndT;
        if (n_prop >= next_event) {
            if (MaxIter != 0 && n_prop >= MaxIter) {
                spent = 1;
                return;
            }
            if (timed) {
                if (ProcessorSeconds() >= end_of_time) {
                    spent = 1;
                    return;
                }
                Measure();
            }
        }
    }

    double Progress() const
    {
        double p = 0.0;
        if (timed) {
            const double span = end_of_time - start_time;
            p = span > 0.0 ? (ProcessorSeconds() - start_time) / span : 1.0;
        }
        if (MaxIter != 0) p = std::max(p, static_cast<double>(n_prop) / static_cast<double>(MaxIter));
        return std::min(1.0, std::max(0.0, p));
    }
};

SA_BudgetScheduler::SA_BudgetScheduler()
    : SA_ClusteringScheduler(),
      sabudgetoutput("SA_BudgetScheduler", "SA_Output.rsc"),
      ChainLength0(1),
      ChainLength(1),
      plan(new Plan())
{
    sabudgetoutput.EnableLevelNumbers(0);
    sabudgetoutput.EnableIdentifier(1);
    sabudgetoutput.SetOutputLevel(10);
    sabudgetoutput.AddVariable(1, SA_LONG, &ChainLength0);
    sabudgetoutput.AddVariable(2, SA_LONG, &ChainLength);
    sabudgetoutput.SetPreviousOutput(SA_ClusteringScheduler::GetSchedulerOutput());
}

SA_BudgetScheduler::~SA_BudgetScheduler()
{
    delete plan;
}

SA_Output* SA_BudgetScheduler::GetSchedulerOutput()
{
    return &sabudgetoutput;
}

void SA_BudgetScheduler::SetTemperatureFactor(double f)
{
    if (!PositiveFinite(f)) return;
    plan->factor = f;
    T = static_cast<float>(plan->Td * f);
}

double SA_BudgetScheduler::GetTemperatureFactor() const { return plan->factor; }
double SA_BudgetScheduler::GetProgress() const { return plan->Progress(); }
double SA_BudgetScheduler::GetRate() const { return plan->Rate; }
int SA_BudgetScheduler::BudgetSpent() const { return plan->spent; }
float SA_BudgetScheduler::GetEndT() const { return plan->EndT; }
unsigned long SA_BudgetScheduler::GetProposals() const { return plan->n_prop; }

void SA_BudgetScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution&, MPI_Comm comm)
{
    Plan& p = *plan;
    const float localn = P.GetLocalN();
    unsigned long samples = p.Samples;
    if (samples == 0) samples = std::min(std::max(CeilCount(localn), 100ul), 100000ul);
    float dmin = std::numeric_limits<float>::infinity(), dmax = 0.0f;
    std::vector<float> diffs;
    float current = P.GetCost(s);
    const double t0 = ProcessorSeconds();
    for (unsigned long i = 0; i < samples; ++i) {
        P.GetNeighbor(s, GetRelativeT());
        const float c = P.GetCost(s);
        P.ResetSolution(s);
        if (!Better(current, c)) continue;
        const float d = std::fabs(c - current);
        if (!PositiveFinite(d)) continue;
        dmin = std::min(dmin, d);
        dmax = std::max(dmax, d);
        diffs.push_back(d);
    }
    const double dt = ProcessorSeconds() - t0;
    const double rate = dt > 0.0 ? static_cast<double>(samples) / dt : 1e6;
    float start_t = p.ConfStartT > 0.0f ? p.ConfStartT : dmin + (dmax - dmin) / 10.0f;
    float end_t = p.ConfEndT > 0.0f ? p.ConfEndT
                                    : Plan::TemperatureOfAcceptance(diffs, p.EndAcceptance, dmin, dmax);
    if (diffs.empty()) start_t = end_t = 0.0f;
    unsigned long length = std::max(1ul, CeilCount(localn * p.subchainfactor));
    // The processes of comm agree: mean temperatures of those that found
    // some, mean chain length.
    double in[4] = {diffs.empty() ? 0.0 : 1.0, start_t, end_t, static_cast<double>(length)};
    double sum[4] = {in[0], in[1], in[2], in[3]};
    int size = 1;
    if (MPIRunning()) {
        MPI_Allreduce(in, sum, 4, MPI_DOUBLE, MPI_SUM, comm);
        MPI_Comm_size(comm, &size);
    }
    if (sum[0] < 1.0) {
        std::cout << "In SA_BudgetScheduler::WarmingUp: no sampled move worsens the cost; set "
                     "starttemperature and endtemperature!"
                  << std::endl;
        AbortRun();
    }
    start_t = static_cast<float>(sum[1] / sum[0]);
    end_t = static_cast<float>(sum[2] / sum[0]);
    if (end_t > start_t) end_t = start_t;
    ChainLength = ChainLength0 = std::max(1ul, static_cast<unsigned long>(sum[3] / size));
    SetStartT(start_t);
    p.Start(start_t, end_t, rate, timelimit);
    T = static_cast<float>(p.Td * p.factor);
}

void SA_BudgetScheduler::SetClusterNumber(unsigned long n_clu, unsigned long clu_size)
{
    SA_ClusteringScheduler::SetClusterNumber(n_clu, clu_size);
    ChainLength = std::max(1ul, ChainLength0 / (n_clu == 0 ? 1 : n_clu));
}

int SA_BudgetScheduler::Equilibrium()
{
    plan->Step();
    T = static_cast<float>(plan->Td * plan->factor);
    return (plan->spent || n_iter >= ChainLength) ? 1 : 0;
}

void SA_BudgetScheduler::UpdateTemperature()
{
    SetNewT(T);
}

int SA_BudgetScheduler::Frozen()
{
    if (!plan->spent && plan->timed && ProcessorSeconds() >= plan->end_of_time) plan->spent = 1;
    return plan->spent;
}

void SA_BudgetScheduler::ShowConfig(std::ostream&)
{
    sabudgetoutput.OutputInit();
}

void SA_BudgetScheduler::CreateLog(std::ostream& out, MPI_Comm comm)
{
    int rank = 0;
    if (MPIRunning()) MPI_Comm_rank(comm, &rank);
    if (rank == 0) out << "Sched=Budget LoopFct=" << plan->subchainfactor;
    SA_ParScheduler::CreateLog(out, comm);
    if (rank != 0) return;
    out << " T(end)=" << plan->EndT << " beta=" << plan->Beta << " MaxI=" << plan->MaxIter
        << " TL=" << timelimit << " Rate=" << plan->Rate;
}

int SA_BudgetScheduler::ReadConfig(std::istream& config)
{
    Plan& p = *plan;
    bool base_read = false;
    const int closed = ReadConfigSection(
        config, kReader, "In SA_BudgetScheduler::ReadConfig: config file section does not begin with {!\n",
        [&](const std::string& tok) {
            if (tok == "SA_Scheduler") {
                if (!SA_Scheduler::ReadConfig(config)) {
                    std::cout << "ReadConfing for Scheduler failed!\n";
                    return SectionStep::Fail;
                }
                base_read = true;
                return SectionStep::Next;
            }
            const bool takes_value = tok == "iterations" || tok == "samples" ||
                                     tok == "endacceptance" || tok == "starttemperature" ||
                                     tok == "endtemperature" || tok == "subchainfactor" ||
                                     tok == "verboselevel";
            if (!takes_value) {
                std::cout << "In SA_BudgetScheduler::ReadConfig: unrecognized keyword \"" << tok
                          << "\"" << std::endl;
                return SectionStep::Next;
            }
            std::string value;
            if (!ReadConfigToken(config, value, kReader)) return SectionStep::Fail;
            if (tok == "iterations") p.MaxIter = static_cast<unsigned long>(std::max(0l, ConfigTokenToLong(value)));
            else if (tok == "samples") p.Samples = static_cast<unsigned long>(std::max(0l, ConfigTokenToLong(value)));
            else if (tok == "endacceptance") p.EndAcceptance = ConfigTokenToFloat(value);
            else if (tok == "starttemperature") p.ConfStartT = ConfigTokenToFloat(value);
            else if (tok == "endtemperature") p.ConfEndT = ConfigTokenToFloat(value);
            else if (tok == "subchainfactor") p.subchainfactor = ConfigTokenToFloat(value);
            else sabudgetoutput.SetOutputLevel(ConfigTokenToInt(value));
            return SectionStep::Next;
        });
    if (!base_read) ChooseWarmingUpMode();
    return closed;
}
