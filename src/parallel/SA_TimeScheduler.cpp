// Geometric cooling schedule fitted to a budget of processor time, or run
// until a solution quality is reached.
#include "SA_TimeScheduler.h"

#include <climits>
#include <cmath>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

#include "AnnealStep.h"
#include "ConfigTokens.h"
#include "MpiJob.h"
#include "SA_StateFields.h"
#include "config/KeywordTable.h"

namespace {

// The largest chain length a plan may give: far beyond any real chain, and
// safely inside the range of unsigned long.
const double kMaxPlannedLength = 9.0e18;

// Sums the cost differences of the measured proposals.
struct DeltaSum {
    SA_Problem& problem;
    SA_Solution& state;
    double& sum;
    float before;
    void Proposing() { before = problem.GetCost(state); }
    void Proposed(float cost)
    {
        sum += std::fabs(static_cast<double>(before) - static_cast<double>(cost));
    }
    void Accepted() {}
    void Rejected() {}
};

}  // namespace

SA_TimeScheduler::SA_TimeScheduler()
    : SA_EasyScheduler(),
      avgitert(0.0),
      avgdeltac(0.0),
      ets(0),
      EndT(-1.0f),
      SQGoal(0.0f),
      sqset(0),
      deciders(MPI_COMM_NULL),
      collected_best(0.0f),
      have_collected(0)
{
}

SA_TimeScheduler::~SA_TimeScheduler()
{
    if (deciders != MPI_COMM_NULL && MpiJob::Running()) MPI_Comm_free(&deciders);
}

// The section's keywords. A bound or goal that is not a finite number could
// never be planned for or reached: the type refuses it.
struct SA_TimeScheduler::ConfigReading {
    SA_TimeScheduler& self;
    bool easy_read = false;
    static const SectionTexts texts;
    static const Keyword<ConfigReading> keywords[];
};

const SectionTexts SA_TimeScheduler::ConfigReading::texts =
    ReaderTexts("SA_TimeScheduler::ReadConfig");

const Keyword<SA_TimeScheduler::ConfigReading> SA_TimeScheduler::ConfigReading::keywords[] = {
    {"SA_EasyScheduler", ValueType::None, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         if (!r.self.SA_EasyScheduler::ReadConfig(e.in)) {
             std::cout << "ReadConfing for EasyScheduler failed!\n";
             return SectionStep::Fail;
         }
         r.easy_read = true;
         return SectionStep::Next;
     }},
    StoreRow<ConfigReading, &SA_TimeScheduler::EndT>("endtemperature", ValueType::Real),
    {"solutionquality", ValueType::Real, nullptr, OnBadValue::Fail, nullptr,
     [](ConfigReading& r, const ConfigEntry& e) {
         r.self.SQGoal = e.real;
         r.self.sqset = 1;
         std::cerr << "DBG: solutionquality goal is set to: " << e.real << std::endl;
         return SectionStep::Next;
     }},
};

std::vector<std::string> SA_TimeScheduler::ConfigKeywords()
{
    return KeywordNames(ConfigReading::keywords);
}

int SA_TimeScheduler::ReadConfig(std::istream& config)
{
    ConfigReading reading{*this};
    const SectionEnd end =
        ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::keywords);
    // Without the geometric schedule's section the mode follows the defaults.
    if (!reading.easy_read) ChooseWarmingUpMode();
    return end == SectionEnd::Closed ? 1 : 0;
}

void SA_TimeScheduler::WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm)
{
    SA_EasyScheduler::WarmingUp(P, s, b, comm);
    StartClock();

    // The processes that evaluate Frozen are the rank-0 processes of the
    // warming-up communicator: every process when the chains are
    // independent, the chief of each max cluster in a clustered run.
    bool decides = true;
    have_collected = 0;
    if (MpiJob::Running()) {
        decides = MpiJob::IsRoot(comm);
        if (sqset == 1) {
            if (deciders != MPI_COMM_NULL) MPI_Comm_free(&deciders);
            MPI_Comm_split(MPI_COMM_WORLD, decides ? 0 : MPI_UNDEFINED,
                           MpiJob::Rank(MPI_COMM_WORLD), &deciders);
        }
    }

    if (timelimit >= 0 && sqset != 1) {
        determineAvgIterTime(&P, &s, &b);
        eastimateTempSteps();
        PlanChainLength(decides);
    }
    if (timelimit < 0 && sqset == 1 && myrank <= 0)
        std::cout << "WARNING!!! Solution qualtiy goal ist given but no timelimit! Algorithm may "
                     "not stop!"
                  << std::endl;
    // The time limit counts from the end of the planning.
    StartClock();
}

void SA_TimeScheduler::determineAvgIterTime(SA_Problem* P, SA_Solution* State,
                                            SA_Solution* BestSolution)
{
    avgdeltac = 0.0;
    unsigned long n = 0;
    // The clock of the time limit, so that the measured iteration time and
    // the limit agree.
    const std::clock_t start = ProcessorTime();
    DeltaSum deltas{*P, *State, avgdeltac, 0.0f};
    do {
        AnnealStep(*P, *this, *State, *BestSolution, deltas);
        ++n;
    } while (!(Equilibrium() && n >= UPPER_LOOP_BOUND));
    const double elapsed = static_cast<double>(ProcessorTime() - start);
    avgdeltac /= static_cast<double>(n);
    avgitert = elapsed / static_cast<double>(CLOCKS_PER_SEC) / static_cast<double>(n);

    avgitert = MpiJob::Mean(avgitert, MPI_COMM_WORLD);
}

