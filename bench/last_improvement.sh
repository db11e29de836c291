#!/usr/bin/env bash
# Builds bench/last_improvement_bench.cpp against an earlier version of the
# library and against the working tree, runs both and prints their tables:
# for seeded runs of the example's geometric schedule on qap20, nug12,
# nug30 and esc32a, the proposals until the last improvement of the best
# cost, all proposals, the share after the last improvement and the best
# cost.
#
# usage: bench/last_improvement.sh [REV [SEEDS]]
#   REV    the earlier version (default: the merge base of HEAD and main)
#   SEEDS  runs per instance, seeds 1..SEEDS (default 5)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rev=${1:-$(git -C "$root" merge-base HEAD main)}
seeds=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The build finds the shared instances next to the source tree.
ln -s "$(cd "$root/../shared" && pwd)" "$work/shared"

build() {
    local src=$1
    cmake -S "$src" -B "$src/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$src/build" -j 6 --target last_improvement_bench >/dev/null
}

mkdir "$work/before" "$work/after"
git -C "$root" archive "$rev" | tar -x -C "$work/before"
cp "$root/bench/last_improvement_bench.cpp" "$work/before/bench/"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf -) | tar -x -C "$work/after"
build "$work/before"
build "$work/after"

echo "## before ($(git -C "$root" rev-parse --short "$rev"))"
echo
"$work/before/build/bench/last_improvement_bench" "$seeds"
echo
echo "## after (working tree)"
echo
"$work/after/build/bench/last_improvement_bench" "$seeds"
