#!/usr/bin/env bash
# What latency costs: 8 processes on 4 simulated hosts (scripts/hosts.sh,
# two processes a host) with 0, 1 and 5 ms of delay on every link, each
# way, against the same 8 processes on this machine alone, for "SeqAlg",
# "ClusteredAlg" and "ExchangeAlg" on tai100a and tai50a, every process
# given the same processor time. Needs root (network namespaces).
#
# Columns: where the job ran; proposals per process and processor second
# (every process's proposals over its user CPU seconds); proposals per
# process and wall second (over the wall time to its log line); the share
# of the one-host rate per wall second; the job's wall seconds; the gap of
# the stored result, 100 * (cost - best known) / best known, in percent;
# for "ClusteredAlg" the size of the largest cluster it chose (NPROC) and
# the mean measured time of a message in its clusters (MES, microseconds);
# for "ExchangeAlg" the number of meetings and the time of one as it
# measured it at the start (twice the report's with adoptions).
# The wall-second figures follow the load of the machine: compare them only
# between jobs run one after the other; those per processor second do not.
#
# usage: bench/hosts_latency.sh [-t SECONDS] [-d "DELAYS"] [-i "INSTANCES"]
#            [-a "ALGORITHMS"] [-s SEED] [-b BUILD] [-x PROGRAM]
#   -t  processor seconds per process (10)
#   -d  delays in ms, 0 = plain links ("0 1 5")
#   -i  instances of ../shared/qaplib ("tai100a tai50a")
#   -a  algorithms ("SeqAlg ClusteredAlg ExchangeAlg")
#   -s  random seed of every job (1)
#   -b  build directory holding SA_QAP (build-bench, built when missing)
#   -x  the example program to run instead of the build directory's
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=10 delays="0 1 5" instances="tai100a tai50a" algorithms="SeqAlg ClusteredAlg ExchangeAlg"
seed=1 build=build-bench program=""
while getopts "t:d:i:a:s:b:x:" opt; do
    case $opt in
        t) seconds=$OPTARG ;;
        d) delays=$OPTARG ;;
        i) instances=$OPTARG ;;
        a) algorithms=$OPTARG ;;
        s) seed=$OPTARG ;;
        b) build=$OPTARG ;;
        x) program=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
        *) sed -n '/^# usage/,/^set /p' "$0" | sed '$d'; exit 2 ;;
    esac
done
bash scripts/hosts.sh check >/dev/null || { bash scripts/hosts.sh check; exit 1; }
if [ ! -x "$build/SA_QAP" ] || [ ! -x "$build/tests/result_check" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENCHEL_TESTS=ON >/dev/null
    cmake --build "$build" -j 4 --target SA_QAP result_check >/dev/null
fi
check=$(cd "$build" && pwd)/tests/result_check
[ -n "$program" ] || program=$(cd "$build" && pwd)/SA_QAP
qaplib=$(cd .. && pwd)/shared/qaplib
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 QUENCHEL_BENCH_REPORT=1
work=$(mktemp -d)
cleanup() {
    local d
    for d in $delays; do bash scripts/hosts.sh down "$work/hosts$d"; done
    rm -rf "$work"
}
trap cleanup EXIT

schedule() {
    local limit="SA_Scheduler { timelimit $seconds }"
    case $1 in
        SeqAlg) echo "SA_Scheduler SA_BudgetScheduler { $limit holdfactor 0.85 }" ;;
        ExchangeAlg) echo "SA_Scheduler SA_BudgetScheduler { $limit holdfactor 0.85 ladder 1.1 adoptions 100 }" ;;
        ClusteredAlg) echo "SA_Scheduler SA_EasyScheduler { $limit coolingratio 0.99 frozenlimit 1000000 }" ;;
    esac
}

# One job in directory $1; $2 "one" (this machine alone) or the delay of
# the hosts.
job() {
    local dir=$1 where=$2
    local wrapped=(sh -c 'exec /usr/bin/time -f %U -o cpu.$OMPI_COMM_WORLD_RANK "$0" -cfg "$1"' "$program" "$dir/run.cfg")
    if [ "$where" = one ]; then
        mpirun --allow-run-as-root --oversubscribe --bind-to none -np 8 --mca btl self,vader,tcp \
            --wdir "$dir" "${wrapped[@]}" >"$dir/out" 2>&1
    else
        bash scripts/hosts.sh mpirun "$work/hosts$where" -np 8 --wdir "$dir" "${wrapped[@]}" >"$dir/out" 2>&1
    fi
}

