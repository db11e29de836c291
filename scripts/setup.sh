#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need (Debian packages).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES="build-essential cmake libgtest-dev libgmock-dev googletest libbenchmark-dev libopenmpi-dev openmpi-bin clang libclang-rt-14-dev"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $PACKAGES >/dev/null
