// Geometric cooling schedule of the sequential solver: chains of a fixed
// length derived from the neighbourhood size, the temperature multiplied by
// a constant ratio after each chain, frozen after a number of unproductive
// chains in a row (acceptance ratio below a minimum, or, in the stagnation
// mode, the end-of-chain energy no longer changing).
#ifndef QUENCHEL_SA_SEQEASYSCHEDULER_H
#define QUENCHEL_SA_SEQEASYSCHEDULER_H

#include <vector>

#include "SA_Scheduler.h"

class SA_SeqEasyScheduler : public SA_Scheduler {
public:
    SA_SeqEasyScheduler();

    void WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b) override;
    int Equilibrium() override;
    void UpdateTemperature() override;
    int Frozen() override;
    ~SA_SeqEasyScheduler() override = default;
    SA_Output* GetSchedulerOutput() override { return &saseqeasyoutput; }
    int ReadConfig(std::istream& config) override;
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    void StateFields(SA_StateFields& fields) override;
    void ShowConfig(std::ostream&) override {}

    void SetCoolingRatio(float r) { CoolingRatio = r; }
    // Equilibrium holds once a chain has more iterations than this (or the
    // time limit is exceeded).
    unsigned long GetChainLength() const { return MaxChainLength; }
    // Changes the frozen limit and renews the ring buffer of end-of-chain
    // energies; meant to be called before annealing starts.
    void SetFrozenLimit(unsigned long lim);

protected:
    SA_Output saseqeasyoutput;
    float CoolingRatio = 0.9f;
    // negative: stagnation mode
    float MinAccRatio = static_cast<float>(LOWER_ACCEPTANCE_RATIO);
    float subchainfactor = 1.0f;
    unsigned long MaxChainLength = 0;  // 0: not yet determined
    unsigned long MaxChainLength0 = 0;
    unsigned long frozen_count = 0;
    unsigned long frozen_limit = CFROZEN;
    // Ring buffer of the energies at the end of the last frozen_limit
    // chains. It is allocated up to a modest size at once and grows while
    // it has not yet wrapped, so that a huge limit costs nothing up front.
    std::vector<float> LastSolutions = std::vector<float>(CFROZEN, 0.0f);
    float FrozenSum = 0.0f;
    float Mean = 0.0f;
    unsigned long pos = 0;  // next slot to be written
    int full = 0;           // 1 once the buffer has wrapped

private:
    // The rules this schedule shares with the other geometric one.
    friend struct Geometric;

    void Enqueue();
};

#endif
