#!/usr/bin/env bash
# Runs every protocol and winner choice of the clustered annealing with every
# communication and equilibrium mode for 2, 3, 4 and 8 processes, with the
# cluster state check on. Needs a build (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
cmake --build "$dir" -j 6 --target clustered_runs_test SA_QAP >/dev/null
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
QUENCHEL_FULL_MATRIX=1 "$dir/tests/clustered_runs_test" --gtest_filter='Keywords/*' --gtest_brief=1
