// Base of every cooling schedule: acceptance, energy and temperature
// bookkeeping, counters and statistics, configuration, warming-up, the
// processor-time limit and the optional picture files.
#ifndef QUENCHEL_SA_SCHEDULER_H
#define QUENCHEL_SA_SCHEDULER_H

#include <cstddef>
#include <ctime>
#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

#include "SA_Output.h"
#include "SA_Problem.h"
#include "constants.h"

class SA_StateFields;

class SA_Scheduler {
public:
    SA_Scheduler();

    // --- virtual operations, in slot order ---
    virtual void WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b);
    virtual int Equilibrium() = 0;
    virtual void UpdateTemperature() = 0;
    virtual int Frozen() = 0;
    // Acceptance decision only (counts an acceptance, records nothing else).
    virtual int TryAcceptance(float new_cost);
    // Decision plus recording of the iteration.
    virtual int Accept(float new_cost);
    virtual ~SA_Scheduler();
    virtual SA_Output* GetSchedulerOutput();
    virtual void ResetBestE();
    virtual void Reset();
    virtual int ReadConfig(std::istream& config);
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    virtual void ShowConfig(std::ostream& out);
    virtual void CreateLog(std::ostream& output);
    // The members a run state keeps (SA_StateFields.h): everything a run
    // changes, so that a resumed run goes on exactly where it was saved. A
    // derived schedule calls its base class's list, then names its own.
    virtual void StateFields(SA_StateFields& fields);
    // After its fields were restored: a schedule that keeps references to
    // the run's problem and solutions (as its warming-up makes them) takes
    // those of the resumed run. Default: nothing.
    virtual void Resumed(SA_Problem& P, SA_Solution& s, SA_Solution& b);
    // For a schedule with a proposal budget: true, with the proposals made
    // and the budget (0: none); false for the schedules without one.
    virtual bool ProposalBudget(unsigned long& made, unsigned long& budget) const;

    SA_Scheduler(const SA_Scheduler&) = delete;
    SA_Scheduler& operator=(const SA_Scheduler&) = delete;

    // --- energy bookkeeping ---
    void SetStartE(float e);
    float GetStartE();
    float GetE();
    float GetBestE();
    void SetNewE(float e);
    void LetOldE(int numb);
    // Makes e the current energy without counting an iteration or touching
    // the statistics: for a chain that restarts from another state.
    void SetCurrentE(float e) { E = e; }
    // e becomes the best energy when it is strictly better than the best so
    // far (or there is none yet): for a chain that starts from a state of
    // energy e. 1 when it did; the caller then keeps that state as the best
    // solution.
    int SeedBestE(float e);
    // Once per annealing step: inline.
    int BestFound() { return BestFlag; }
    // 1 when a is strictly better than b under OptType.
    int Better(float a, float b);

    // --- temperature ---
    void SetStartT(float t);
    void SetNewT(float t);
    float GetStartT();
    float GetT();
    // T / StartT; once per annealing step: inline.
    float GetRelativeT() { return T / StartT; }

    // --- counters and statistics ---
    unsigned long GetTotalIter();
    unsigned long GetNIter();
    unsigned long GetTotalAccepts();
    unsigned long GetTotalUpdates();
    float GetMean();
    float GetSigma();
    float GetRunMean();
    float GetRunSigma();
    float GetAcceptRatio();
    float GetUpdateRatio();

    // --- configuration, time limit, warming-up ---
    void OutputSubchainStatistics(std::ostream& output);
    // Starts the time limit: the processor time is read now.
    void StartClock();
    // 1 once the whole seconds of processor time since StartClock are at
    // least timelimit; a limit of 0 holds at once, a negative one never.
    // Cheap enough to be asked after every proposal: the clock is read only
    // every so many recorded iterations, about once per millisecond of
    // processor time at the rate measured between the readings. Between two
    // recorded iterations every call gives the same answer, so whatever ends
    // a run and whatever reports on it afterwards agree.
    int TimeExceeded();
    // The processor time of the process in clock ticks (CLOCKS_PER_SEC per
    // second), as the time limit reads it. Schedules that measure processor
    // time for a decision read it here too.
    static clock_t ProcessorTime();
    // The time limit in whole seconds of processor time (negative: none)
    // and the processor time of StartClock, for reports on a run's progress.
    long GetTimeLimit() const { return timelimit; }
    // The wall-clock limit ("walltime"): seconds of wall time since the
    // scheduler was made (it is made when its section is read); negative:
    // none. TimeExceeded holds once either limit is reached.
    double GetWallLimit() const { return walllimit; }
    // A limit of processor time or of wall time is set.
    bool HasTimeLimit() const { return timelimit >= 0 || walllimit >= 0.0; }
    // The wall limit was reached at the last reading of the clocks.
    bool WallLimitReached() const { return wallreached; }
    // The processor time (in seconds of ProcessorTime) at which the first of
    // the two limits is reached, as far as can be told now (infinity without
    // a limit): StartClock's time plus timelimit, and now plus the wall
    // seconds left counted at the share of the processor this process has
    // had since StartClock (under load a wall second holds less than a
    // processor second). In the past once a limit has been passed.
    double LimitEndSeconds() const;
    // The target cost ("targetcost"): the run ends at the first chain end
    // (or poll point of a parallel run) after the best energy reaches it.
    bool HasTargetCost() const { return targetset; }
    float GetTargetCost() const { return TargetCost; }
    // The best energy is at least as good as the target cost (false
    // without one).
    bool TargetReached() const;
    clock_t GetStartTime() const { return starttime; }
    // Makes source the clock of ProcessorTime (null: the standard clock()),
    // e.g. a controllable clock in tests. Process-wide.
    static void SetProcessorClock(clock_t (*source)());
    int AartsRecommended();
    double AartsWarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, long Length);

    // --- picture files ---
    // The points are collected in memory and handed to the files in whole
    // lines: at the end of every chain (SetNewT), when a buffer is full and
    // here. The destructor and the end of the process (exit) flush too.
    void FlushPictureFiles();
    // True when a picture directory is configured: every recorded
    // iteration adds a point.
    bool WritesPictureFiles() const { return PictureDirectory[0] != '\0'; }
    // The picture directory; empty when none is configured.
    const char* GetPictureDirectory() const { return PictureDirectory; }
    // Flushes the picture files of every scheduler that has them open: for
    // ways out of the process that skip destructors.
    static void FlushAllPictureFiles();
    // The lines of a picture file not yet written: the first `used`
    // characters of `text`.
    struct PictureLines {
        std::vector<char> text;
        std::size_t used = 0;
    };

