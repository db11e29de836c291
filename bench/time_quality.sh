#!/usr/bin/env bash
# Quality of the time-bounded schedule: for tai50a, sko100a, tai100a and
# tho150 the mean gap of the best cost to the best known one over 5 seeds
# after a processor-time limit of 10 s, with SA_TimeScheduler at its default
# settings, for 1 and 8 processes and the algorithms "SeqAlg" and
# "ClusteredAlg". Jobs run side by side (at most about 16 processes at a
# time); the limit counts processor time, so the gaps do not depend much on
# the load, but the wall times do. Every job's line is printed as it ends
# (instance, processes, algorithm, seed, best cost, gap %, temperature
# steps, planned chain length, wall s, start and end temperature), then the
# table of means.
#
# Usage: bench/time_quality.sh [build dir, default build-bench] [limit s]
# Settings other than the defaults, to compare them with the defaults:
#   TQ_TIME_EXTRA  more keywords of the SA_TimeScheduler section
#   TQ_EASY_EXTRA  more keywords of its SA_EasyScheduler section
#   TQ_END_DIVISOR with a value d, "endtemperature" is the start temperature
#                  of a short run of the instance (1 process, seed 1)
#                  divided by d
#   TQ_INSTANCES, TQ_ALGS, TQ_NPS  the instances, algorithms and process
#                  counts (defaults above; the counts 1 and 8)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
limit=${2:-10}
extra=${TQ_TIME_EXTRA:-}
easy_extra=${TQ_EASY_EXTRA:-}
instances=${TQ_INSTANCES:-tai50a sko100a tai100a tho150}
algs=${TQ_ALGS:-SeqAlg ClusteredAlg}
nps=" ${TQ_NPS:-1 8} "
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j 6 --target SA_QAP >/dev/null
qaplib=$(cd .. && pwd)/shared/qaplib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dir/SA_QAP" "$work/SA_QAP"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
launch="mpirun --oversubscribe --bind-to none"
[ "$(id -u)" = 0 ] && launch="$launch --allow-run-as-root"
echo "processors: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), limit ${limit} s," \
     "time section: '${extra}', geometric section: '${easy_extra}'," \
     "end temperature divisor: '${TQ_END_DIVISOR:-}'" >&2

# One job: its own directory, configuration and log.
write_cfg() {
    local file=$1 inst=$2 alg=$3 seed=$4 lim=$5 time_extra=$6
    cat >"$file" <<CFG
{ SA_Solver SA_ClusteringSolver {
  SA_Solver { datafilename $qaplib/$inst.dat solutionfilename none outputfilename run.log
              overwritesolution never randomseed $seed }
  SA_Scheduler SA_TimeScheduler { SA_EasyScheduler { SA_Scheduler { timelimit $lim } $easy_extra }
      $time_extra }
  algorithm $alg
} }
CFG
}

run_job() {
    local inst=$1 np=$2 alg=$3 seed=$4
    local d="$work/$inst.$np.$alg.$seed"
    mkdir -p "$d"
    local time_extra="$extra"
    [ -f "$work/$inst.endt" ] && time_extra="$time_extra endtemperature $(cat "$work/$inst.endt")"
    write_cfg "$d/run.cfg" "$inst" "$alg" "$seed" "$limit" "$time_extra"
    local start end
    start=$(date +%s.%N)
    (cd "$d" && timeout $((limit * 30 + 120)) $launch -np "$np" ../SA_QAP -cfg run.cfg \
        >out.txt 2>err.txt) || echo "run failed: $inst np=$np $alg seed=$seed" >&2
    end=$(date +%s.%N)
    local known
    known=$(awk -v i="$inst" '$1 == i { print $3 }' "$qaplib/best_known.tsv")
    # The best of the job: the least PostE over its log lines.
    awk -v inst="$inst" -v np="$np" -v alg="$alg" -v seed="$seed" -v known="$known" \
        -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')" '
        { for (i = 1; i <= NF; i++) { split($i, kv, "=")
              if (kv[1] == "PostE" && (best == "" || kv[2] + 0 < best)) best = kv[2] + 0
              if (kv[1] == "N_dT") steps = kv[2]; if (kv[1] == "LN") ln = kv[2]
              if (kv[1] == "T(0)") t0 = kv[2]; if (kv[1] == "T") t = kv[2] } }
        END { if (best == "") { print "no result", inst, np, alg, seed; exit }
              printf "%s %s %s %s %.0f %.3f %s %s %s %s %s\n", inst, np, alg, seed, best,
                     100 * (best - known) / known, steps, ln, wall, t0, t }' "$d/run.log"
}
export -f run_job write_cfg
export work qaplib limit extra easy_extra launch

# The end temperatures derived from a start temperature, when asked for.
if [ -n "${TQ_END_DIVISOR:-}" ]; then
    for inst in $instances; do
        d="$work/$inst.probe"
        mkdir -p "$d"
        write_cfg "$d/run.cfg" "$inst" SeqAlg 1 1 "$extra"
        (cd "$d" && $launch -np 1 ../SA_QAP -cfg run.cfg >out.txt 2>err.txt)
        t0=$(grep -o 'T(0)=[^ ]*' "$d/run.log" | head -1 | cut -d= -f2)
        awk -v t="$t0" -v q="$TQ_END_DIVISOR" 'BEGIN { printf "%g", t / q }' >"$work/$inst.endt"
        echo "$inst: start temperature $t0, end temperature $(cat "$work/$inst.endt")" >&2
    done
fi

# Single-process jobs eight at a time next to one eight-process job at a time.
{
    for inst in $instances; do
        for alg in $algs; do
            [[ "$nps" == *" 1 "* ]] || continue
            for seed in 1 2 3 4 5; do echo "$inst 1 $alg $seed"; done
        done
    done | xargs -r -P 8 -L 1 bash -c 'run_job "$@"' _ &
    for inst in $instances; do
        for alg in $algs; do
            [[ "$nps" == *" 8 "* ]] || continue
            for seed in 1 2 3 4 5; do echo "$inst 8 $alg $seed"; done
        done
    done | xargs -r -P 1 -L 1 bash -c 'run_job "$@"' _ &
    wait
} | tee "$work/results.txt"

echo
printf '| %-8s | %-3s | %-12s | %12s | %10s | %10s | %9s |\n' instance np algorithm "mean gap %" \
    "min gap %" "max gap %" "mean wall"
sort -k1,1 -k2,2n -k3,3 "$work/results.txt" | awk '
    $1 != "no" { key = $1 " " $2 " " $3; if (!(key in n)) order[++k] = key
      n[key]++; s[key] += $6; w[key] += $9
      if (!(key in lo) || $6 < lo[key]) lo[key] = $6; if (!(key in hi) || $6 > hi[key]) hi[key] = $6 }
    END { for (i = 1; i <= k; i++) { key = order[i]; split(key, f, " ")
              printf "| %-8s | %-3s | %-12s | %12.3f | %10.3f | %10.3f | %9.1f |\n", f[1], f[2], f[3],
                     s[key] / n[key], lo[key], hi[key], w[key] / n[key] } }'
