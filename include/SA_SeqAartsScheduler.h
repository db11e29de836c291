// Adaptive cooling schedule after Aarts for the sequential solver: chain
// length proportional to the neighbourhood size, a temperature decrement
// that adapts to the spread of the energy in the last chain (distance
// parameter delta), and a stop when the smoothed mean energy hardly changes
// with the temperature any more (stop parameter epsilon).
#ifndef QUENCHEL_SA_SEQAARTSSCHEDULER_H
#define QUENCHEL_SA_SEQAARTSSCHEDULER_H

#include "SA_Scheduler.h"

class SA_SeqAartsScheduler : public SA_Scheduler {
public:
    SA_SeqAartsScheduler();

    void WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b) override;
    int Equilibrium() override;
    void UpdateTemperature() override;
    int Frozen() override;
    ~SA_SeqAartsScheduler() override = default;
    SA_Output* GetSchedulerOutput() override { return &saaartsoutput; }
    int ReadConfig(std::istream& config) override;
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    void StateFields(SA_StateFields& fields) override;
    void ShowConfig(std::ostream&) override { saaartsoutput.OutputInit(); }
    void CreateLog(std::ostream& out) override;

    // Equilibrium holds once a chain has more iterations than this (or the
    // time limit is exceeded).
    unsigned long GetChainLength() const { return L; }

protected:
    SA_Output saaartsoutput;
    float subchainfactor = 1.0f;
    float delta = 0.1f;  // -1 keeps the temperature constant
    float epsilon = static_cast<float>(EPSILON);
    float omega = 0.8f;
    unsigned long L = UPPER_LOOP_BOUND;
    unsigned long L0 = UPPER_LOOP_BOUND;
    unsigned long n_smooth = 10;  // traced only
    float SmoothedMean = 0.0f;
    float LastSmoothedMean = 0.0f;
    float LastT = 0.0f;
    float MeanbyT0 = 0.0f;                                // mean energy at the start temperature
    float GlobalBestE = static_cast<float>(SA_INFINITY);  // traced only

private:
    // The rules this schedule shares with the other Aarts schedule.
    friend struct Aarts;
};

#endif