protected:
    // --- helpers of the configuration readers of all schedules ---
    // Rounds a chain length up to a count; zero for values that are not
    // positive (or NaN), the largest count for values beyond its range.
    static unsigned long CeilCount(float x);
    // Picks the warming-up mode from InitAccRatio and StartT.
    void ChooseWarmingUpMode();

    SA_Output saoutput;
    char opttypename[4];
    char warminguptype[15];
    int wt;
    clock_t starttime;
    long timelimit;
    double walllimit;
    float TargetCost;
    bool targetset;
    int BestFlag;
    float StartT;
    float T;
    float InitAccRatio;
    float AccRatio;
    unsigned long n_iter;
    unsigned long n_accepts;
    unsigned long n_updates;
    unsigned long n_dT;
    unsigned long total_iter;
    unsigned long i_subchain;
    unsigned long total_accepts;
    unsigned long total_updates;
    unsigned long overall_iter;
    // Energy updates of the current chain that changed the energy; a chain
    // without any did not get anywhere.
    unsigned long n_moved;
    float E;
    float StartE;
    float BestE;
    float ThresholdValue;
    double Sum;
    double Sum2;
    double SumRun;
    double Sum2Run;
    // Directory of the picture files; empty means none are written. A
    // configuration token has at most BUFLEN - 1 characters, so any path
    // fits, and the array never moves: trace variable 23 points at it.
    char PictureDirectory[BUFLEN];
    std::ofstream CostFunction;
    std::ofstream Temperature;
    std::ofstream BestCostFunktion;
    // Whole lines not yet written to the stream of the same name.
    PictureLines CostFunctionLines;
    PictureLines TemperatureLines;
    PictureLines BestCostFunktionLines;

private:
    // The step of acceptance and bookkeeping, run on these members or, by
    // the sequential loop for a chain of the known schedules, on locals
    // that are written back here.
    friend struct StepKernel;
    friend class ChainBookkeeping;
    friend struct ScheduleReading;

    // The picture-file points of a recorded iteration: the energy, and the
    // best energy when it is a new one.
    void AddPoints(bool new_best);

    // GetAcceptRatio with total_iter at the value total.
    float AcceptRatioAt(unsigned long total) const;
    // Reads the processor clock (and the wall clock under a wall limit) for
    // TimeExceeded and sets the stride of iterations until the next reading.
    void ReadClock();
    // Seconds of wall time since the epoch.
    static double WallSeconds();

    // The time limit's view of the clock: the whole seconds since
    // StartClock at the last reading, that reading, the overall_iter at it
    // and the iterations to pass before the next one.
    long clockseconds;
    clock_t clocklast;
    unsigned long clockiter;
    unsigned long clockstride;
    // Wall seconds (since the epoch) when the scheduler was made and at
    // StartClock; whether the wall limit was reached at the last reading.
    double wallstart;
    double clockwall;
    bool wallreached;
};

#endif
