// Geometric cooling schedule for parallel runs: the rules of the sequential
// geometric schedule, with the chain length agreed among the processes at
// the warming-up and divided among the clusters by a selectable rule, the
// acceptance-mode frozen test on the masters' mean acceptance ratio, and a
// warming-up that averages the start temperature over the processes.
#ifndef QUENCHEL_SA_EASYSCHEDULER_H
#define QUENCHEL_SA_EASYSCHEDULER_H

#include <iosfwd>
#include <mpi.h>
#include <vector>

#include "SA_ClusteringScheduler.h"

class SA_EasyScheduler : public SA_ClusteringScheduler {
public:
    SA_EasyScheduler();

    int Equilibrium() override;
    void UpdateTemperature() override;
    int Frozen() override;
    ~SA_EasyScheduler() override = default;
    SA_Output* GetSchedulerOutput() override { return &saeasyoutput; }
    int ReadConfig(std::istream& config) override;
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    void StateFields(SA_StateFields& fields) override;
    void ShowConfig(std::ostream& out) override;
    void CreateLog(std::ostream& out, MPI_Comm comm) override;
    void WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm) override;
    void SetClusterNumber(unsigned long n_clu, unsigned long clu_size) override;

    using SA_ParScheduler::CreateLog;
    using SA_ParScheduler::WarmingUp;

    void SetCoolingRatio(float r) { CoolingRatio = r; }
    // Changes the frozen limit and renews the ring buffer of end-of-chain
    // energies; meant to be called before annealing starts.
    void SetFrozenLimit(unsigned long lim);

    unsigned long GetMaxChainLength() { return MaxChainLength; }
    unsigned long GetMaxChainLength0() { return MaxChainLength0; }

protected:
    SA_Output saeasyoutput;
    char SubChainReductStr[9] = "linear";  // "linear", "sqrt" or "none"
    float CoolingRatio = 0.9f;
    // negative: stagnation mode
    float MinAccRatio = static_cast<float>(LOWER_ACCEPTANCE_RATIO);
    float subchainfactor = 1.0f;
    int SubChainReduct = 1;  // 1 linear, 2 square root, 3 none
    // bound of this process's cluster; 0: not yet determined
    unsigned long MaxChainLength = 0;
    unsigned long MaxChainLength0 = 0;  // undivided chain length of one temperature
    unsigned long frozen_count = 0;
    unsigned long frozen_limit = CFROZEN;
    // Ring buffer of the energies at the end of the last frozen_limit chains
    // (allocated up to a modest size at once, grown while not yet wrapped).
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
