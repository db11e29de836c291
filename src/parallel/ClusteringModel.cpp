#include "ClusteringModel.h"

#include <cmath>
#include <ostream>

double ClusteringModel::Comm(int k, int level) const
{
    return level == m.current ? m.current_comm[k] : m.comm[k][level];
}

double ClusteringModel::EstimateT(int level, double e) const
{
    // e trials, all but the last one undone and followed by a communication
    // without a move, the last one by the communication of the move.
    return e * m.trial + (e - 1.0) * (m.reset + Comm(0, level)) + Comm(1, level);
}

double ClusteringModel::EstimateDilation(int level, double e_one, double e_level,
                                         std::ostream& out) const
{
    const double efficiency_ratio = 1.0 / ((m.nproc[level] - 1) / e_one + 1.0);
    const double t = EstimateT(level, e_level);
    const double waiting_ratio =
        t > 0.0 ? ((e_level - 1.0) * Comm(0, level) + Comm(1, level)) / t : 0.0;
    const double dilation = 1.0 / (efficiency_ratio * (1.0 - waiting_ratio));
    out << "Bei Clusterlevel " << level << " eff_r " << efficiency_ratio << " wait_r "
        << waiting_ratio << " dilation_r " << dilation << std::endl;
    return dilation;
}

bool ClusteringModel::BetterEffSp(int level, double e_single, double e_first, double e_second,
                                  std::ostream& out) const
{
    const double t0 = EstimateT(0, e_single);
    const double t1 = EstimateT(level, e_first);
    const double t2 = EstimateT(level + 1, e_second);
    const double sp1 = t1 > 0.0 ? t0 / t1 : 0.0;
    const double sp2 = t2 > 0.0 ? t0 / t2 : 0.0;
    const double n1 = m.nproc[level];
    const double n2 = m.nproc[level + 1];
    out << "E1 " << sp1 / n1 << " SE1 " << sp1 * sp1 / n1 << " E2 " << sp2 / n2 << " SE2 "
        << sp2 * sp2 / n2 << std::endl;
    return sp2 * sp2 / n2 > sp1 * sp1 / n1;
}

ClusteringDecision ClusteringModel::Decide(int maxcluster, double u, double a, double min_eff,
                                           bool verbose, std::ostream& out) const
{
    ClusteringDecision d;
    const int l = m.current;
    // No move, or no acceptance: nothing to estimate from; nearly every
    // trial moving: nothing to gain.
    if (!(u > 0.0) || !(a > 0.0)) return d;
    d.e0 = 1.0 / u;
    if (d.e0 < 1.1) return d;
    d.decided = true;
    d.e_single = 1.0 / a;
    d.t0 = EstimateT(l, d.e0);
    d.top = l >= maxcluster;
    if (!d.top) {
        // A move at the next level: the trials of its larger cluster find
        // one the sooner, by the update ratio and by the acceptance ratio.
        const double grow = static_cast<double>(m.nproc[l + 1]) / m.nproc[l];
        d.e1u = 1.0 / (1.0 - std::pow(1.0 - u, grow));
        d.e1a = 1.0 / (1.0 - std::pow(1.0 - a, static_cast<double>(m.nproc[l + 1]) / m.nproc[0]));
        d.e1 = (d.e1u + d.e1a) / 2.0;
        d.t1 = EstimateT(l + 1, d.e1);
    }
    if (verbose) EstimateDilation(l, d.e_single, d.e0, out);
    // The criteria compare with the next level, which the top level has not.
    bool criterion = false;
    if (!d.top) {
        if (min_eff > 1.0)
            criterion = BetterEffSp(l, d.e_single, d.e0, d.e1, out);
        else if (min_eff > 0.0)
            criterion = EstimateDilation(l + 1, d.e_single, d.e1, out) < 1.0 / min_eff;
        else
            criterion = EstimateT(l + 1, d.e1) < EstimateT(l, d.e0);
    }
    // More processes than trials per acceptance would mostly wait.
    d.too_early = criterion && !d.top && m.nproc[l + 1] > d.e_single;
    d.rise = criterion && !d.top && !d.too_early;
    return d;
}