# Prints the figures of the job in $1 for algorithm $2 on instance $3.
figures() {
    local dir=$1 alg=$2 inst=$3 known cost cpu wall proposals
    known=$(awk -v i="$inst" '$1 == i { print $3 }' "$qaplib/best_known.tsv")
    cost=$("$check" "$dir" "$qaplib/$inst.dat" best.sol run.log 2>/dev/null | awk '/^consistent/ { print $2 }')
    [ -n "$cost" ] || cost=$(grep -o 'PostE=[^ ]*' "$dir/run.log" | cut -d= -f2 | sort -g | head -1)
    cpu=$(cat "$dir"/cpu.* | awk '{ s += $1 } END { print s }')
    # The mean wall time of the log lines (one line per chain).
    wall=$(grep -o 'Wall=[^ ]*' "$dir/run.log" | cut -d= -f2 | awk '{ s += $1; n++ } END { print s / n }')
    if [ "$alg" = ClusteredAlg ]; then
        proposals=$(grep -o 'trials [0-9]*' "$dir/out" | awk '{ s += $2 } END { print s }')
    else
        proposals=$(grep -o ' I=[0-9]*' "$dir/run.log" | cut -d= -f2 | awk '{ s += $1 } END { print s }')
    fi
    local nproc mes
    nproc=$(grep -o 'NPROC=[0-9]*' "$dir/run.log" | cut -d= -f2 | sort -n | tail -1)
    mes=$(awk '$1 == "MES" || /^\[.*\]<stdout>:MES/ { n++; s += $NF } END { if (n) printf "%.0f", 1e6 * s / n; else print "-" }' "$dir/out")
    awk -v p="$proposals" -v c="$cpu" -v w="$wall" -v cost="$cost" -v k="$known" -v np="$nproc" -v mes="$mes" \
        'BEGIN { printf "%.0f %.0f %.1f %.3f %s %s\n", p / c, p / (8 * w), w, 100 * (cost - k) / k, np, mes }'
}

printf '| %-8s | %-12s | %-12s | %10s | %10s | %7s | %7s | %7s | %5s | %6s | %8s | %8s |\n' instance algorithm where \
    "prop/cpu-s" "prop/wall-s" "share" "wall s" "gap %" NPROC "MES us" meetings "meet ms"
printf '|%s|\n' "----------|--------------|--------------|------------|------------|---------|---------|---------|-------|--------|----------|----------"
# One cluster of 4 hosts per delay, all up at once, so that the jobs of one
# instance and algorithm run one after the other (the load of a shared
# machine changes slowly).
for d in $delays; do
    if [ "$d" = 0 ]; then
        bash scripts/hosts.sh up 4 "$work/hosts$d" --owner $$
    else
        bash scripts/hosts.sh up 4 "$work/hosts$d" --owner $$ --delay "$d"
    fi
done
for inst in $instances; do
    for alg in $algorithms; do
        for where in one $delays; do
            dir=$work/$inst.$alg.$where
            mkdir -p "$dir"
            echo "{ SA_Solver SA_ClusteringSolver { SA_Solver { datafilename $qaplib/$inst.dat outputfilename run.log solutionfilename best.sol randomseed $seed } $(schedule "$alg") algorithm $alg } }" >"$dir/run.cfg"
            job "$dir" "$where" || echo "job failed: $inst $alg $where" >&2
            read -r rate wrate wall gap nproc mes < <(figures "$dir" "$alg" "$inst")
            if [ "$where" = one ]; then
                one=$wrate label="1 host"
            else
                label="4 hosts ${where} ms"
            fi
            share=$(awk -v a="$wrate" -v b="$one" 'BEGIN { printf "%.1f %%", 100 * a / b }')
            meetings=$({ grep -o 'exchange meetings [0-9]*' "$dir/out" || true; } | awk '{ print $3 }')
            meet=$({ grep -o 'a meeting [0-9.e+-]* ms' "$dir/out" || true; } | awk '{ printf "%.3f", $3 }')
            printf '| %-8s | %-12s | %-12s | %10s | %10s | %7s | %7s | %7s | %5s | %6s | %8s | %8s |\n' \
                "$inst" "$alg" "$label" "$rate" "$wrate" "$share" "$wall" "$gap" "$nproc" "$mes" "${meetings:--}" "${meet:--}"
        done
    done
done
