#!/usr/bin/env bash
# Quality of the TSP example on the TSPLIB instances of ../shared/tsplib: the
# gap of the best tour to the optimal length of optimal.tsv after a
# processor-time limit (default 10 s per process), for 3 seeds, with one
# process (the shipped set-up of data/tsp.cfg: SA_SeqSolver with its
# schedule section) and with eight (the recommended set-up of
# docs/parallel.md: SA_ClusteringSolver, SA_BudgetScheduler with
# "holdfactor 0.85 ladder 1.1 adoptions 100", algorithm ExchangeAlg).
# The one-process jobs run TQ_PAR at a time, the eight-process jobs one
# after the other (under taskset -c TQ_CPUS when that is given, so that the
# bench keeps to those processors). The limit counts processor time, so the
# gaps depend little on the machine's load; wall times do. Every job's line
# is printed as it ends, then the table (mean and worst gap in % over the
# seeds) and the targets: the one-process mean gap over the instances of up
# to 1000 cities, the one-process gap at pr1002, and per instance of 400
# cities or more whether eight processes are better, equal or worse than
# one (equal when the mean gaps differ by at most 0.01 + 0.05 * the larger,
# in percentage points).
#
# Usage: bench/tsp_quality.sh [build dir, default build-bench] [limit s]
#   TQ_INSTANCES, TQ_SEEDS, TQ_NPS  other instances, seeds, process counts
#   TQ_PAR   one-process jobs at a time (default 6)
#   TQ_MIN_PAR  the least number of cities of an instance that the
#            multi-process jobs run on (default 0: all)
#   TQ_CPUS  processor list for the multi-process jobs (taskset -c)
#   TQ_CFG   the one-process configuration (default data/tsp.cfg)
#   TQ_PAR_KEYS  the SA_BudgetScheduler keywords of the parallel jobs
#   TQ_ALG   their algorithm (default ExchangeAlg)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
limit=${2:-10}
instances=${TQ_INSTANCES:-att48 berlin52 eil76 gr96 kroA100 ch150 lin318 pcb442 rat783 pr1002 u1060 pr2392}
seeds=${TQ_SEEDS:-1 2 3}
nps=${TQ_NPS:-1 8}
par=${TQ_PAR:-6}
min_par=${TQ_MIN_PAR:-0}
seqcfg=$(cd "$(dirname "${TQ_CFG:-data/tsp.cfg}")" && pwd)/$(basename "${TQ_CFG:-data/tsp.cfg}")
par_keys=${TQ_PAR_KEYS:-holdfactor 0.85 ladder 1.1 adoptions 100}
par_alg=${TQ_ALG:-ExchangeAlg}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j 4 --target SA_TSP >/dev/null
tsplib=$(cd .. && pwd)/shared/tsplib
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dir/SA_TSP" "$work/SA_TSP"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_mpi_yield_when_idle=1
launch="mpirun --oversubscribe --bind-to none"
[ "$(id -u)" = 0 ] && launch="$launch --allow-run-as-root"
[ -n "${TQ_CPUS:-}" ] && launch="taskset -c $TQ_CPUS $launch"
echo "processors: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), limit ${limit} s;" \
     "one process: $seqcfg; parallel: SA_BudgetScheduler $par_keys, $par_alg" \
     "${TQ_CPUS:+(on processors $TQ_CPUS)}" >&2

# The one-process configuration: the shipped one with the run's instance,
# seed and limit, no solution file, its log in run.log, no progress lines.
write_seq_cfg() {
    local file=$1 inst=$2 seed=$3
    sed -e "s|^\( *datafilename\).*|\1 $tsplib/$inst.tsp\n      randomseed $seed|" \
        -e "s|^\( *solutionfilename\).*|\1 none|" \
        -e "s|^\( *outputfilename\).*|\1 run.log|" \
        -e "s|^\( *overwritesolution\).*|\1 never|" \
        -e "s|^\( *progress\) .*|\1 0|" \
        -e "s|timelimit [0-9.]*|timelimit $limit|" "$seqcfg" >"$file"
}

write_par_cfg() {
    local file=$1 inst=$2 seed=$3
    cat >"$file" <<CFG
{ SA_Solver SA_ClusteringSolver {
  SA_Solver { datafilename $tsplib/$inst.tsp solutionfilename none outputfilename run.log
              overwritesolution never randomseed $seed StartSolution Random }
  SA_Scheduler SA_BudgetScheduler { SA_Scheduler { timelimit $limit } $par_keys }
  algorithm $par_alg } }
CFG
}

