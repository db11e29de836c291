#!/usr/bin/env bash
# Writes the example instance data/qap20.dat: 20 facilities on a 4x5 grid.
# A holds the Manhattan distances between the grid places, B symmetric flows
# drawn from a fixed linear congruential sequence (about half of them zero),
# so the file is the same on every machine.
set -euo pipefail
cd "$(dirname "$0")/.."
awk 'BEGIN {
  n = 20; cols = 5; x = 20261218;
  print n;
  for (k = 0; k < n; k++) {
    line = "";
    for (l = 0; l < n; l++) {
      d = (int(k / cols) - int(l / cols)); if (d < 0) d = -d;
      e = (k % cols - l % cols); if (e < 0) e = -e;
      line = line (l ? " " : "") (d + e);
    }
    print line;
  }
  for (k = 0; k < n; k++) for (l = k + 1; l < n; l++) {
    x = (x * 1103515245 + 12345) % 2147483648;
    v = int(x / 65536) % 20;
    f[k, l] = (v < 10) ? 0 : v - 9;
    f[l, k] = f[k, l];
  }
  for (k = 0; k < n; k++) {
    line = "";
    for (l = 0; l < n; l++) line = line (l ? " " : "") ((k == l) ? 0 : f[k, l]);
    print line;
  }
}' > data/qap20.dat
