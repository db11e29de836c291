#!/usr/bin/env bash
# Installs the Debian packages a command needs; nothing is fetched when they
# are all installed already.
#   usage: bash scripts/setup.sh [--list] [run|test]
#   run   building the library and the example programs (the README's run
#         command)
#   test  everything the test command builds and runs besides: GoogleTest,
#         Google Benchmark, clang with its fuzzing runtime, pkg-config (the
#         consumer test), gnuplot (the plot test), iproute2, util-linux
#         and vde2 (the simulated hosts of scripts/hosts.sh: namespaces,
#         their host names, delayed links), and Python's development files,
#         pybind11 and mpi4py (the Python module). The default.
#   --list  only print the packages of the command, one a line
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
RUN_PACKAGES="build-essential cmake libopenmpi-dev openmpi-bin"
TEST_PACKAGES="$RUN_PACKAGES libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-14-dev pkgconf gnuplot-nox iproute2 util-linux vde2 python3-dev pybind11-dev python3-mpi4py"
list=0
if [ "${1:-}" = "--list" ]; then list=1; shift; fi
case "${1:-test}" in
  run) PACKAGES=$RUN_PACKAGES ;;
  test) PACKAGES=$TEST_PACKAGES ;;
  *) echo "usage: bash scripts/setup.sh [--list] [run|test]" >&2; exit 2 ;;
esac
if [ "$list" = 1 ]; then
  printf '%s\n' $PACKAGES
  exit 0
fi
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -z "$missing" ]; then
  echo "setup: all packages present"
  exit 0
fi
echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
