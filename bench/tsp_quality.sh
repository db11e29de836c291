#!/usr/bin/env bash
# Quality of the TSP example on the TSPLIB instances of ../shared/tsplib with
# at most 1002 cities: the gap of the best tour to the optimal length of
# optimal.tsv after a processor-time limit (default 10 s per process), for
# 3 seeds, with one process (SA_SeqSolver, the budget schedule
# SA_SeqBudgetScheduler of data/tsp.cfg) and with eight (SA_ClusteringSolver
# with the budget schedule SA_BudgetScheduler and the algorithm ExchangeAlg,
# chains on a ladder of temperatures that swap their rungs; when the library
# has no SA_BudgetScheduler, SA_TimeScheduler with SeqAlg).
# At most 8 processes run at a time: eight one-process jobs side by side,
# the eight-process jobs one after the other. The limit counts processor
# time, so the gaps depend little on the machine's load; wall times do.
# Every job's line is printed as it ends, then the table (mean and worst
# gap in % over the seeds).
#
# Usage: bench/tsp_quality.sh [build dir, default build-bench] [limit s]
#   TQ_INSTANCES, TQ_SEEDS, TQ_NPS  other instances, seeds, process counts
#   TQ_ALG  the algorithm of the parallel jobs (with SA_BudgetScheduler)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
limit=${2:-10}
instances=${TQ_INSTANCES:-att48 berlin52 eil76 gr96 kroA100 ch150 lin318 pcb442 rat783 pr1002}
seeds=${TQ_SEEDS:-1 2 3}
nps=${TQ_NPS:-1 8}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j 6 --target SA_TSP >/dev/null
tsplib=$(cd .. && pwd)/shared/tsplib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dir/SA_TSP" "$work/SA_TSP"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_mpi_yield_when_idle=1
launch="mpirun --oversubscribe --bind-to none"
[ "$(id -u)" = 0 ] && launch="$launch --allow-run-as-root"
par_sched=SA_TimeScheduler par_alg=SeqAlg
if grep -q '"SA_BudgetScheduler"' src/SA_ClusteringSolver.cpp 2>/dev/null; then
    par_sched=SA_BudgetScheduler par_alg=${TQ_ALG:-ExchangeAlg}
fi
echo "processors: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), limit ${limit} s," \
     "parallel jobs: $par_sched, $par_alg" >&2

write_cfg() {
    local file=$1 inst=$2 np=$3 seed=$4
    local solver="datafilename $tsplib/$inst.tsp solutionfilename none outputfilename run.log
                  overwritesolution never randomseed $seed StartSolution Random"
    if [ "$np" = 1 ]; then
        cat >"$file" <<CFG
{ SA_Solver SA_SeqSolver {
  SA_Solver { $solver }
  SA_Scheduler SA_SeqBudgetScheduler { SA_Scheduler { timelimit $limit } }
  algorithm SeqAlg } }
CFG
    elif [ "$par_sched" = SA_BudgetScheduler ]; then
        cat >"$file" <<CFG
{ SA_Solver SA_ClusteringSolver {
  SA_Solver { $solver }
  SA_Scheduler SA_BudgetScheduler { SA_Scheduler { timelimit $limit } }
  algorithm $par_alg } }
CFG
    else
        cat >"$file" <<CFG
{ SA_Solver SA_ClusteringSolver {
  SA_Solver { $solver }
  SA_Scheduler SA_TimeScheduler { SA_EasyScheduler { SA_Scheduler { timelimit $limit } } }
  algorithm SeqAlg } }
CFG
    fi
}

# One job in a directory of its own; prints "instance np seed best gap wall".
run_job() {
    local inst=$1 np=$2 seed=$3
    local d="$work/$inst.$np.$seed"
    mkdir -p "$d"
    write_cfg "$d/run.cfg" "$inst" "$np" "$seed"
    local start end
    start=$(date +%s.%N)
    if [ "$np" = 1 ]; then
        (cd "$d" && timeout $((limit * 30 + 120)) ../SA_TSP -cfg run.cfg >out.txt 2>err.txt) ||
            echo "run failed: $inst np=$np seed=$seed" >&2
    else
        (cd "$d" && timeout $((limit * 30 + 120)) $launch -np "$np" ../SA_TSP -cfg run.cfg \
            >out.txt 2>err.txt) || echo "run failed: $inst np=$np seed=$seed" >&2
    fi
    end=$(date +%s.%N)
    local opt
    opt=$(awk -v i="$inst" '$1 == i { print $4 }' "$tsplib/optimal.tsv")
    # The best of the job: the least PostE over its log lines.
    awk -v inst="$inst" -v np="$np" -v seed="$seed" -v opt="$opt" \
        -v wall="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')" '
        { for (i = 1; i <= NF; i++) { split($i, kv, "=")
              if (kv[1] == "PostE" && (best == "" || kv[2] + 0 < best)) best = kv[2] + 0 } }
        END { if (best == "") { print inst, np, seed, "none", "none", wall; exit }
              printf "%s %s %s %.0f %.2f %s\n", inst, np, seed, best, 100 * (best - opt) / opt, wall }' \
        "$d/run.log" 2>/dev/null || echo "$inst $np $seed none none 0"
}

results="$work/results"
: >"$results"
for np in $nps; do
    if [ "$np" = 1 ]; then
        # Eight one-process jobs at a time.
        running=0
        for inst in $instances; do
            for seed in $seeds; do
                run_job "$inst" 1 "$seed" | tee -a "$results" &
                running=$((running + 1))
                if [ "$running" -ge 8 ]; then wait -n; running=$((running - 1)); fi
            done
        done
        wait
    else
        for inst in $instances; do
            for seed in $seeds; do
                run_job "$inst" "$np" "$seed" | tee -a "$results"
            done
        done
    fi
done

echo
echo "TSP quality: gap to the optimal length in %, ${limit} s of processor time per process," \
     "seeds: $seeds; parallel jobs: $par_sched, $par_alg"
awk -v nps="$nps" -v order="$instances" '
    { key = $1 " " $2; n[key]++; if ($5 == "none") { bad[key] = 1; next }
      sum[key] += $5; if (!(key in worst) || $5 > worst[key]) worst[key] = $5 }
    END {
        split(nps, np, " "); split(order, inst, " ")
        printf "%-10s", "instance"
        for (p = 1; p in np; p++) printf " %9s %9s", np[p] "p mean", np[p] "p worst"
        printf "\n"
        for (i = 1; i in inst; i++) {
            printf "%-10s", inst[i]
            for (p = 1; p in np; p++) {
                key = inst[i] " " np[p]
                if (!(key in n) || key in bad) printf " %9s %9s", "-", "-"
                else printf " %9.2f %9.2f", sum[key] / n[key], worst[key]
            }
            printf "\n"
        }
    }' "$results"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
