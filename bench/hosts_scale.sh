#!/usr/bin/env bash
# Scale by simulation: a job of 64 processes (oversubscribed) on 8
# simulated hosts (scripts/hosts.sh, 8 slots each) for every algorithm,
# each checked as the tests of the label "hosts" check a job of 8
# (tests/hosts_job.sh: status 0 everywhere, a consistent pair holding the
# job's best cost). Prints one line per algorithm with its verdict and wall
# seconds; for "ExchangeAlg" with a time budget also the measured time of a
# meeting. Needs root (network namespaces).
#
# usage: bench/hosts_scale.sh [-n PROCESSES] [-H HOSTS] [-c "CASES"] [-d DELAY] [-b BUILD]
#   -n  processes (64), -H hosts (8), -d delay of every link in ms (none)
#   -c  cases of tests/hosts_job.sh ("seqalg clustered_first clustered_group
#       exchange exchange_timed mir sequential_mir")
#   -b  build directory with SA_QAP and tests/result_check (build)
set -uo pipefail
cd "$(dirname "$0")/.."
procs=64 hosts=8 delay=() build=build
cases="seqalg clustered_first clustered_group exchange exchange_timed mir sequential_mir"
while getopts "n:H:c:d:b:" opt; do
    case $opt in
        n) procs=$OPTARG ;;
        H) hosts=$OPTARG ;;
        c) cases=$OPTARG ;;
        d) delay=(--delay "$OPTARG") ;;
        b) build=$OPTARG ;;
        *) sed -n '/^# usage/,/^set /p' "$0" | sed '$d'; exit 2 ;;
    esac
done
export QUENCHEL_BENCH_REPORT=1
printf '| %-16s | %-8s | %7s | %s\n' case verdict "wall s" "meeting"
for c in $cases; do
    start=$(date +%s.%N)
    out=$(KEEP= bash tests/hosts_job.sh scripts/hosts.sh "$build/SA_QAP" "$build/tests/result_check" \
        data/qap20.dat "$c" --hosts "$hosts" --procs "$procs" "${delay[@]}" 2>&1)
    verdict=$(echo "$out" | grep -oE '^(PASS|FAIL|SKIPPED).*' | head -1)
    wall=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    meet=$(echo "$out" | grep -o 'a meeting takes [0-9.e+-]* ms' | head -1)
    printf '| %-16s | %-8s | %7s | %s\n' "$c" "${verdict%% *}" "$wall" "${meet:-} ${verdict#* }"
done
