#!/usr/bin/env bash
# Clustered annealing against independent chains on tai50a and sko100a with
# 1, 2, 4 and 8 processes: for "ClusteredAlg" the wall-clock seconds until a
# process first holds a cost within 1 % of the best known one (measured from
# the start of the run, warming-up included), the run's wall time, its best
# cost and the trials per second per process; for "SeqAlg" with the same
# schedule and process count the same figures except the time to target
# (its loop reports none): whether its best is within 1 % after its run;
# its trial rate is its iterations over its wall time less the start-up
# and end of a job that anneals nothing. The last column, trials per CPU
# second (all processes' trials over all processes' user CPU time, start-up
# included), depends less on the load of a shared machine.
# Timings are of this machine and noisy when it is shared.
#
# Usage: bench/cluster_bench.sh [build dir, default build-bench] [time limit s]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
limit=${2:-40}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j 6 --target SA_QAP >/dev/null
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
qaplib=$(cd .. && pwd)/shared/qaplib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dir/SA_QAP" "$work/SA_QAP"

launch=(mpirun --oversubscribe)
[ "$(id -u)" = 0 ] && launch+=(--allow-run-as-root)

printf '| %-12s | %-8s | %-3s | %-12s | %10s | %9s | %12s | %14s | %14s |\n' \
    algorithm instance np options "to target" "wall s" "best" "trials/s/proc" "trials/cpu-s"
for inst in tai50a sko100a; do
    best_known=$(awk -v i="$inst" '$1 == i { print $3 }' "$qaplib/best_known.tsv")
    target=$(awk -v b="$best_known" 'BEGIN { printf "%d", b * 1.01 }')
    case $inst in
        tai50a) factor=40 ratio=0.97 ;;
        sko100a) factor=4 ratio=0.95 ;;
    esac
    for np in 1 2 4 8; do
        # Start-up and end of a job that anneals nothing ("Test"): taken off
        # the wall time of "SeqAlg" for its trial rate.
        cat >"$work/test.cfg" <<CFG
{ SA_Solver SA_ClusteringSolver {
  SA_Solver { datafilename $qaplib/$inst.dat outputfilename none }
  SA_Scheduler SA_EasyScheduler { }
  algorithm Test
} }
CFG
        t0=$(date +%s.%N)
        (cd "$work" && "${launch[@]}" -np "$np" ./SA_QAP -cfg test.cfg >/dev/null 2>&1) || true
        t1=$(date +%s.%N)
        startup=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
        for alg in ClusteredAlg SeqAlg; do
            for variant in 1.1:Solution 0:Solution 1.1:Move; do
                mineff=${variant%%:*}
                mode=${variant##*:}
                [ "$alg" = SeqAlg ] && [ "$variant" != 1.1:Solution ] && continue
                cat >"$work/run.cfg" <<CFG
{ SA_Solver SA_ClusteringSolver {
  SA_Solver { datafilename $qaplib/$inst.dat solutionfilename none outputfilename run.log
              overwritesolution never }
  SA_Scheduler SA_EasyScheduler { SA_Scheduler { OptType MIN timelimit $limit }
      coolingratio $ratio frozenlimit 5 subchainfactor $factor }
  algorithm $alg
  MinEff $mineff
  CommunicationMode $mode
} }
CFG
                rm -f "$work/run.log"
                start=$(date +%s.%N)
                rm -f "$work"/cpu.*
                # Every process's user CPU seconds, in cpu.<rank>.
                (cd "$work" && QUENCHEL_TARGET_COST=$target QUENCHEL_BENCH_REPORT=1 \
                    timeout $((limit * 4 + 60)) "${launch[@]}" -np "$np" sh -c \
                    'exec /usr/bin/time -f %U -o cpu.$OMPI_COMM_WORLD_RANK ./SA_QAP -cfg run.cfg' \
                    >"$work/out.txt" 2>&1) || echo "run failed: $alg $inst np=$np" >&2
                cpu=$(cat "$work"/cpu.* 2>/dev/null | awk '{ s += $1 } END { printf "%.2f", s }')
                end=$(date +%s.%N)
                wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
                best=$({ grep -o 'PostE=[^ ]*' "$work/run.log" || true; } | cut -d= -f2 |
                       awk 'NR == 1 || $1 < m { m = $1 } END { printf "%.0f", m }')
                if [ "$alg" = ClusteredAlg ]; then
                    to_target=$({ grep -o 'reached after [^ ]*' "$work/out.txt" || true; } | awk '
                        { t = $3 + 0; if (n == 0 || t < m) m = t; n++ }
                        END { if (n) printf "%.2f", m; else print "-" }')
                    rate=$({ grep -o 'trials [0-9]* in [^ ]*' "$work/out.txt" || true; } | awk '
                        { s += $2 / $4; n++ } END { if (n) printf "%.0f", s / n; else print "-" }')
                    trials=$({ grep -o 'trials [0-9]*' "$work/out.txt" || true; } | awk '{ s += $2 } END { print s + 0 }')
                    options="$mineff/$mode"
                else
                    reached=$(awk -v b="$best" -v t="$target" 'BEGIN { print (b <= t ? "yes" : "no") }')
                    to_target="end:$reached"
                    trials=$({ grep -o ' I=[0-9]*' "$work/run.log" || true; } | cut -d= -f2 | awk '{ s += $1 } END { print s + 0 }')
                    rate=$({ grep -o ' I=[0-9]*' "$work/run.log" || true; } | cut -d= -f2 |
                        awk -v w="$wall" -v s0="$startup" '
                        { s += $1; n++ } END { if (n && w > s0) printf "%.0f", s / n / (w - s0); else print "-" }')
                    options="-"
                fi
                per_cpu=$(awk -v t="$trials" -v c="$cpu" 'BEGIN { if (c > 0) printf "%.0f", t / c; else print "-" }')
                printf '| %-12s | %-8s | %-3s | %-12s | %10s | %9s | %12s | %14s | %14s |\n' \
                    "$alg" "$inst" "$np" "$options" "$to_target" "$wall" "$best" "$rate" "$per_cpu"
            done
        done
    done
    echo "($inst: best known $best_known, target $target)"
done
