#!/usr/bin/env bash
# The main job: set up, build, and anneal the shipped QAP instance.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
# Only the library and the examples, in a build tree of their own: the run
# needs neither the test nor the benchmark libraries.
cmake -S . -B build-run -DQUENCHEL_TESTS=OFF -DQUENCHEL_BENCH=OFF >/dev/null
cmake --build build-run -j "$(nproc)" --target SA_QAP SA_TSP
work=$(mktemp -d)
cp data/example.cfg data/qap20.dat "$work"/
cd "$work"
echo "Working directory: $work"
# The program takes the directory of an absolute program path as the prefix
# of its configuration file name, so it is started from the working directory.
cp "$OLDPWD/build-run/SA_QAP" .
./SA_QAP -cfg example.cfg
echo
echo "Log file $work/qap.log:"
cat qap.log
echo "Best cost ($work/qap20.dat.solution.cost):"
cat qap20.dat.solution.cost
echo "Best permutation in $work/qap20.dat.solution:"
cat qap20.dat.solution
echo
