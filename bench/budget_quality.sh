#!/usr/bin/env bash
# Quality at equal processor time: the budget schedule, the geometric
# schedule under a time limit (a few settings) and the Aarts schedule on
# QAPLIB instances, several seeds each. Prints one line per run and a table
# of the mean and best gap to the best known cost, and the mean processor
# time the runs used. The figures depend on the machine and its load.
#
#   bash bench/budget_quality.sh [-j JOBS] [-t SECONDS] [-s SEEDS] [-o DIR] [-v VARIANTS]
#
# Runs go in parallel (JOBS at a time, default 4); each run is one
# single-threaded process. A run whose result is already in DIR is not
# repeated, so an interrupted table can be completed by calling again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=4
seconds=10
seeds=5
out=build-bench/budget_quality
variants="budget budget-final budget-smallest geo-0.99 geo-0.995 geo-0.999 geo-0.9995 geo-0.99x10 aarts aarts-0.01"
instances="tai50a sko100a tai100a tho150 tai256c"
while getopts "j:t:s:o:v:i:" opt; do
    case $opt in
        j) jobs=$OPTARG ;;
        t) seconds=$OPTARG ;;
        s) seeds=$OPTARG ;;
        o) out=$OPTARG ;;
        v) variants=$OPTARG ;;
        i) instances=$OPTARG ;;
        *) exit 2 ;;
    esac
done

qaplib=$(cd "$root/../shared/qaplib" && pwd)
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENCHEL_BENCH=ON -DQUENCHEL_TESTS=OFF \
    >/dev/null
cmake --build build-bench -j 6 --target SA_QAP >/dev/null
program=$root/build-bench/SA_QAP
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The scheduler section of a variant.
scheduler() {
    local tl="SA_Scheduler { timelimit $seconds }"
    case $1 in
        budget) echo "SA_Scheduler SA_SeqBudgetScheduler { $tl }" ;;
        budget-final) echo "SA_Scheduler SA_SeqBudgetScheduler { $tl finalphase 0.1 }" ;;
        budget-smallest) echo "SA_Scheduler SA_SeqBudgetScheduler { $tl endacceptance 0 }" ;;
        geo-0.99) echo "SA_Scheduler SA_SeqEasyScheduler { $tl coolingratio 0.99 }" ;;
        geo-0.995) echo "SA_Scheduler SA_SeqEasyScheduler { $tl coolingratio 0.995 }" ;;
        geo-0.999) echo "SA_Scheduler SA_SeqEasyScheduler { $tl coolingratio 0.999 }" ;;
        geo-0.9995) echo "SA_Scheduler SA_SeqEasyScheduler { $tl coolingratio 0.9995 }" ;;
        geo-0.99x10)
            echo "SA_Scheduler SA_SeqEasyScheduler { $tl coolingratio 0.99 subchainfactor 10 }" ;;
        geo-0.9999) echo "SA_Scheduler SA_SeqEasyScheduler { $tl coolingratio 0.9999 }" ;;
        aarts) echo "SA_Scheduler SA_SeqAartsScheduler { $tl }" ;;
        aarts-0.01) echo "SA_Scheduler SA_SeqAartsScheduler { $tl delta 0.01 }" ;;
        *) echo "unknown variant $1" >&2; exit 2 ;;
    esac
}

# One run: variant instance seed. Writes DIR/variant.instance.seed.result
# holding "variant instance seed cost processor-seconds".
run_one() {
    local variant=$1 inst=$2 seed=$3
    local result=$out/$variant.$inst.$seed.result
    [ -s "$result" ] && return 0
    local dir
    dir=$(mktemp -d)
    cat >"$dir/run.cfg" <<EOF
{
  SA_Solver SA_SeqSolver
  {
    SA_Solver
    {
      datafilename      $qaplib/$inst.dat
      solutionfilename  run.sol
      overwritesolution always
      outputfilename    run.log
      randomseed        $seed
    }
    $(scheduler "$variant")
    algorithm SeqAlg
  }
}
EOF
    (cd "$dir" && ln -s "$program" SA_QAP &&
        /usr/bin/time -f "%U %S" -o time.txt ./SA_QAP -cfg run.cfg >stdout.txt 2>stderr.txt)
    local cost cpu
    cost=$(awk '{print $1; exit}' "$dir/run.sol.cost")
    cpu=$(awk '{printf "%.2f", $1 + $2}' "$dir/time.txt")
    echo "$variant $inst $seed $cost $cpu" >"$result.tmp"
    mv "$result.tmp" "$result"
    cat "$result"
    rm -rf "$dir"
}
export -f run_one scheduler
export out seconds qaplib program

for v in $variants; do scheduler "$v" >/dev/null; done
for inst in $instances; do
    for v in $variants; do
        for ((s = 1; s <= seeds; s++)); do echo "$v $inst $s"; done
    done
done | xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _

echo
echo "processor-time budget ${seconds} s, $seeds seeds; gap = (cost - best known) / best known"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors ($jobs runs at a time)"
printf '| %-8s | %-15s | %10s | %10s | %10s |\n' instance schedule "mean gap %" "best gap %" "mean cpu s"
printf '|%s|%s|%s|%s|%s|\n' ---------- ----------------- ------------ ------------ ------------
for inst in $instances; do
    best=$(awk -v i="$inst" '$1 == i {print $3}' "$qaplib/best_known.tsv")
    for v in $variants; do
        cat "$out/$v.$inst".*.result 2>/dev/null |
            awk -v b="$best" -v i="$inst" -v v="$v" '
                { g = ($4 - b) / b * 100; s += g; c += $5; n++; if (n == 1 || g < m) m = g }
                END { if (n) printf "| %-8s | %-15s | %10.3f | %10.3f | %10.2f |\n", i, v, s / n, m, c / n }'
    done
done
