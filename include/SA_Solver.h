// Base of every solver: the problem and its two solutions, the scheduler,
// the file names and output policies, the phase times of a run, the run log,
// the best-solution files and the hill climber run on an interrupt.
#ifndef QUENCHEL_SA_SOLVER_H
#define QUENCHEL_SA_SOLVER_H

#include <ctime>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "SA_Output.h"
#include "SA_OutputPath.h"
#include "SA_Progress.h"
#include "SA_Problem.h"
#include "constants.h"

class SA_Scheduler;
class SA_StateFields;
class SA_Observer;
class SA_Progress;
class ObserverSet;

// How the solution file is written: by the solver through the solution's
// stream output, or by the problem itself.
enum WriteFctT { STREAM = 0, PATH = 1 };
// When existing solution files are replaced.
enum OvwrtMode { NEVER = 0, BETTER = 1, ALWAYS = 2 };

class SA_Solver {
public:
    explicit SA_Solver(SA_Problem& prb);

    // --- virtual operations, in slot order ---
    virtual ~SA_Solver();
    // Chains the trace object to the scheduler's and returns it.
    virtual SA_Output* GetSolverOutput();
    // Reads the "SA_Solver" section; 1 when it ended with its "}".
    virtual int ReadConfig(std::istream& config);
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    virtual void ShowConfig();
    virtual void OutputStatistics(std::ostream& output);
    // The run log: with write, the line goes to standard output and is
    // appended to the log file; without, it is only printed.
    virtual void WriteLog(bool write);
    // Writes the one-line run log (newline included) to output.
    virtual void CreateLog(std::ostream& output);
    // The run log line of this process's last finished run, as WriteLog
    // printed it (without its line end); empty before.
    const std::string& GetLogLine() const { return LogLine; }
    // Reports the best solution and stores it under the overwrite policy.
    virtual void WriteSolution();
    // Runs the configured algorithm; the best cost.
    virtual float RunAnnealing() = 0;

    SA_Solver(const SA_Solver&) = delete;
    SA_Solver& operator=(const SA_Solver&) = delete;

    // 0 after a run that did what was asked; 1 when RunAnnealing could not
    // do it (an unknown algorithm, a failed self-test). The program's exit
    // status.
    // Also 1 when a result the user asked for (solution, cost or log file)
    // could not be saved.
    int GetRunStatus() const;

    // With "checkpoint S": stores the best solution through the overwrite
    // policy when at least S seconds of wall time have passed since the last
    // time and it has improved since. Cheap enough for every end of a
    // chain; does nothing without "checkpoint" or a solution file.
    // mid_chain: called after a step whose equilibrium test is still to
    // come (a poll point), not at the end of a chain; a run state taken
    // here says so.
    void CheckpointIfDue(bool mid_chain = false);

    // Attaches an observer (SA_Observer.h) for the runs of this solver; the
    // caller keeps it alive as long as the solver, or hands it over.
    void AddObserver(SA_Observer& observer);
    void AddObserver(std::shared_ptr<SA_Observer> observer);
    // The end of a run for the observers, once the run and its files are
    // finished: interrupted tells whether an interrupt or a stop ended it.
    // In a job of several processes every process calls it together
    // (process 0 learns the job's best); nothing happens without observers
    // in any of them.
    void NotifyRunEnd(bool interrupted);
    // The files and directories this process will write in the run: the
    // solution and cost files and the log file where this process writes
    // them, the scheduler's picture directory.
    std::vector<SA_OutputPath> OutputPaths() const;
    // Checks them before the run: a line naming each one that cannot be
    // written; true when all can be.
    bool CheckOutputPaths() const;

    // After a run of a parallel job (every process together; nothing
    // otherwise): world rank 0 prints the job's one summary line
    //   Job summary: best cost B on rank R of N; files written: F...; wall time W s
    // (the job's best cost and the rank that holds it, the files any
    // process wrote, "none" without any, and the wall seconds of the
    // longest process since its solver was made); "Job summary:
    // interrupted; ..." after an interrupt.
    void SummarizeJob(bool interrupted);
    // "quiet on": the banner and the remarks are left out of the console.
    bool IsQuiet() const { return Quiet; }

