#!/usr/bin/env bash
# Fuzzes each target for the given number of seconds (default 60) and prints
# its executions and findings. Findings land in tests/fuzz/findings/<target>/;
# a fixed one belongs in tests/fuzz/regressions/<target>/, which the normal
# test run replays.
#   usage: bash scripts/fuzz.sh [seconds] [target ...]   (targets: rsc qapdata config)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(rsc qapdata config); fi
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQUENCHEL_FUZZ=ON -DQUENCHEL_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" >/dev/null
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
printf '%-10s %12s %9s\n' target executions findings
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  findings=tests/fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  log=build-fuzz/fuzz_$t.log
  # A target's keywords, when it has a list of them, speed up the search.
  dict=()
  if [ -f "tests/fuzz/$t.dict" ]; then dict=(-dict="$PWD/tests/fuzz/$t.dict"); fi
  # Work inside a scratch directory: files the readers create stay there.
  scratch=$(mktemp -d)
  (cd "$scratch" && TMPDIR="$scratch" "$OLDPWD/build-fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" \
      -artifact_prefix="$OLDPWD/$findings/" -print_final_stats=1 -max_len=4096 "${dict[@]}" \
      "$OLDPWD/$corpus" "$OLDPWD/tests/fuzz/regressions/$t" >"$OLDPWD/$log" 2>&1) || true
  rm -rf "$scratch"
  # (a finding prints the statistics twice)
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | head -n 1 | grep -o '[0-9]*$' || echo 0)
  found=$(find "$findings" -type f | wc -l)
  printf '%-10s %12s %9s\n' "$t" "${execs:-0}" "$found"
done
