#!/usr/bin/env bash
# Set up, build and run every test: once in the normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
bash scripts/build.sh build
(cd build && ctest --output-on-failure -j "$jobs")
bash scripts/build.sh build-san -DQUENCHEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-san && ctest --output-on-failure -j "$jobs")
