// Least-squares fit of the power law that relates the length N of an
// annealing run (in trial moves) to the gap dC between the mean final cost
// of such runs and the best known cost:
//
//     dC(N) = (K / N)^alpha,   that is   ln dC = alpha * (ln K - ln N).
//
// The fit is a straight line through the points (ln N, ln dC). Points whose
// logarithms do not exist (a gap of zero or less, a run length below 1,
// values that are not finite) are left out, so that no NaN or infinity can
// come out of a fit.
#ifndef QUENCHEL_SA_POWERLAWFIT_H
#define QUENCHEL_SA_POWERLAWFIT_H

#include <cstddef>
#include <vector>

class SA_PowerLawFit {
public:
    // Why a point did or did not enter the fit.
    enum PointStatus {
        USED = 0,
        GAP_NOT_POSITIVE = 1,  // the runs reached or beat the best known cost
        NOT_FINITE = 2,        // run length or gap is NaN or infinite
        BAD_RUN_LENGTH = 3     // run length below 1
    };

    SA_PowerLawFit();

    // Fits the points (run_lengths[i], gaps[i]); both vectors have one entry
    // per point (the shorter length counts). Replaces any earlier fit.
    void Fit(const std::vector<double>& run_lengths, const std::vector<double>& gaps);

    // The slope exists: the usable points have at least two distinct run
    // lengths. Otherwise Alpha() is 0.
    bool HasSlope() const { return has_slope; }
    // K exists: the slope exists, alpha is not 0, and K is a finite
    // positive number. Otherwise K() and LogK() are 0.
    bool HasK() const { return has_k; }

    double Alpha() const { return alpha; }
    double LogK() const { return log_k; }
    double K() const { return k; }
    double MeanLnN() const { return mean_x; }
    double MeanLnGap() const { return mean_y; }

    std::size_t PointCount() const { return status.size(); }
    std::size_t UsedCount() const { return used; }
    PointStatus Status(std::size_t i) const { return status[i]; }

    // The fitted ln dC at a run length: alpha * ln K - alpha * ln N.
    double FittedLnGap(double run_length) const;

    // The run length N1 at which the fitted gap (K/N1)^alpha falls to
    // target_gap: N1 = floor(K * target_gap^(-1/alpha)), computed in double.
    // False (and *n1 untouched) when it is undefined or not a finite
    // number: alpha not positive, K or target_gap not finite and positive.
    static bool RunLengthFor(double alpha, double k, double target_gap, double* n1);

private:
    std::vector<PointStatus> status;
    std::size_t used;
    bool has_slope;
    bool has_k;
    double alpha;
    double log_k;
    double k;
    double mean_x;
    double mean_y;
};

#endif