    SA_Solution* GetCurrentSolution() { return State; }
    SA_Solution* GetBestSolution() { return BestSolution; }
    // Descent from the best solution, taking every improving neighbour,
    // until GetLocalN() proposals in a row failed; then WriteSolution().
    void HillClimber();
    // The end of a run of one process that an interrupt ended (its loop left
    // at a poll point): after the first interrupt the best so far is
    // written, improved by the hill climber and written again; after the
    // second it is only written; the third ends the process at once.
    void ConcludeInterruptedRun();

protected:
    // --- the run frame ---
    // Every algorithm's run begins with BeginRun and ends with EndRun: the
    // shared start (states, clock, warming-up, display, the chain's start,
    // progress) and the shared end (interrupt, times, post-processing, log
    // and solution files), written once. A field of RunBegin or RunEnd names
    // each place where algorithms truly differ; the defaults are those of
    // the independent chains of a parallel job.

    // How the chain starts once the warming-up is done: from a fresh
    // standard start (or the stored solution), or from where the warming-up
    // walk ended unless the start is a stored solution, which is taken up
    // again; and whether the restarted state's energy is a new start energy
    // (SetStartE, the statistics start over) or only the current one.
    enum class Restart { Always, StoredOnly };
    enum class StartEnergy { New, Current };
    // Who shows the configuration: every process, or rank 0 of the job.
    enum class Display { Everyone, JobRoot };
    // When: after the warming-up, or first of all.
    enum class DisplayAt { AfterWarmUp, First };
    struct RunBegin {
        // All processes of the job run together: the interrupt notices of
        // a parallel run are opened (after `ready`).
        bool job = true;
        Display display = Display::Everyone;
        DisplayAt display_at = DisplayAt::AfterWarmUp;
        // The processes that warm up together (a sequential solver's
        // scheduler warms up alone).
        MPI_Comm warm_up = MPI_COMM_SELF;
        Restart restart = Restart::Always;
        StartEnergy energy = StartEnergy::Current;
        // The algorithm's phases set up the states and warm up themselves
        // (BeginStates), each anew: the frame does neither, nor the start
        // of the chain.
        bool per_phase = false;
        // Whether this process prints the progress lines.
        bool reports = true;
        // Once the states are set up: false means the run cannot begin.
        std::function<bool()> ready;
        // Right after the display.
        std::function<void()> displayed;
        // How a resumed run ("StartSolution Resume") puts its states back
        // in place of the warming-up and the start of the chain; empty:
        // ResumeStates.
        std::function<void()> resume;
    };
    // False when `ready` refused the run: nothing else was done, and
    // RunStatus is 1.
    bool BeginRun(const RunBegin& how);
    // The states, the clock and the warming-up over warm_up: a phase's own
    // start in an algorithm of several phases.
    void BeginStates(MPI_Comm warm_up);
    // The chain's start after the warming-up, as restart and energy say. The
    // best energy and solution are seeded with the state the chain starts
    // from, so that a run never ends worse than where it started.
    void StartChain(Restart restart, StartEnergy energy);
    // At the end of every chain of the run: the progress line when one is
    // due.
    void ChainEnded();

    // What the annealing time counts from: the chain's start, or the
    // beginning of the run.
    enum class Timed { Annealing, WholeRun };
    // What EndRun returns: the scheduler's best energy, or the cost of the
    // best solution.
    enum class Returns { BestEnergy, BestSolutionCost };
    struct RunEnd {
        // The loop left at an interrupt (a parallel run asks the job).
        bool interrupted = false;
        // The loop stopped after a step (a poll point): when the run was
        // interrupted, its state is kept before the hill climb.
        bool keep_state = false;
        Timed timed = Timed::Annealing;
        // The time limit's message when the limit ended the run (an
        // algorithm of many runs reports it per run).
        bool limit_message = true;
        // Every process receives the best solution first (with
        // "broadcastbest").
        bool share_best = false;
        // A parallel job's log is written by rank 0 of log_masters, of the
        // lines built over log_slaves, where writes_log; the solution files
        // by the process with the best; solution_first: before the log.
        MPI_Comm log_masters = MPI_COMM_WORLD;
        MPI_Comm log_slaves = MPI_COMM_SELF;
        bool writes_log = true;
        bool solution_first = false;
        Returns returns = Returns::BestEnergy;
        // After the annealing time is taken, after the post-processing,
        // after the files are written.
        std::function<void()> annealed;
        std::function<void()> postprocessed;
        std::function<void()> written;
    };
    // The end of a run (an interrupted one only as far as the solver ends
    // it itself); what `returns` says.
    float EndRun(const RunEnd& how);

