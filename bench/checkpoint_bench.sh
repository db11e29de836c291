#!/usr/bin/env bash
# What "checkpoint S" costs: the same seeded runs of the QAP example on
# tai100a without checkpoints, with "checkpoint 1" and with "checkpoint
# 0.001" (a check at every end of a chain, and a store whenever the best has
# improved), sequential and with 4 processes (SA_ClusteringSolver, SeqAlg).
# The runs are identical apart from the checkpoints (the same PostE);
# printed are the wall seconds of the log line's Wall field, the median of
# the repetitions, which alternate between the variants.
#
# usage: bench/checkpoint_bench.sh [SA_QAP] [repetitions]
set -euo pipefail
exe=$(realpath "${1:-build/SA_QAP}")
reps=${2:-3}
qaplib="$(cd "$(dirname "$0")/../.." && pwd)/shared/qaplib"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_rmaps_base_oversubscribe=1

config() {  # solver scheduler checkpoint
    local extra=""
    [ "$3" != off ] && extra="checkpoint $3"
    echo "{ SA_Solver $1 { SA_Solver { datafilename $qaplib/tai100a.dat solutionfilename best.sol" \
         "outputfilename run.log randomseed 99 $extra } SA_Scheduler $2 { coolingratio 0.99" \
         "subchainfactor 6 } algorithm SeqAlg } }"
}

run() {  # np checkpoint: prints "wall poste"
    local np=$1 cp=$2 d="$work/$1-$2"
    rm -rf "$d"; mkdir -p "$d"; ln -s "$exe" "$d/SA_QAP"
    if [ "$np" = 1 ]; then
        config SA_SeqSolver SA_SeqEasyScheduler "$cp" >"$d/run.cfg"
        (cd "$d" && ./SA_QAP -cfg run.cfg >/dev/null 2>&1)
    else
        config SA_ClusteringSolver SA_EasyScheduler "$cp" >"$d/run.cfg"
        (cd "$d" && mpirun -np "$np" ./SA_QAP -cfg run.cfg >/dev/null 2>&1)
    fi
    # The slowest process of the job.
    awk '{w = p = ""; for (i = 1; i <= NF; i++) { if ($i ~ /^Wall=/) w = substr($i, 6);
          if ($i ~ /^PostE=/) p = substr($i, 7) } if (w + 0 > max) max = w + 0; if (best == "" || p + 0 < best + 0) best = p }
         END { print max, best }' "$d/run.log"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

for np in 1 4; do
    declare -A walls=() postes=()
    for ((r = 0; r < reps; r++)); do
        for cp in off 1 0.001; do
            read -r wall poste < <(run "$np" "$cp")
            walls[$cp]+="$wall "
            postes[$cp]+="$poste "
        done
    done
    for cp in off 1 0.001; do
        m=$(tr ' ' '\n' <<<"${walls[$cp]}" | grep . | median)
        printf 'processes %d  checkpoint %-6s wall %6.2f s (median of %d)  PostE %s\n' \
            "$np" "$cp" "$m" "$reps" "$(tr ' ' '\n' <<<"${postes[$cp]}" | grep . | sort -u | tr '\n' ' ')"
    done
    unset walls postes
done
