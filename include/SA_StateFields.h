// The named fields of a run state: what a scheduler keeps of a run so that
// a run saved at a checkpoint ("checkpoint S") continues exactly where it
// stood when it is resumed ("StartSolution Resume").
//
// A scheduler lists its fields once, in SA_Scheduler::StateFields: the
// same list writes them into a state and reads them back, so the two can
// never disagree. A derived schedule first hands the fields to its base
// class, then names its own members. Every name is unique within one
// scheduler's list.
#ifndef QUENCHEL_SA_STATEFIELDS_H
#define QUENCHEL_SA_STATEFIELDS_H

#include <ctime>
#include <vector>

class SA_StateFields {
public:
    virtual ~SA_StateFields() = default;

    // Values kept exactly (floating-point ones bit for bit).
    virtual void Field(const char* name, int& value) = 0;
    virtual void Field(const char* name, long& value) = 0;
    virtual void Field(const char* name, unsigned long& value) = 0;
    virtual void Field(const char* name, float& value) = 0;
    virtual void Field(const char* name, double& value) = 0;
    virtual void Field(const char* name, std::vector<float>& value) = 0;
    virtual void Field(const char* name, std::vector<int>& value) = 0;
    // A reading of the processor clock (SA_Scheduler::ProcessorTime, in
    // clock ticks) or the same in seconds: kept as its distance from the
    // clock at the save, so that a resumed process, whose clock started
    // afresh, goes on with the processor time the run had already spent.
    virtual void Clock(const char* name, clock_t& ticks) = 0;
    virtual void ClockSeconds(const char* name, double& seconds) = 0;
};

#endif
