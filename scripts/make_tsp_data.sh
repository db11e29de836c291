#!/usr/bin/env bash
# Writes a city file for the TSP example: N cities (default 100) placed
# uniformly at random in the unit square, from a fixed Lehmer sequence
# started at SEED (default 20261218), so the same arguments give
# the same file on every machine. The format: N, then one line "x y" per
# city.
#   usage: bash scripts/make_tsp_data.sh [N] [SEED] > cities.dat
set -euo pipefail
n=${1:-100}
seed=${2:-20261218}
case "$n" in ''|*[!0-9]*) echo "make_tsp_data: N must be a whole number" >&2; exit 1;; esac
case "$seed" in ''|*[!0-9]*) echo "make_tsp_data: SEED must be a whole number" >&2; exit 1;; esac
if [ "$n" -lt 4 ]; then echo "make_tsp_data: N must be at least 4" >&2; exit 1; fi
awk -v n="$n" -v x="$seed" 'BEGIN {
  # Lehmer sequence x <- 48271 x mod (2^31 - 1): the products stay below
  # 2^53, so the arithmetic of awk is exact.
  m = 2147483647;
  x = x % m; if (x == 0) x = 1;
  print n;
  for (k = 0; k < n; k++) {
    x = (x * 48271) % m; a = x / m;
    x = (x * 48271) % m; b = x / m;
    printf "%.6f %.6f\n", a, b;
  }
}'