    // The frame's steps that differ by solver: the report of the start
    // solution with the states' set-up (SetUpStates), the warming-up over
    // comm, whether the run was interrupted (the loop saw it: seen), the
    // end of an interrupted run before the algorithm returns, the best
    // solution shared, the log and solution files.
    virtual void InitStates();
    virtual void WarmUp(MPI_Comm comm);
    virtual bool RunInterrupted(bool seen);
    virtual void FinishInterruptedRun();
    virtual void ShareBest();
    virtual void WriteRunFiles(const RunEnd& how);

    // The descent of HillClimber without the writing. In a parallel run a
    // second interrupt gives the rest of the descent up.
    void Climb();
    // Longest name a file-name member holds: a token of the configuration
    // (BUFLEN - 1 characters) plus the derived suffixes ".solution.cost".
    static constexpr int NAMELEN = BUFLEN + 16;

    // The self-test of the problem implementation, around the solver's own
    // InitStates: first the neighbourhood size (reported; a bad one is
    // replaced by 1000), then, with the states set, undo and commit of that
    // many neighbours against the reported and the recomputed costs. 1
    // when every check passed.
    float SelfTestNeighbourhoodSize();
    int SelfTestSteps(float Length);

    // Makes the start solution as "StartSolution" says: the problem's
    // initial or random solution, or a copy of the one read from
    // "startsolutionfile".
    void MakeStartSolution(SA_Solution& sol);
    // The restart of a chain after the warming-up: the problem's initial
    // solution, or the one read from "startsolutionfile".
    void RestartSolution(SA_Solution& sol);
    // "Rnd", "Init", "File" or "Resume": the start solution in the run log.
    const char* StartSolutionTag() const;

    // "StartSolution Resume": the run goes on from its run state, kept
    // beside the solution file, instead of starting afresh.
    bool Resuming() const { return ResumeRun; }
    // Creates the two solutions if needed, reads this process's run state
    // and puts the run back where it was saved: the scheduler, the random
    // generators, the current and the best solution. A state that cannot be
    // resumed (missing, damaged, of another instance, configuration, run or
    // job) ends the program with status 1 after its message; in a job every
    // process ends so, together.
    void ResumeStates();
    // Set by the algorithms that can be resumed: every checkpoint then also
    // keeps the whole run state.
    bool KeepsRunState = false;
    // After ResumeStates: the state was taken after a step whose
    // equilibrium test was still to come; the loop asks it first.
    bool ResumedMidChain() const { return ResumeMidChain; }
    // An interrupt left the loop after a step, before its equilibrium
    // test: with "checkpoint" the run state is kept now, before the hill
    // climb changes the current solution, so that a resumed run goes on
    // from this very step.
    void KeepStateAtInterrupt();
    // For an algorithm whose processes meet as a whole (ExchangeAlg), whose
    // states must all be of the same moment. RunStateDue is rank 0's
    // question at a meeting: true when "checkpoint S" seconds of wall time
    // have passed since the last state (and a solution file is named).
    // SaveJobState, collective over the world, gathers every process's run
    // state, with the algorithm's own fields (own), into one file beside
    // the solution file; ResumeJobState, collective too, is ResumeStates
    // from that file.
    // At the start of RunAnnealing: with "StartSolution Resume" and an
    // algorithm not among those that can be resumed, says so (once per
    // job), makes the run fail (status 1) and returns true.
    bool ResumeRefused(std::initializer_list<const char*> resumable);
    bool RunStateDue();
    void SaveJobState(const std::function<void(SA_StateFields&)>& own);
    void ResumeJobState(const std::function<void(SA_StateFields&)>& own);
    // "Random", "Initial" or "File": the start solution in the display.
    const char* StartSolutionWord() const;
    // The log line with the fields every run log line ends with appended
    // before its line end: " Seed=" the seed, " Start=" the local date and
    // time the solver was made, " Wall=" the wall seconds since then.
    std::string WithRunFields(const std::string& line) const;

    // Collective over comm: the best of the processes' best costs, in full
    // precision where the problem offers it, as the log prints it
    // (meaningful in rank 0 of comm).
    std::string ReducedBestCostText(MPI_Comm comm);

    // After the log line was appended: a log file that was asked for and
    // cannot be written makes the run fail (GetRunStatus).
    void NoteLogFailure();

