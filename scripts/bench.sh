#!/usr/bin/env bash
# Builds the benchmarks (Release) into the directory given (default
# build-bench) and runs them all; prints one table of their figures, then
# the agreement checks of the runs. The figures are timings of this
# machine: no run asserts anything about them.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUENCHEL_BENCH=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target seq_solver_bench hand_loop_bench trivial_loop_bench \
    picture_files_bench \
    >/dev/null

out=$(mktemp)
trap 'rm -f "$out"' EXIT
for b in seq_solver_bench hand_loop_bench trivial_loop_bench picture_files_bench; do
    "$dir/bench/$b" >>"$out"
done

printf '| %-14s | %-8s | %-40s | %12s | %-12s |\n' benchmark instance measure value unit
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..10})" \
    "$(printf -- '-%.0s' {1..42})" "$(printf -- '-%.0s' {1..14})" "$(printf -- '-%.0s' {1..14})"
grep '^|' "$out"
echo
grep -v '^|' "$out"