int SA_TimeScheduler::iterate(float startvalue, float endvalue, float factor)
{
    if (factor >= 1.0f) return -1;
    // An infinite start would never come down; NaN compares false below.
    if (std::isinf(startvalue)) return 0;
    float v = startvalue;
    int count = 0;
    // The count also stops at 0, and where a multiplication no longer
    // lowers the value (the smallest floats times a ratio above 1/2 round
    // back to themselves): below a bound of 0 or less the value would
    // otherwise stay above the bound for ever.
    while (v > endvalue && v > 0.0f && count < INT_MAX) {
        const float next = v * factor;
        ++count;
        if (!(next < v)) break;
        v = next;
    }
    return count;
}

void SA_TimeScheduler::eastimateTempSteps()
{
    if (EndT < 0.0f) EndT = MinAccRatio * StartT / 100.0f;
    ets = iterate(StartT, EndT, CoolingRatio);
}

void SA_TimeScheduler::PlanChainLength(bool report)
{
    std::ostringstream why;
    if (!(EndT > 0.0f) || !std::isfinite(EndT))
        why << "the end temperature " << EndT << " is not a positive number";
    else if (ets < 0)
        why << "the cooling ratio " << CoolingRatio << " is not below 1";
    else if (ets == 0)
        why << "the start temperature " << StartT << " is not above the end temperature "
            << EndT;
    else if (!(avgitert > 0.0) || !std::isfinite(avgitert))
        why << "the measured time of an iteration is " << avgitert << " s";
    if (!why.str().empty()) {
        if (report)
            std::cout << "In SA_TimeScheduler::WarmingUp: cannot plan the chain length for the "
                         "time limit, "
                      << why.str() << "! Keeping the chain length " << MaxChainLength0 << ".\n";
        return;
    }

    double planned = static_cast<double>(timelimit) / avgitert / static_cast<double>(ets);
    if (!(planned >= 1.0)) {
        if (report)
            std::cout << "In SA_TimeScheduler::WarmingUp: the time limit of " << timelimit
                      << " s is too short for " << ets << " temperature steps of " << avgitert
                      << " s per iteration! Using a chain length of 1.\n";
        planned = 1.0;
    }
    if (planned > kMaxPlannedLength) planned = kMaxPlannedLength;
    MaxChainLength = MaxChainLength0 = static_cast<unsigned long>(planned);
}

void SA_TimeScheduler::CollectSubchainStatistics(MPI_Comm comm)
{
    SA_EasyScheduler::CollectSubchainStatistics(comm);
    if (sqset != 1) return;
    if (MpiJob::Size(comm) == 1) return;
    float best = BestE;
    MPI_Reduce(&BestE, &best, 1, MPI_FLOAT, MpiJob::BestOp(), 0, comm);
    if (!MpiJob::IsRoot(comm)) return;
    if (!have_collected || Better(best, collected_best)) {
        collected_best = best;
        have_collected = 1;
    }
}

int SA_TimeScheduler::Frozen()
{
    // The chain length was planned so that the chains fill the time limit:
    // the run then ends at the limit. The frozen count would end it at
    // about half of it, since the acceptance falls below its bound long
    // before the planned end temperature. Without a limit the geometric
    // schedule's rule stays.
    if (sqset != 1) return timelimit >= 0 ? TimeExceeded() : SA_EasyScheduler::Frozen();

    float best = BestE;
    if (have_collected && Better(collected_best, best)) best = collected_best;
    int stop = TimeExceeded();
    // Without a time limit the frozen count still ends the run, so that it
    // cannot go on for ever at a frozen temperature.
    if (timelimit < 0 && frozen_count >= frozen_limit) stop = 1;
    if (deciders != MPI_COMM_NULL) {
        // The goal is tested on the best of all chains, and all deciders
        // stop at the same chain end.
        float all_best = best;
        MPI_Allreduce(&best, &all_best, 1, MPI_FLOAT, OptType == Opt::MIN ? MPI_MIN : MPI_MAX,
                      deciders);
        best = all_best;
        int any = 0;
        MPI_Allreduce(&stop, &any, 1, MPI_INT, MPI_MAX, deciders);
        stop = any;
    }
    const int reached = Better(best, SQGoal);
    std::cerr << "DBG: Checking SQGoal, " << best << "  " << SQGoal << " " << reached << std::endl;
    return (reached || stop) ? 1 : 0;
}

void SA_TimeScheduler::StateFields(SA_StateFields& fields)
{
    SA_EasyScheduler::StateFields(fields);
    fields.Field("avgitert", avgitert);
    fields.Field("avgdeltac", avgdeltac);
    fields.Field("ets", ets);
    fields.Field("EndT", EndT);
    fields.Field("SQGoal", SQGoal);
    fields.Field("sqset", sqset);
    fields.Field("collected_best", collected_best);
    fields.Field("have_collected", have_collected);
}
