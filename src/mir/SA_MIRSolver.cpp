// The multiple-independent-runs solver: run-length experiments, the
// collected final costs, the power-law fit and its result files.
#include "SA_MIRSolver.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

#include "ConfigTokens.h"
#include "MpiJob.h"
#include "config/AlgorithmTable.h"
#include "config/SolverReading.h"
#include "SA_AtomicFile.h"
#include "SA_EasyScheduler.h"
#include "SA_Interrupt.h"
#include "SA_MIRScheduler.h"
#include "SA_PowerLawFit.h"
#include "constants.h"
#include "parrandom.h"
#include "util_salib.h"

namespace {

// The directory of the result files and their names in it.
const char* const kPicsDir = "pics";


// Messages meant once per job.
bool PrintsForJob() { return myrank <= 0; }


// Rounds up to an int; values that are not numbers give 0, values beyond
// the range of int its bounds.
int CeilToInt(double x)
{
    if (!(x == x)) return 0;
    const double c = std::ceil(x);
    if (c >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (c <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(c);
}

// The schedules this solver accepts.
const SchedulerEntry<SA_ParScheduler> kSchedulers[] = {
    {"SA_MIRScheduler", MakeScheduler<SA_ParScheduler, SA_MIRScheduler>},
    {"SA_EasyScheduler", MakeScheduler<SA_ParScheduler, SA_EasyScheduler>},
};

// Whole seconds of calendar time since start.
long SecondsSince(time_t start)
{
    return static_cast<long>(time(nullptr) - start);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

SA_MIRSolver::SA_MIRSolver(int* argc, char*** argv, SA_Problem& prb)
    : SA_ParSolver(prb),
      samirsolvoutput("SA_MIRSolver", "SA_Output.rsc"),
      processor_name{},
      number_of_processors(1),
      Alpha_MIR(0.0f),
      MinusAlpha_MIR(0.0f),
      Alpha_MIR_old(0.0f),
      MinusAlpha_MIR_old(0.0f),
      Alpha_praxis(0.0f),
      K_MIR(0.0f),
      K_MIR_old(0.0f),
      K_praxis(0.0),
      Ebest(0.0f),
      Ebest_user(0.0f),
      Estar(0.0f),
      B_MIR(0.0f),
      LogB_MIR(0.0f),
      LogK_MIR(0.0f),
      B_MIR_old(0.0f),
      LogB_MIR_old(0.0f),
      N1_MIR(0),
      N1_MIR_old(0),
      Epsilon(0.1f),
      Derivation(0.0f),
      Fraction(1),
      s_MIR(0),
      Ns_MIR(0),
      Nq_MIR(0),
      q_MIR(0),
      Minimum_RunLength(0),
      Maximum_RunLength(0),
      Run_number(0),
      Betta_Runtime(1.1f),
      RunFactor(5.0f),
      Samples(0),
      EndSolutionQuality(0.0),
      MIR_Daten{1, 0},
      Steptime(0.0f),
      Runtime(0.0f),
      Sigma(0.0f)
{
    if (!MpiJob::Initialized()) {
        std::cout << "MPI nicht initialisiert! Initialisiere MPI..." << "\n"
                  << "argc " << *argc << "\n"
                  << "argv " << (*argc > 0 && (*argv)[0] != nullptr ? (*argv)[0] : "") << "\n";
        MpiJob::Start(argc, argv);
        std::cout << "MPI erfolgreich initialisiert!" << std::endl;
    } else {
        std::cout << "MPI bereits initialisiert!" << std::endl;
    }
    number_of_processors = MpiJob::Size(MPI_COMM_WORLD);
    JoinJob("SA_MIRSolver", processor_name);
    MPI_Barrier(MPI_COMM_WORLD);

    MIR_Daten.AnzahlRuns = 1;
    MIR_Daten.RunLaenge = CeilToInt(P->GetLocalN());

    EndCost.assign(MAX_RUN_LENGTHS, 0.0f);
    if (myrank == 0) {
        AverageCost.assign(MAX_RUN_LENGTHS, 0.0f);
        DeltaCost.assign(MAX_RUN_LENGTHS, 0.0f);
        LogDeltaCost.assign(MAX_RUN_LENGTHS, 0.0f);
        RunLength.assign(MAX_RUN_LENGTHS, 0);
    }

    SetScheduler(new SA_MIRScheduler());

    samirsolvoutput.EnableLevelNumbers(0);
    samirsolvoutput.EnableIdentifier(1);
    samirsolvoutput.SetOutputLevel(10);
    samirsolvoutput.AddVariable(1, SA_INT, &number_of_processors);
    samirsolvoutput.AddVariable(2, SA_FLOAT, &Alpha_MIR);
    samirsolvoutput.AddVariable(3, SA_FLOAT, &MinusAlpha_MIR);
    samirsolvoutput.AddVariable(4, SA_FLOAT, &Alpha_MIR_old);
    samirsolvoutput.AddVariable(5, SA_FLOAT, &MinusAlpha_MIR_old);
    samirsolvoutput.AddVariable(6, SA_FLOAT, &Alpha_praxis);
    samirsolvoutput.AddVariable(7, SA_FLOAT, &K_MIR);
    samirsolvoutput.AddVariable(8, SA_FLOAT, &K_MIR_old);
    samirsolvoutput.AddVariable(9, SA_DOUBLE, &K_praxis);
    samirsolvoutput.AddVariable(10, SA_FLOAT, &Ebest);
    samirsolvoutput.AddVariable(11, SA_FLOAT, &Ebest_user);
    samirsolvoutput.AddVariable(12, SA_FLOAT, &Estar);
    samirsolvoutput.AddVariable(13, SA_FLOAT, EndCost.data());
    if (myrank == 0) {
        samirsolvoutput.AddVariable(14, SA_FLOAT, AverageCost.data());
        samirsolvoutput.AddVariable(15, SA_FLOAT, DeltaCost.data());
        samirsolvoutput.AddVariable(16, SA_FLOAT, LogDeltaCost.data());
    }
    samirsolvoutput.AddVariable(17, SA_FLOAT, &B_MIR);
    samirsolvoutput.AddVariable(18, SA_FLOAT, &LogB_MIR);
    samirsolvoutput.AddVariable(19, SA_FLOAT, &LogK_MIR);
    samirsolvoutput.AddVariable(20, SA_FLOAT, &B_MIR_old);
    samirsolvoutput.AddVariable(21, SA_FLOAT, &LogB_MIR_old);
    samirsolvoutput.SetPreviousOutput(SA_Solver::GetSolverOutput());
}

SA_MIRSolver::~SA_MIRSolver()
{
    // MPI itself ends with the program: a later solver section uses it.
    if (MpiJob::Running()) CheckUnreceived({});
}

SA_Output* SA_MIRSolver::GetSolverOutput()
{
    SA_Solver::GetSolverOutput();
    return &samirsolvoutput;
}

SA_MIRScheduler* SA_MIRSolver::MIRCooler()
{
    return dynamic_cast<SA_MIRScheduler*>(Cooler);
}

// ---------------------------------------------------------------------------
// Configuration

// The section's keywords. Real values that are not finite numbers make run
// lengths and targets of no meaning: the type refuses them. The run lengths
// are checked against each other once the section has ended.
struct SA_MIRSolver::ConfigReading {
    SA_MIRSolver& self;
    static constexpr const char* base_failed = "ReadConfing for Solver failed!\n";
    static inline const SectionTexts texts = {
        "SA_MIRSolver::ReadConfig", "Config file section for SA_MIRSolver does not begin with {!\n",
        "In SA_MIRSolver::ReadConfig unrecognized keyword "};
    static const auto& Keywords()
    {
        using R = ConfigReading;
        using S = SA_MIRSolver;
        constexpr ValueType real = ValueType::Real, integer = ValueType::Int;
        static const auto table = JoinRows(SolverReading::Rows<R>(), {
            StoreRow<R, &S::RunFactor>("RunFactor", real),
            StoreRow<R, &S::Betta_Runtime>("Betta_Runtime", real),
            StoreRow<R, &S::Maximum_RunLength>("Maximum_RunLength", integer),
            StoreRow<R, &S::Minimum_RunLength>("Minimum_RunLength", integer),
            StoreRow<R, &S::Samples>("Samples", integer),
            StoreRow<R, &S::Epsilon>("Epsilon", real),
            StoreRow<R, &S::Derivation>("Derivation", real),
            StoreRow<R, &S::Fraction>("Fraction", integer),
            StoreRow<R, &S::Ebest_user>("Ebest", real),
        });
        return table;
    }
    static SectionStep ReadScheduler(ConfigReading& r, const ConfigEntry& e)
    {
        return ReadNamedScheduler(kSchedulers, e, "Wrong",
                                  [&r](SA_ParScheduler* s) { r.self.SetScheduler(s); });
    }
};

std::vector<std::string> SA_MIRSolver::ConfigKeywords()
{
    return KeywordNames(ConfigReading::Keywords());
}

int SA_MIRSolver::ReadConfig(std::istream& config)
{
    ConfigReading reading{*this};
    const int closed =
        ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::Keywords()) ==
                SectionEnd::Closed
            ? 1
            : 0;

    // The defaults, once the section has ended.
    Ebest = OptType == Opt::MIN ? static_cast<float>(SA_INFINITY) : 0.0f;
    if (Betta_Runtime == 0.0f) Betta_Runtime = 1.1f;
    if (RunFactor == 0.0f) RunFactor = 5.0f;
    const double localn = P->GetLocalN();
    if (Minimum_RunLength == 0) Minimum_RunLength = CeilToInt(localn);
    if (Maximum_RunLength == 0) Maximum_RunLength = CeilToInt(localn * RunFactor);
    if (Samples == 0) Samples = 10;
    return FinishReading(closed);
}

// The experiments print the seed of the job (every process draws from its
// own stream of it), as a line of the solver section that repeats the run;
// "TestMIRScheduler" and "MIRTest" select no work.
struct SA_MIRSolver::AlgorithmTable {
    static constexpr AlgorithmEntry<SA_MIRSolver> rows[] = {
        {"MIR", &SA_MIRSolver::MIR},
        {"SequentialMIR", &SA_MIRSolver::SequentialMIR},
        {"TestMIRScheduler", &SA_MIRSolver::NoRunOne, false},
        {"MIRTest", &SA_MIRSolver::NoRunZero, false},
    };
};

int SA_MIRSolver::FinishReading(int ok)
{
    if (ok && DataFileName[0] == '\0') {
        // Without a "SA_Solver" section no data were read: nothing to anneal.
        std::cout << "In SA_MIRSolver::ReadConfig: no datafilename specified!\n";
        ok = 0;
    }
    const AlgorithmEntry<SA_MIRSolver>* algorithm = FindAlgorithm(AlgorithmTable::rows, Algorithm);
    const bool experiment = algorithm != nullptr && algorithm->anneals;
    if (ok && experiment && MIRCooler() == nullptr) {
        // The experiments prescribe every run's length to the MIR schedule.
        std::cout << "In SA_MIRSolver::ReadConfig: algorithm " << Algorithm
                  << " needs the scheduler SA_MIRScheduler!\n";
        ok = 0;
    }
    // All processes read the same file, but one may still fail alone (its
    // data file, a stream error): they agree before anything that depends
    // on the configuration. From here on every process decides alike.
    if (!AgreeOnReading(ok, "SA_MIRSolver::ReadConfig")) return 0;

    const double localn = P->GetLocalN();
    // The problem is known now: the run length of oldMIR starts at its
    // neighbourhood size.
    MIR_Daten.RunLaenge = CeilToInt(localn);
    // N1 is divided by Fraction: only a positive divisor makes sense.
    if (Fraction < 1) {
        if (PrintsForJob())
            std::cout << "In SA_MIRSolver::ReadConfig: Fraction " << Fraction
                      << " is not a positive divisor; 1 is used!\n";
        Fraction = 1;
    }
    if (!experiment) return 1;

    // Every process has read the same file and refuses alike; the program
    // then ends with status 1 in every process.
    const std::string problem =
        CheckExperiment(Minimum_RunLength, Maximum_RunLength, Betta_Runtime, Samples);
    if (!problem.empty()) {
        if (PrintsForJob()) std::cout << "In SA_MIRSolver::ReadConfig: " << problem << "\n";
        return 0;
    }
    if (MIRCooler()->DerivesTemperatures() && !(localn >= 1.0)) {
        if (PrintsForJob())
            std::cout << "In SA_MIRSolver::ReadConfig: the neighbourhood size " << localn
                      << " is below 1, so the warming-up cannot derive temperatures!\n";
        return 0;
    }
    return 1;
}

std::string SA_MIRSolver::CheckExperiment(int minimum_runlength, int maximum_runlength,
                                          float betta_runtime, int samples)
{
    std::ostringstream msg;
    if (!(betta_runtime > 1.0f) || !std::isfinite(betta_runtime)) {
        msg << "Betta_Runtime " << betta_runtime
            << " must be a number greater than 1, or the run lengths do not grow!";
    } else if (minimum_runlength < 1) {
        msg << "Minimum_RunLength " << minimum_runlength << " must be at least 1!";
    } else if (maximum_runlength <= minimum_runlength) {
        msg << "Maximum_RunLength " << maximum_runlength
            << " must be greater than Minimum_RunLength " << minimum_runlength
            << ", or there is no run length to run!";
    } else if (samples < 1) {
        msg << "Samples " << samples << " must be at least 1!";
    } else if (RunLengths(minimum_runlength, maximum_runlength, betta_runtime).size() >
               static_cast<size_t>(MAX_RUN_LENGTHS - 1)) {
        msg << "the run lengths from " << minimum_runlength << " below " << maximum_runlength
            << " growing by " << betta_runtime << " are more than the "
            << (MAX_RUN_LENGTHS - 1) << " an experiment holds!";
    }
    return msg.str();
}

std::vector<int> SA_MIRSolver::RunLengths(int minimum_runlength, int maximum_runlength,
                                          float betta_runtime)
{
    std::vector<int> lengths;
    // The product in double: in float, 10 * 1.1f rounds back to 11 and the
    // sequence would depend on the float spacing.
    const double factor = betta_runtime;
    double length = minimum_runlength;
    while (length < maximum_runlength && lengths.size() <= static_cast<size_t>(MAX_RUN_LENGTHS)) {
        lengths.push_back(static_cast<int>(length));
        const double next = std::ceil(length * factor);
        if (!(next > length)) break;  // would not advance
        length = next;
    }
    return lengths;
}

void SA_MIRSolver::ShowConfig()
{
    SA_Solver::ShowConfig();
    std::cout << "SA_MIRSolver Konfiguration:" << "\n"
              << "\tEpsilon:\t\t" << Epsilon << "\n"
              << "\tDerivation:\t\t" << Derivation << "\n"
              << "\tMinimum_RunLength:\t" << Minimum_RunLength << "\n"
              << "\tMaximum_RunLength:\t" << Maximum_RunLength << "\n"
              << "\tBetta_Runtime:\t\t" << Betta_Runtime << "\n"
              << "\tSamples:\t\t" << Samples << "\n"
              << "\tAnzahlRuns:\t\t" << MIR_Daten.AnzahlRuns << "\n"
              << "\tRunLaenge:\t\t" << MIR_Daten.RunLaenge << std::endl;
}

std::vector<std::string> SA_MIRSolver::AlgorithmNames()
{
    return ::AlgorithmNames(AlgorithmTable::rows);
}

float SA_MIRSolver::RunAnnealing()
{
    // Every process chooses alike; a name that selects nothing makes the
    // program end with status 1 in every process.
    RunStatus = 0;
    if (Algorithm[0] == '\0') {
        if (PrintsForJob()) std::cout << "No algorithm specified !\n";
        RunStatus = 1;
        return -1.0f;
    }
    const AlgorithmEntry<SA_MIRSolver>* algorithm = FindAlgorithm(AlgorithmTable::rows, Algorithm);
    if (algorithm == nullptr) {
        if (PrintsForJob()) std::cout << "Unknown algorithm " << Algorithm << " specified!\n";
        RunStatus = 1;
        return -1.0f;
    }
    if (ResumeRefused({})) return -1.0f;
    if (algorithm->anneals && PrintsForJob())
        std::cout << "randomseed " << rand_seed_in_use() << "\n";
    return (this->*algorithm->run)();
}

// ---------------------------------------------------------------------------
// Runs

void SA_MIRSolver::StartRun(unsigned long runlength)
{
    SA_Problem& problem = *P;
    MakeStartSolution(*State);
    // The acceptance tests of the new run compare against its own start,
    // not against where the previous run ended.
    Cooler->SetStartE(problem.GetCost(*State));
    if (Cooler->BestFound()) problem.Copy(*State, *BestSolution);
    MIRCooler()->SetDesiredRunLength(runlength);
    WatchStart(nullptr, *Cooler);
}

void SA_MIRSolver::RunLoop()
{
    SA_MIRScheduler& cooler = *MIRCooler();
    for (;;) {
        IndependentStep(cooler);
        // After an interrupt anywhere in the job every run of this process
        // ends at its next step, so that all processes still meet at the
        // collective operations between the runs and end the job together.
        if (PollStop()) break;
        if (cooler.Equilibrium()) {
            cooler.UpdateTemperature();
            WatchChainEnd(nullptr, cooler);
            if (cooler.Frozen()) break;
        }
    }
}

float SA_MIRSolver::SARun(unsigned long runlength)
{
    const time_t start = time(nullptr);
    StartRun(runlength);
    RunLoop();
    ReportTimeLimit();
    P->Reoptimize(*State);
    P->Postprocessing(*State);
    const float cost = P->GetCost(*State);
    std::cout << "\n"
              << "Nr " << myrank << " hat bei RunLength " << runlength << " Cost " << cost << " in "
              << SecondsSince(start) << " seconds" << std::endl;
    return cost;
}

float SA_MIRSolver::ParallelRun(unsigned long runlength)
{
    const time_t start = time(nullptr);
    StartRun(runlength);
    RunLoop();
    const long seconds = SecondsSince(start);
    const float local = P->GetCost(*State);

    float result = local;
    if (myrank >= 0) {
        MPI_Barrier(MPI_COMM_WORLD);
        float best = local;
        MPI_Reduce(&local, &best, 1, MPI_FLOAT, MpiJob::BestOp(), 0, MPI_COMM_WORLD);
        // Only the root receives the reduction; the others add nothing to
        // their sums.
        result = myrank == 0 ? best : 0.0f;
    }
    if (PrintsForJob())
        std::cout << number_of_processors << " Processors " << "RunLength " << runlength
                  << " Objective " << result << " in " << seconds << " seconds" << std::endl;
    return result;
}

float SA_MIRSolver::ParallelRuns(int minimum_runlength, int maximum_runlength,
                                 float betta_runtime, int samples)
{
    BeginStates(MPI_COMM_WORLD);

    std::cout << "Barrier 1 " << minimum_runlength << " " << maximum_runlength << " " << samples
              << std::endl;
    MPI_Barrier(MPI_COMM_WORLD);

    const std::vector<int> lengths =
        RunLengths(minimum_runlength, maximum_runlength, betta_runtime);
    bool stopped = false;
    // Samples completed per run length: fewer than samples after an
    // interrupt.
    std::vector<int> done(lengths.size(), 0);
    for (int sample = 0; sample < samples && !stopped; ++sample) {
        Run_number = 0;
        for (int length : lengths) {
            const float result = ParallelRun(static_cast<unsigned long>(length));
            EndCost[Run_number] += result / static_cast<float>(samples);
            ++done[static_cast<size_t>(Run_number)];
            if (myrank == 0) RunLength[Run_number] = length;
            ++Run_number;
            // Every run ends with all processes together: the place to
            // agree on an interrupt.
            stopped = StopAgreed();
            if (stopped) break;
        }
    }
    if (stopped) {
        // The means of an interrupted experiment are over the samples it
        // completed, for every run length that has any.
        Run_number = 0;
        while (Run_number < static_cast<int>(done.size()) && done[static_cast<size_t>(Run_number)] > 0) {
            EndCost[Run_number] *= static_cast<float>(samples) /
                                   static_cast<float>(done[static_cast<size_t>(Run_number)]);
            ++Run_number;
        }
    }

    std::cout << "Barrier 2" << std::endl;
    MPI_Barrier(MPI_COMM_WORLD);
    MPI_Reduce(EndCost.data(), myrank == 0 ? AverageCost.data() : nullptr, Run_number, MPI_FLOAT,
               MPI_SUM, 0, MPI_COMM_WORLD);
    if (myrank == 0)
        for (int i = 0; i < Run_number; ++i)
            std::cout << "Average: " << number_of_processors << " Processors " << "RunLength "
                      << RunLength[i] << " Objective " << AverageCost[i] << std::endl;

    Collect_Ebest(MPI_COMM_WORLD);
    return P->GetCost(*BestSolution);
}

float SA_MIRSolver::PhaseTwo(int minimum_runlength, int maximum_runlength, float betta_runtime,
                             int samples)
{
    const int per_process = CeilToInt(static_cast<double>(samples) / number_of_processors);

    BeginStates(MPI_COMM_WORLD);
    MPI_Barrier(MPI_COMM_WORLD);

    const std::vector<int> lengths =
        RunLengths(minimum_runlength, maximum_runlength, betta_runtime);
    for (int sample = 0; sample < per_process && !SA_StopWanted(); ++sample) {
        Run_number = 0;
        for (int length : lengths) {
            const float cost = SARun(static_cast<unsigned long>(length));
            EndCost[Run_number] += cost / static_cast<float>(per_process);
            if (myrank == 0) RunLength[Run_number] = length;
            ++Run_number;
            if (SA_StopWanted()) break;
        }
    }
    // The processes ran on their own: after an interrupt each has a
    // different number of runs, and the experiment has no result.
    if (StopAgreed()) return P->GetCost(*BestSolution);

    MPI_Barrier(MPI_COMM_WORLD);
    MPI_Reduce(EndCost.data(), myrank == 0 ? AverageCost.data() : nullptr, Run_number, MPI_FLOAT,
               MPI_SUM, 0, MPI_COMM_WORLD);
    Collect_Ebest(MPI_COMM_WORLD);
    if (myrank == 0 && VerboseMode)
        std::cout << "Process " << myrank << ": Phase Two completed" << std::endl;

    Setup();
    return P->GetCost(*BestSolution);
}

bool SA_MIRSolver::StopAgreed()
{
    if (myrank < 0) return SA_StopWanted();
    return AgreeOnStop(MPI_COMM_WORLD);
}

void SA_MIRSolver::Collect_Ebest(MPI_Comm comm)
{
    const float own = Cooler->GetBestE();
    if (myrank < 0) {
        Ebest = own;
        return;
    }
    MPI_Barrier(MPI_COMM_WORLD);
    float best = own;
    MPI_Reduce(&own, &best, 1, MPI_FLOAT, MpiJob::BestOp(), 0, comm);
    if (!MpiJob::IsRoot(comm)) return;
    Ebest = best;
    if (VerboseMode) std::cout << "Ebest  " << Ebest << std::endl;
}

// ---------------------------------------------------------------------------
// Algorithms

void SA_MIRSolver::WriteRunFiles(const RunEnd&)
{
    WriteRunResults();
}

SA_Solver::RunBegin SA_MIRSolver::ExperimentBegin(bool job)
{
    // Process 0 shows the display first; each phase of the experiment
    // sets up its states and warms up the whole job anew, and every run
    // makes its own start. The experiments print no progress lines.
    RunBegin begin;
    begin.job = job;
    begin.display = Display::JobRoot;
    begin.display_at = DisplayAt::First;
    begin.per_phase = true;
    begin.reports = false;
    return begin;
}

SA_Solver::RunEnd SA_MIRSolver::ExperimentEnd()
{
    // The time spans the whole experiment; each run reports its own time
    // limit.
    RunEnd end;
    end.timed = Timed::WholeRun;
    end.limit_message = false;
    end.share_best = true;
    end.returns = Returns::BestSolutionCost;
    return end;
}

float SA_MIRSolver::WriteRunResults()
{
    std::ostringstream line;
    OutputStatistics(line, MPI_COMM_WORLD);
    // One process writes the log, as for the other solvers.
    if (myrank <= 0) {
        MpiJob::AppendLog(OutputFileName, line.str());
        NoteLogFailure();
    }
    // One writer of the solution files: the process with the best one.
    WriteSolutionParallel(MPI_COMM_WORLD);
    return P->GetCost(*BestSolution);
}

float SA_MIRSolver::MIR()
{
    BeginRun(ExperimentBegin(true));
    ParallelRuns(Minimum_RunLength, Maximum_RunLength, Betta_Runtime, Samples);
    return EndRun(ExperimentEnd());
}

float SA_MIRSolver::SequentialMIR()
{
    RunBegin begin = ExperimentBegin(true);
    begin.displayed = [this] { AnnouncePhaseTwo(); };
    BeginRun(begin);
    PhaseTwo(Minimum_RunLength, Maximum_RunLength, Betta_Runtime, Samples);

    // The last run has the maximum length; the fitted N1 was reported.
    N1_MIR = static_cast<unsigned long>(Maximum_RunLength);
    MPI_Barrier(MPI_COMM_WORLD);
    MPI_Bcast(&N1_MIR, 1, MPI_UNSIGNED_LONG, 0, MPI_COMM_WORLD);
    if (myrank == 0) {
        ShowConfig();
        std::cout << "We'll make " << number_of_processors << " runs of length " << N1_MIR
                  << std::endl;
    }
    SARun(N1_MIR);
    RunEnd end = ExperimentEnd();
    end.postprocessed = [this] {
        const float cost = P->GetCost(*State);
        std::cout << "Cost after " << N1_MIR << " steps on " << myrank << " " << cost << std::endl;
        Cooler->SetNewE(cost);
    };
    return EndRun(end);
}

void SA_MIRSolver::AnnouncePhaseTwo()
{
    if (myrank == 0 && VerboseMode)
        std::cout << "Process " << myrank << ": Phase Two begins..." << std::endl;
}

float SA_MIRSolver::oldMIR()
{
    RunBegin begin = ExperimentBegin(false);
    begin.displayed = [this] { AnnouncePhaseTwo(); };
    BeginRun(begin);
    PhaseTwo(Minimum_RunLength, Maximum_RunLength, Betta_Runtime, Samples);
    MPI_Bcast(&MIR_Daten, 2, MPI_INT, 0, MPI_COMM_WORLD);
    if (MIR_Daten.AnzahlRuns > 0 && MIR_Daten.RunLaenge > 0) {
        ShowConfig();
        double sum = 0.0;
        for (int i = 0; i < MIR_Daten.AnzahlRuns; ++i)
            sum += SARun(static_cast<unsigned long>(MIR_Daten.RunLaenge));
        Cooler->SetNewE(static_cast<float>(sum / MIR_Daten.AnzahlRuns));
    }
    return EndRun(ExperimentEnd());
}

// ---------------------------------------------------------------------------
// The fit

float SA_MIRSolver::ReferenceCost() const
{
    return Ebest_user != 0.0f ? Ebest_user : Ebest;
}

void SA_MIRSolver::Setup()
{
    ComputeDeltaCost();
    ComputePowerLawFit();
    N1_MIR = ComputeN1_MIR(Alpha_praxis, K_praxis);
    MIR_Daten.AnzahlRuns = 1;
    MIR_Daten.RunLaenge = CeilToInt(static_cast<double>(N1_MIR) / Fraction);
    WriteResultFiles();
}

void SA_MIRSolver::ComputeDeltaCost()
{
    if (myrank > 0) return;
    std::ostringstream average;
    const double reference = ReferenceCost();
    for (int i = 0; i < Run_number; ++i) {
        AverageCost[i] /= static_cast<float>(number_of_processors);
        average << RunLength[i] << " " << AverageCost[i] << "\n";
        // The gap in the direction of optimisation: positive while the mean
        // is worse than the reference. A gap within the rounding of the
        // float sums (the means of equal costs need not come out exactly
        // equal) counts as reached.
        const double avg = AverageCost[i];
        double gap = OptType == Opt::MIN ? avg - reference : reference - avg;
        const double scale = std::max(std::fabs(avg), std::fabs(reference));
        if (std::fabs(gap) <= 8.0 * FLT_EPSILON * scale) gap = 0.0;
        DeltaCost[i] = static_cast<float>(gap);
    }
    for (int i = 0; i < Run_number; ++i)
        LogDeltaCost[i] = DeltaCost[i] > 0.0f ? static_cast<float>(std::log(DeltaCost[i])) : 0.0f;
    PowerLaw_average = average.str();
}

void SA_MIRSolver::ComputePowerLawFit()
{
    if (myrank > 0) return;
    std::vector<double> lengths;
    std::vector<double> gaps;
    for (int i = 0; i < Run_number; ++i) {
        lengths.push_back(RunLength[i]);
        gaps.push_back(DeltaCost[i]);
    }
    SA_PowerLawFit fit;
    fit.Fit(lengths, gaps);
    for (int i = 0; i < Run_number; ++i) {
        switch (fit.Status(static_cast<size_t>(i))) {
        case SA_PowerLawFit::USED:
            break;
        case SA_PowerLawFit::GAP_NOT_POSITIVE:
            std::cout << "SA_MIRSolver: run length " << RunLength[i]
                      << " left out of the fit: its mean cost " << AverageCost[i]
                      << " reached or beat the reference cost " << ReferenceCost() << std::endl;
            break;
        default:
            std::cout << "SA_MIRSolver: run length " << RunLength[i]
                      << " left out of the fit: no logarithm of its cost gap " << DeltaCost[i]
                      << std::endl;
            break;
        }
    }

    double log_k = 0.0;
    if (fit.HasSlope()) {
        Alpha_praxis = static_cast<float>(fit.Alpha());
        std::cout << "Alpha_praxis = " << Alpha_praxis << std::endl;
    } else {
        std::cerr << "SA_MIRSolver: K_praxis can't be calculated" << std::endl;
        Alpha_praxis = 0.0f;
    }
    if (Alpha_praxis != 0.0f && fit.HasK()) {
        log_k = fit.LogK();
        K_praxis = fit.K();
        std::cout << "LogK_praxis = " << log_k << std::endl;
        std::cout << "K_praxis = " << K_praxis << std::endl;
    } else {
        std::cerr << "SA_MIRSolver: K_praxis can't be calculated" << std::endl;
    }

    // The measured points that entered the fit, and the fitted line at
    // every run length (only when there is one).
    std::ostringstream points;
    std::ostringstream line;
    for (int i = 0; i < Run_number; ++i) {
        const double ln_n = std::log(static_cast<double>(RunLength[i]));
        if (fit.Status(static_cast<size_t>(i)) == SA_PowerLawFit::USED)
            points << ln_n << " " << LogDeltaCost[i] << "\n";
        if (fit.HasK() && Alpha_praxis != 0.0f)
            line << ln_n << " " << fit.FittedLnGap(RunLength[i]) << "\n";
    }
    PowerLaw_outputfile = points.str();
    PowerLaw_fit = line.str();
}

unsigned long SA_MIRSolver::ComputeN1_MIR(float Alpha_pr, double K_pr)
{
    if (myrank > 0) return 0;
    const float e = ReferenceCost();
    const float q = Epsilon * e;
    double n1 = 0.0;
    if (!SA_PowerLawFit::RunLengthFor(Alpha_pr, K_pr, q, &n1)) {
        std::cerr << "SA_MIRSolver: N1_MIR can't be calculated" << std::endl;
        const float localn = P->GetLocalN();
        return localn >= 1.0f ? static_cast<unsigned long>(localn) : 0;
    }
    // A run length must be a count a run can make.
    if (n1 > static_cast<double>(ULONG_MAX)) {
        std::cout << "SA_MIRSolver: N1_MIR " << n1 << " exceeds the largest run length; "
                  << ULONG_MAX << " is used!" << std::endl;
        n1 = static_cast<double>(ULONG_MAX);
    }
    SA_MIRScheduler* cooler = MIRCooler();
    if (cooler != nullptr && cooler->GetTimeLimit() >= 0 && cooler->GetTimeAccept() > 0.0) {
        const double fits = std::floor(static_cast<double>(cooler->GetTimeLimit()) /
                                       cooler->GetTimeAccept());
        if (n1 > fits) {
            std::cout << "SA_MIRSolver: N1_MIR " << n1 << " does not fit the time limit of "
                      << cooler->GetTimeLimit() << " seconds; "
                      << static_cast<unsigned long>(fits) << " is used!" << std::endl;
            n1 = fits;
        }
    }
    const unsigned long N1 =
        n1 >= static_cast<double>(ULONG_MAX) ? ULONG_MAX : static_cast<unsigned long>(n1);
    std::cout << "N1_MIR = " << N1 << std::endl;
    if (N1 == 0) return 0;
    const double quality = std::pow(K_pr / static_cast<double>(N1), Alpha_pr) / e;
    if (std::isfinite(quality)) {
        std::cout << "Loesungsqualitaet nach " << N1 << " Iterationen " << quality << std::endl;
        EndSolutionQuality = quality;
    }
    return N1;
}

void SA_MIRSolver::WriteResultFiles()
{
    if (myrank > 0) return;
    struct stat info;
    if (stat(kPicsDir, &info) != 0 && mkdir(kPicsDir, 0777) != 0 && errno != EEXIST) {
        std::cout << "SA_MIRSolver: cannot create the directory " << kPicsDir << " ("
                  << std::strerror(errno) << "); the results of the fit are not written!"
                  << std::endl;
        return;
    }
    struct Result {
        const char* name;
        const std::string* text;
    };
    static const std::string empty;
    const Result results[] = {{"pics/PowerLawAverage", &PowerLaw_average},
                              {"pics/PowerLaw", &PowerLaw_outputfile},
                              {"pics/PowerLawFit", &PowerLaw_fit},
                              {"pics/PowerLawFit1", &empty}};
    std::string failed;
    for (const Result& result : results) {
        // Written aside and renamed into place: each file is complete
        // whenever it exists.
        SA_AtomicFile file(result.name);
        if (file.is_open()) file.stream() << *result.text;
        if (!file.is_open() || !file.Commit())
            failed += std::string(failed.empty() ? "" : ", ") + result.name;
    }
    if (!failed.empty())
        std::cout << "SA_MIRSolver: the results of the fit cannot be written into " << failed
                  << "!" << std::endl;
}

// ---------------------------------------------------------------------------
// Log

void SA_MIRSolver::CreateLog(std::ostream& output, MPI_Comm comm)
{
    const float e = Cooler->GetE();
    float sum = e;
    int rank = 0;
    if (MpiJob::Running() && myrank >= 0) {
        MPI_Reduce(&e, &sum, 1, MPI_FLOAT, MPI_SUM, 0, comm);
        rank = MpiJob::Rank(comm);
    }
    if (rank != 0) {
        Cooler->CreateLog(std::cout, comm);
        return;
    }
    const double EndE = static_cast<double>(sum) / number_of_processors;
    const double reference = ReferenceCost();
    // Relative to a reference of 0 there is no quality: -1 says so.
    const double SolQual = reference != 0.0 ? std::fabs(EndE - reference) / reference : -1.0;
    output << "Solv=MIR NPROC=" << number_of_processors << " F=" << filename(DataFileName)
           << " Z=" << FileReadTime << "/" << InitialSolutionTime << "/" << SATime << "/"
           << PostprocTime << " StrtSl="
           << StartSolutionTag()
           << " Samples=" << Samples << " Epsilon=" << Epsilon << " Derivation=" << Derivation
           << " TargetSolQual=" << EndSolutionQuality << " SolQual=" << SolQual
           << " MinRL=" << Minimum_RunLength << " MaxRL=" << Maximum_RunLength
           << " RunB=" << Betta_Runtime << " Alpha_MIR=" << Alpha_praxis << " K_MIR=" << K_praxis
           << " N1_MIR=" << N1_MIR << " Frac=" << Fraction << " ";
    Cooler->CreateLog(output, comm);
    output << "\n";
}
