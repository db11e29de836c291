// The clustering decision model: from the measured times of a clustered run
// it estimates the time per move at each level of the hierarchy and decides
// whether the run should rise to the next level. It only computes (and
// prints its diagnostics to the stream it is given); the clustering solver
// measures the times, exchanges them and acts on the decision, so the model
// can be checked from given measurements without any MPI job.
#ifndef QUENCHEL_CLUSTERINGMODEL_H
#define QUENCHEL_CLUSTERINGMODEL_H

#include <iosfwd>

#include "constants.h"

// What the model is given.
struct ClusteringMeasurements {
    // The processes of a cluster at each level.
    int nproc[MAXGROUPS] = {};
    // Per level the mean time of a cluster communication without a move
    // (comm[0]) and with one (comm[1]), measured before the run.
    double comm[2][MAXGROUPS] = {};
    // The level the run works at, and the same two times measured at it
    // during the last subchain (they replace the level's measured ones).
    int current = 0;
    double current_comm[2] = {0.0, 0.0};
    // Mean time of a trial (proposal and acceptance test) and of undoing
    // a rejected proposal.
    double trial = 0.0;
    double reset = 0.0;
};

// The outcome of one decision and the figures of its diagnostic line.
struct ClusteringDecision {
    bool decided = false;    // false: no estimate possible (no move, no acceptance, e0 < 1.1)
    bool rise = false;       // rise to the next level now
    bool too_early = false;  // the criterion held, but the next level has more processes than trials per acceptance
    bool top = false;        // the run works at its highest level already
    double e0 = 0.0;         // trials per move at the current level
    double t0 = 0.0;         // estimated time per move there
    double e1u = 0.0, e1a = 0.0, e1 = 0.0, t1 = 0.0;  // the same at the next level
    double e_single = 0.0;   // trials per acceptance of a single process
};

class ClusteringModel {
public:
    explicit ClusteringModel(const ClusteringMeasurements& m) : m(m) {}

    // Time per move at a level where a move takes e trials.
    double EstimateT(int level, double e) const;
    // The dilation (slow-down) of a level against a single process, e_one
    // trials per move alone and e_level at the level; prints its factors
    // ("Bei Clusterlevel ...") to out.
    double EstimateDilation(int level, double e_one, double e_level, std::ostream& out) const;
    // Speed-up times efficiency at level + 1 higher than at level; prints
    // the four figures ("E1 ...") to out.
    bool BetterEffSp(int level, double e_single, double e_first, double e_second,
                     std::ostream& out) const;
    // The decision at the current level, from the masters' mean update
    // and acceptance ratios of the last subchain. min_eff chooses the
    // criterion: above 1 speed-up times efficiency, in (0, 1] a bound on
    // the dilation (1 / min_eff), otherwise the time per move. verbose
    // adds the current level's dilation line. The criteria print to out.
    ClusteringDecision Decide(int maxcluster, double update_ratio, double accept_ratio,
                              double min_eff, bool verbose, std::ostream& out) const;

private:
    double Comm(int k, int level) const;

    ClusteringMeasurements m;
};

#endif