    // The start of every run's chain: the two solutions created on first
    // use, the start solution made (its time in InitialSolutionTime), the
    // scheduler's start and best energies set from it and the best solution
    // a copy of it. True when the solutions were created now (the derived
    // solvers then report the start solution).
    bool SetUpStates();
    // The end of every run's annealing, started at start: the time-limit
    // message when the scheduler's limit ended it, and the annealing time.
    void EndAnnealing(time_t start);
    // The message of a limit of processor or wall time that ended a run.
    void ReportTimeLimit();
    // At a chain end or poll point: true once the best cost has reached the
    // scheduler's target cost; the first time it says so.
    bool TargetReached();
    // The problem's post-processing of the best solution, timed.
    void Postprocess();

    // The start of the annealing and the end of each of its chains (after
    // the temperature step) for the progress lines, when there are any, and
    // the observers.
    void WatchStart(SA_Progress* progress, SA_Scheduler& cooler);
    void WatchChainEnd(SA_Progress* progress, SA_Scheduler& cooler);

    // Replaces the algorithm name. The text lives in a fixed buffer, so the
    // trace variable that shows it stays valid; longer names are cut.
    void SetAlgorithm(const char* name);
    // The rows the solvers' readers share ("algorithm" sets the name).
    friend struct SolverReading;

    SA_Output sasolvoutput;
    char InitialSolutionStr[8];
    // File names; an empty text means "not set". Fixed buffers because the
    // trace object keeps their addresses for its whole life.
    char ConfigFileName[NAMELEN];
    char DataFileName[NAMELEN];
    char OutputFileName[NAMELEN];
    char SolutionFileName[NAMELEN];
    char SolutionCostFileName[NAMELEN];
    WriteFctT WriteFct;
    OvwrtMode OverwriteSolution;
    int VerboseMode;
    time_t FileReadTime;
    time_t InitialSolutionTime;
    time_t SATime;
    time_t PostprocTime;
    SA_Scheduler* Cooler;
    SA_Problem* P;
    SA_Solution* State;
    SA_Solution* BestSolution;
    void (SA_Problem::*GetInitialSolution_fp)(SA_Solution&);
    char Algorithm[BUFLEN];
    // See GetRunStatus; set by RunAnnealing.
    int RunStatus;
    // Seconds of wall time between two progress lines ("progress"); 0: none.
    double ProgressInterval = 0.0;
    // See GetLogLine; set where the line is made.
    std::string LogLine;
    // Their form ("progressformat") and file ("progressfile"; empty:
    // standard output).
    SA_Progress::Form ProgressForm = SA_Progress::Form::Text;
    std::string ProgressFile;
    SA_Progress::Settings ProgressSettings() const { return {ProgressInterval, ProgressForm, ProgressFile}; }
    // false: the log file and the solution files are left to another
    // process of the job (the log line and the best cost are still printed).
    bool WritesFiles;

private:
    // The frame's display: ShowConfig where how.display says, then
    // how.displayed.
    void ShowRunConfig(const RunBegin& how);
    // When the run began and its chain started (wall seconds), and the
    // run's progress lines.
    time_t run_begun = 0;
    time_t chain_started = 0;
    std::unique_ptr<SA_Progress> run_progress;

    // The scheduler's Better, or the process-wide direction without one.
    bool IsBetter(float a, float b);
    // The solution and cost files of WriteSolution under the overwrite
    // policy (no report of the cost).
    void StoreBest();

    // Null until an observer is attached.
    std::unique_ptr<ObserverSet> Observers;

    // Trace variables 1 to 5 are registered by the first successful reading
    // of the section only.
    bool NamesRegistered;
    // The target cost's message has been printed.
    bool TargetAnnounced = false;
    bool Quiet = false;

    // Wall time (seconds since the epoch) when the solver was made.
    double RunStart;
    // "checkpoint": seconds between stored results; 0 is off.
    double CheckpointInterval;
    double LastCheckpoint;
    bool Checkpointed;
    double CheckpointCost;
    // The run state of this process at a checkpoint (KeepsRunState).
    void SaveRunState(bool mid_chain);
    bool ResumeMidChain = false;
    // The state file of this process.
    std::string RunStatePath() const;
    bool ResumeRun = false;
    bool RunStateFailed = false;  // said once that the state cannot be written
    double LastRunState = 0.0;    // wall time of the last state of a job
    // The end of a resume that failed in this process (error) or in
    // another one of the job; nothing when every process can go on.
    static void EndUnlessResumed(std::string error);
    // "StartSolution File" with "startsolutionfile": the solution read.
    bool StartFromFile;
    std::string StartSolutionFileName;
    SA_Solution* FileStartSolution;
};

#endif
