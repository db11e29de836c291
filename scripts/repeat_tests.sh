#!/usr/bin/env bash
# Runs the whole test suite of one or more builds N times in a row, pinned
# to two cores, to find the tests that fail only now and then: on a loaded
# machine of two cores (which a CI machine may be) every test must pass
# every time.
#
# Usage: scripts/repeat_tests.sh N [--cores A,B] [--jobs J] [--logs DIR] [BUILD_DIR...]
#   N          runs of each build (ctest over every test, one run after the other)
#   --cores    the cores the runs are pinned to (default 0,1)
#   --jobs     tests run at once (default: the number of pinned cores)
#   --logs     where each run's ctest output is kept (default: a new
#              directory under /tmp, named at the end)
#   BUILD_DIR  configured and built test builds (default: build and
#              build-san, those of them that exist; scripts/test.sh makes both)
#
# One line per run: "<build> run K/N: P passed, F failed, S s", then a line
# "  failed: <test>" for every failed test; at the end the number of clean
# runs of each build and how often each failing test failed. Exit status 0
# when every run of every build was clean.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage() { sed -n '7,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 1 ] || usage
runs=$1
shift
[[ $runs =~ ^[1-9][0-9]*$ ]] || usage
cores=0,1 jobs="" logs="" builds=()
while [ $# -gt 0 ]; do
    case $1 in
        --cores) cores=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --logs) logs=$2; shift 2 ;;
        -*) usage ;;
        *) builds+=("$1"); shift ;;
    esac
done
if [ ${#builds[@]} -eq 0 ]; then
    for b in build build-san; do [ -f "$root/$b/CTestTestfile.cmake" ] && builds+=("$root/$b"); done
fi
[ ${#builds[@]} -gt 0 ] || { echo "repeat_tests: no build with tests (run scripts/test.sh first)" >&2; exit 2; }
for b in "${builds[@]}"; do
    [ -f "$b/CTestTestfile.cmake" ] || { echo "repeat_tests: $b is not a test build" >&2; exit 2; }
done
pin=(taskset -c "$cores")
"${pin[@]}" true || { echo "repeat_tests: cannot pin to cores $cores" >&2; exit 2; }
[ -n "$jobs" ] || jobs=$("${pin[@]}" nproc)
[ -n "$logs" ] || logs=$(mktemp -d /tmp/repeat-tests-XXXXXX)
mkdir -p "$logs"
# The launcher binds no process to a core of its own choosing: within the
# pinned cores the processes of a job share them as the kernel sees fit.
export OMPI_MCA_hwloc_base_binding_policy=none

echo "repeat_tests: $runs runs of ${builds[*]} on cores $cores, $jobs tests at once; logs in $logs"
status=0
declare -A failures
for b in "${builds[@]}"; do
    name=$(basename "$b")
    clean=0
    for k in $(seq 1 "$runs"); do
        log=$logs/$name-$k.log
        start=$(date +%s%N)
        (cd "$b" && "${pin[@]}" ctest --output-on-failure -j "$jobs") >"$log" 2>&1
        seconds=$(( ($(date +%s%N) - start) / 1000000000 ))
        # ctest's summary: "NN% tests passed, F tests failed out of T".
        summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
        if [ -z "$summary" ]; then
            printf '%s run %d/%d: no ctest summary (see %s), %d s\n' "$name" "$k" "$runs" "$log" "$seconds"
            status=1
            continue
        fi
        failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
        total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$summary")
        printf '%s run %d/%d: %d passed, %d failed, %d s\n' "$name" "$k" "$runs" \
            $((total - failed)) "$failed" "$seconds"
        if [ "$failed" -eq 0 ]; then
            clean=$((clean + 1))
            continue
        fi
        status=1
        # The list after "The following tests FAILED:", lines "  N - name (Failed)".
        while read -r test; do
            echo "  failed: $test"
            failures["$name $test"]=$(( ${failures["$name $test"]:-0} + 1 ))
        done < <(sed -n '/^The following tests FAILED:/,$p' "$log" |
                 sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(([A-Za-z ]+)\)$/\1 (\2)/p')
    done
    echo "$name: $clean of $runs runs clean"
done
for key in "${!failures[@]}"; do
    echo "failed ${failures[$key]} of $runs: $key"
done | sort
exit $status