# One job in a directory of its own; prints "instance np seed best gap wall".
run_job() {
    local inst=$1 np=$2 seed=$3
    local d="$work/$inst.$np.$seed"
    mkdir -p "$d"
    local start end
    start=$(date +%s.%N)
    if [ "$np" = 1 ]; then
        write_seq_cfg "$d/run.cfg" "$inst" "$seed"
        (cd "$d" && timeout $((limit * 30 + 120)) ../SA_TSP -cfg run.cfg >out.txt 2>err.txt) ||
            echo "run failed: $inst np=$np seed=$seed" >&2
    else
        write_par_cfg "$d/run.cfg" "$inst" "$seed"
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
              printf "%s %s %s %.0f %.3f %s\n", inst, np, seed, best, 100 * (best - opt) / opt, wall }' \
        "$d/run.log" 2>/dev/null || echo "$inst $np $seed none none 0"
}

results="$work/results"
: >"$results"
for np in $nps; do
    if [ "$np" = 1 ]; then
        running=0
        for inst in $instances; do
            for seed in $seeds; do
                run_job "$inst" 1 "$seed" | tee -a "$results" &
                running=$((running + 1))
                if [ "$running" -ge "$par" ]; then wait -n; running=$((running - 1)); fi
            done
        done
        wait
    else
        for inst in $instances; do
            size=$(awk -v i="$inst" '$1 == i { print $2 }' "$tsplib/optimal.tsv")
            [ "${size:-0}" -lt "$min_par" ] && continue
            for seed in $seeds; do
                run_job "$inst" "$np" "$seed" | tee -a "$results"
            done
        done
    fi
done

echo
echo "TSP quality: gap to the optimal length in %, ${limit} s of processor time per process," \
     "seeds: $seeds; one process: $(basename "$seqcfg"); parallel: SA_BudgetScheduler $par_keys, $par_alg"
awk -v nps="$nps" -v order="$instances" -v optfile="$tsplib/optimal.tsv" '
    BEGIN { while ((getline line < optfile) > 0) { split(line, f, "\t"); size[f[1]] = f[2] } }
    { key = $1 " " $2; n[key]++; if ($5 == "none") { bad[key] = 1; next }
      sum[key] += $5; if (!(key in worst) || $5 > worst[key]) worst[key] = $5 }
    function mean(key) { return (key in n) && !(key in bad) ? sum[key] / n[key] : "" }
    END {
        split(nps, np, " "); split(order, inst, " ")
        printf "%-10s %5s", "instance", "n"
        for (p = 1; p in np; p++) printf " %9s %9s", np[p] "p mean", np[p] "p worst"
        printf "\n"
        for (i = 1; i in inst; i++) {
            printf "%-10s %5s", inst[i], size[inst[i]]
            for (p = 1; p in np; p++) {
                key = inst[i] " " np[p]
                if (mean(key) == "") printf " %9s %9s", "-", "-"
                else printf " %9.3f %9.3f", mean(key), worst[key]
            }
            printf "\n"
        }
        printf "\n"
        for (p = 1; p in np; p++) {
            total = 0; count = 0
            for (i = 1; i in inst; i++)
                if (size[inst[i]] <= 1000 && mean(inst[i] " " np[p]) != "") {
                    total += mean(inst[i] " " np[p]); count++
                }
            if (count) printf "%sp mean gap over the %d instances of up to 1000 cities: %.3f %%\n",
                              np[p], count, total / count
        }
        if (mean("pr1002 1") != "") printf "1p gap at pr1002: %.3f %%\n", mean("pr1002 1")
        if (!(2 in np)) exit
        tally = ""
        for (i = 1; i in inst; i++) {
            if (size[inst[i]] < 400) continue
            one = mean(inst[i] " " np[1]); many = mean(inst[i] " " np[2])
            if (one == "" || many == "") continue
            d = one - many; if (d < 0) d = -d
            m = one > many ? one : many
            v = d <= 0.01 + 0.05 * m ? "equal" : (many < one ? "better" : "worse")
            c[v]++
            tally = tally sprintf(" %s %s;", inst[i], v)
        }
        printf "%sp against 1p on the instances of 400 cities or more:%s better %d, equal %d, worse %d\n",
               np[2], tally, c["better"], c["equal"], c["worse"]
    }' "$results"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
