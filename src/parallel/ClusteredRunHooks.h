// Test and bench hooks of the clustered run and of the exchange run. They
// are read from the environment once, at the start of each such run:
//
//   QUENCHEL_CHECK_CLUSTER_STATE=K  after every K-th move of a cluster the
//       loop checks that all its members hold the same state and cost, and
//       at the end of the run that every process's best solution costs its
//       scheduler's best energy; a failed check ends the job. Unset or not
//       positive: no checks.
//   QUENCHEL_TARGET_COST=c  each process reports once, when its best cost
//       first reaches c: "n<rank>: target <c> reached after <s> s" (wall
//       seconds since the start of the run).
//   QUENCHEL_BENCH_REPORT  (any value) each process reports the trials of
//       the run and their wall time: "n<rank>: trials <n> in <s> s"; in an
//       exchange run process 0 reports the meetings and the swaps:
//       "n0: exchange meetings <m>, swaps <s> of <t>".
#ifndef QUENCHEL_CLUSTEREDRUNHOOKS_H
#define QUENCHEL_CLUSTEREDRUNHOOKS_H

struct ClusteredRunHooks {
    long check_every = 0;
    bool target_pending = false;
    float target_cost = 0.0f;
    bool bench_report = false;

    static ClusteredRunHooks FromEnvironment();
};

#endif
