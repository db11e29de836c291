// The parallel solver of multiple independent runs. Every process anneals
// on its own, from its own start solution and with its own random stream;
// the processes meet only between runs to combine final costs. An
// experiment performs complete runs of geometrically growing lengths, from
// a minimum up to (not including) a maximum run length, several samples of
// each, and collects the mean final cost per run length.
//
// "MIR": each sample of each length is one parallel run whose result is
// the best final cost over all processes.
// "SequentialMIR": every process performs its share of the samples; the
// gap dC between the mean final cost and the best cost is fitted to the
// power law dC(N) = (K/N)^alpha, the run length N1 for the target quality
// Epsilon is derived from the fit, and every process makes one last run.
// The fit's data go to result files under pics/, written by world rank 0.
#ifndef QUENCHEL_SA_MIRSOLVER_H
#define QUENCHEL_SA_MIRSOLVER_H

#include <iosfwd>
#include <mpi.h>
#include <string>
#include <vector>

#include "SA_ParSolver.h"

class SA_MIRScheduler;

class SA_MIRSolver : public SA_ParSolver {
public:
    // Initialises MPI when it is not yet initialised, stores the world rank
    // in myrank, seeds the generator of every process with process 0's seed
    // and selects this rank's stream of it. Starts with a default
    // SA_MIRScheduler. A world larger than the number of random streams
    // ends the job with status 1.
    SA_MIRSolver(int* argc, char*** argv, SA_Problem& prb);

    // --- virtual operations overridden here, in slot order ---
    // MPI itself ends with the program (a later solver section uses it).
    ~SA_MIRSolver() override;
    SA_Output* GetSolverOutput() override;
    // Reads the "SA_MIRSolver" section. A run-length experiment that could
    // not advance is refused here, in every process alike (and so the
    // program ends with status 1 everywhere).
    int ReadConfig(std::istream& config) override;
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    void ShowConfig() override;
    // "MIR", "SequentialMIR": the experiment, the best cost; "TestMIRScheduler":
    // 1; "MIRTest": 0; no or any other name: -1 and the run status 1.
    float RunAnnealing() override;
    // The names of its algorithms, in the order of its table.
    static std::vector<std::string> AlgorithmNames();
    // The algorithm table (defined with the dispatch).
    struct AlgorithmTable;
    // Collective over comm: the solver's log line (rank 0 of comm writes).
    void CreateLog(std::ostream& output, MPI_Comm comm) override;

    using SA_ParSolver::CreateLog;

    // Number and length of the runs of oldMIR.
    struct SA_RUN_TYPE {
        int AnzahlRuns;
        int RunLaenge;
    };

    // --- the runs; all collective over the world, called in the same
    // order by every process ---
    // One run in this process; the final cost of State.
    float SARun(unsigned long runlength);
    // One run in every process; on world rank 0 the best final cost, on
    // the others 0 (so that their sums stay neutral).
    float ParallelRun(unsigned long runlength);
    float ParallelRuns(int minimum_runlength, int maximum_runlength, float betta_runtime,
                       int samples);
    float PhaseTwo(int minimum_runlength, int maximum_runlength, float betta_runtime, int samples);
    void Collect_Ebest(MPI_Comm comm);
    // Every process together: whether a process of the job was interrupted
    // or told of an interrupt (then the experiment ends early).
    bool StopAgreed();
    float MIR();
    float SequentialMIR();
    // The older form of SequentialMIR (the fitted runs, their mean cost).
    // Reached by no configuration: kept as an entry point of the interface.
    float oldMIR();

    // --- the fit, on world rank 0 (the others return at once) ---
    void Setup();
    void ComputeDeltaCost();
    void ComputePowerLawFit();
    // The run length N1 at which the fitted gap falls to Epsilon times the
    // reference cost; the neighbourhood size when it cannot be calculated.
    unsigned long ComputeN1_MIR(float Alpha_pr, double K_pr);

    // --- the run lengths of an experiment ---
    // Most run lengths an experiment holds.
    static constexpr int MAX_RUN_LENGTHS = 100000;
    // Why an experiment with these values cannot run (its run lengths
    // would not advance, there would be none, or too many); empty when it
    // can.
    static std::string CheckExperiment(int minimum_runlength, int maximum_runlength,
                                       float betta_runtime, int samples);
    // From the minimum while below the maximum, each the previous one times
    // betta_runtime rounded up; at most MAX_RUN_LENGTHS + 1 values (more
    // mean the experiment is refused).
    static std::vector<int> RunLengths(int minimum_runlength, int maximum_runlength,
                                       float betta_runtime);

    // --- read access for tests and diagnostics ---
    int GetNumberOfProcessors() const { return number_of_processors; }

protected:
    // The scheduler as the MIR schedule; null when another one is installed.
    SA_MIRScheduler* MIRCooler();
    // The annealing loop of one run, from the prepared schedule to Frozen.
    void RunLoop();
    // Restarts State from the start solution, with the schedule's energy
    // set from it, for a run of runlength moves.
    void StartRun(unsigned long runlength);
    // The frame of an experiment: its begin (the job's run when job), its
    // end, and the verbose notice of the second phase; the files are
    // WriteRunResults'.
    RunBegin ExperimentBegin(bool job);
    RunEnd ExperimentEnd();
    void AnnouncePhaseTwo();
    void WriteRunFiles(const RunEnd& how) override;
    // The statistics line of the best process (rank 0 appends it to the log
    // file) and the best solution's files; its cost. Collective over the
    // world.
    float WriteRunResults();
    // Rank 0: the result files of the fit under pics/.
    void WriteResultFiles();
    // The checks after the section was read (ok: it ended with its "}"),
    // agreed among the processes; ReadConfig's result.
    int FinishReading(int ok);
    // The cost the gaps are measured against.
    float ReferenceCost() const;
    // The algorithms that run nothing: their results 1 and 0.
    float NoRunOne() { return 1.0f; }
    float NoRunZero() { return 0.0f; }

    SA_Output samirsolvoutput;
    char processor_name[MPI_MAX_PROCESSOR_NAME];
    int number_of_processors;
    float Alpha_MIR;
    float MinusAlpha_MIR;
    float Alpha_MIR_old;
    float MinusAlpha_MIR_old;
    float Alpha_praxis;
    float K_MIR;
    float K_MIR_old;
    double K_praxis;
    float Ebest;
    float Ebest_user;
    float Estar;
    // Per run length: this process's sum of final cost / samples (every
    // process); on world rank 0 the sums over the processes, the gaps and
    // their logarithms. Sized once, so that the trace variables that show
    // their first elements stay valid.
    std::vector<float> EndCost;
    std::vector<float> AverageCost;
    std::vector<float> DeltaCost;
    std::vector<float> LogDeltaCost;
    float B_MIR;
    float LogB_MIR;
    float LogK_MIR;
    float B_MIR_old;
    float LogB_MIR_old;
    unsigned long N1_MIR;
    unsigned long N1_MIR_old;
    float Epsilon;
    float Derivation;
    int Fraction;
    int s_MIR;
    int Ns_MIR;
    int Nq_MIR;
    int q_MIR;
    std::vector<int> RunLength;  // world rank 0
    int Minimum_RunLength;
    int Maximum_RunLength;
    int Run_number;
    float Betta_Runtime;
    float RunFactor;
    int Samples;
    double EndSolutionQuality;
    SA_RUN_TYPE MIR_Daten;
    float Steptime;
    float Runtime;
    float Sigma;

    // Texts of the result files, made by the fit and written together.
    std::string PowerLaw_average;
    std::string PowerLaw_outputfile;
    std::string PowerLaw_fit;
};

#endif
