// Adaptive cooling schedule after Aarts for the clustering solver: the
// temperature decrement and the stop test of the sequential Aarts schedule,
// evaluated in a clustered run by the chief on the chain statistics of all
// cluster masters combined. The chain length is agreed among the processes
// at the warming-up and divided among the clusters; the warming-up averages
// the start temperature over the processes.
#ifndef QUENCHEL_SA_AARTSSCHEDULER_H
#define QUENCHEL_SA_AARTSSCHEDULER_H

#include <iosfwd>
#include <mpi.h>

#include "SA_ClusteringScheduler.h"

class SA_AartsScheduler : public SA_ClusteringScheduler {
public:
    SA_AartsScheduler();

    int Equilibrium() override;
    void UpdateTemperature() override;
    int Frozen() override;
    ~SA_AartsScheduler() override = default;
    SA_Output* GetSchedulerOutput() override { return &saaartsoutput; }
    int ReadConfig(std::istream& config) override;
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    void StateFields(SA_StateFields& fields) override;
    void ShowConfig(std::ostream&) override { saaartsoutput.OutputInit(); }
    // Collective over comm: rank 0 of comm writes the fragment.
    void CreateLog(std::ostream& out, MPI_Comm comm) override;
    // Collective over comm: the agreed chain length and the averaged start
    // temperature.
    void WarmingUp(SA_Problem& P, SA_Solution& s, SA_Solution& b, MPI_Comm comm) override;
    // The base effect, then the chain length of one cluster: L0 / n_clu.
    void SetClusterNumber(unsigned long n_clu, unsigned long clu_size) override;
    SA_AartsScheduler* LoopFactorSchedule() override { return this; }

    using SA_ParScheduler::CreateLog;
    using SA_ParScheduler::WarmingUp;

    // The loop factor of the next warming-up.
    void SetLoopFactor(float f) { subchainfactor = f; }
    float GetLoopFactor() { return subchainfactor; }
    unsigned long GetChainLength() { return L; }
    unsigned long GetChainLength0() { return L0; }
    float GetMeanbyT0() { return MeanbyT0; }
    float GetSmoothedMean() { return SmoothedMean; }

protected:
    SA_Output saaartsoutput;
    float subchainfactor = 1.0f;
    float delta = 0.1f;  // -1 keeps the temperature constant
    float epsilon = static_cast<float>(EPSILON);
    float omega = 0.8f;
    unsigned long L = UPPER_LOOP_BOUND;   // chain length bound of this process's cluster
    unsigned long L0 = UPPER_LOOP_BOUND;  // undivided chain length of one temperature
    unsigned long n_smooth = 10;          // traced only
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
