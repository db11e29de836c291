#!/usr/bin/env bash
# Builds the benchmarks (Release) into the directory given (default
# build-bench) and runs them all; prints one table of their figures, then
# the agreement checks of the runs. The figures are timings of this
# machine: no run asserts anything about them.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUENCHEL_BENCH=ON -DQUENCHEL_PYTHON=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target seq_solver_bench hand_loop_bench trivial_loop_bench \
    picture_files_bench par_seqalg_bench _quenchel >/dev/null

out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "processors: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
for b in seq_solver_bench hand_loop_bench trivial_loop_bench picture_files_bench; do
    "$dir/bench/$b" >>"$out"
done
# What a problem written in Python costs per proposal.
/usr/bin/python3 bench/python_qap_bench.py "$dir/python" >>"$out"

# Independent chains under the launcher with 1, 2, 4 and 8 processes (not
# bound to cores, so that jobs of others on the machine do not pin them
# onto the same ones), then the parallel efficiency: aggregate rate over
# the process count times the one-process rate.
launch=(mpiexec --oversubscribe --bind-to none)
[ "$(id -u)" = 0 ] && launch+=(--allow-run-as-root)
par=$(mktemp)
trap 'rm -f "$out" "$par"' EXIT
for np in 1 2 4 8; do
    "${launch[@]}" -np "$np" "$dir/bench/par_seqalg_bench" 2>/dev/null >>"$par"
done
cat "$par" >>"$out"
# The same ratio per processor second shows what the job itself costs when
# the machine has fewer free cores than processes.
awk -F'|' '$2 ~ /par_seqalg/ && $4 ~ /1 proc: per process \(mean\)/ { one = $5 + 0 }
           $2 ~ /par_seqalg/ && $4 ~ /1 proc: per process per CPU/ { onecpu = $5 + 0 }
           $2 ~ /par_seqalg/ && $4 ~ /proc: per process per CPU/ {
               split($4, w, " "); cpu[w[1] + 0] = $5 + 0 }
           $2 ~ /par_seqalg/ && $4 ~ /proc: aggregate/ {
               split($4, w, " "); np = w[1] + 0; agg[np] = $5 + 0; order[++n] = np }
           END { for (i = 1; i <= n; i++) { np = order[i]
                     printf "| %-14s | %-8s | %-40s | %12.3f | %-12s |\n", "par_seqalg", "tai100a",
                            np " proc: parallel efficiency", agg[np] / (np * one), "x"
                     printf "| %-14s | %-8s | %-40s | %12.3f | %-12s |\n", "par_seqalg", "tai100a",
                            np " proc: efficiency per CPU second", cpu[np] / onecpu, "x" } }' \
    "$par" >>"$out"

printf '| %-14s | %-8s | %-40s | %12s | %-12s |\n' benchmark instance measure value unit
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..10})" \
    "$(printf -- '-%.0s' {1..42})" "$(printf -- '-%.0s' {1..14})" "$(printf -- '-%.0s' {1..14})"
grep '^|' "$out"
echo
grep -v '^|' "$out"
