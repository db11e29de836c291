#!/usr/bin/env bash
# Set up, build and run every test: once in the normal build (with the
# Python module), once under AddressSanitizer and UndefinedBehaviorSanitizer
# (without it: the interpreter cannot load a sanitized module).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
jobs=$(nproc)
bash scripts/build.sh build -DQUENCHEL_TESTS=ON -DQUENCHEL_BENCH=ON -DQUENCHEL_PYTHON=ON
(cd build && ctest --output-on-failure -j "$jobs")
bash scripts/build.sh build-san -DQUENCHEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DQUENCHEL_TESTS=ON
(cd build-san && ctest --output-on-failure -j "$jobs")
