#!/usr/bin/env bash
# Runs the QAP example program built in two ways (say, before and after an
# optimisation) on the same configurations and compares everything they
# write: standard output with a trace of every chain (temperature, energy,
# best energy, acceptance ratio), the run log and the solution files. Only
# the phase times, the start time and the wall seconds of the log line are
# left out. Prints "identical" or the
# differences.
#
# usage: bench/same_runs.sh <SA_QAP one> <SA_QAP other>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <SA_QAP one> <SA_QAP other>" >&2; exit 2; }
qaplib="$(cd "$(dirname "$0")/../.." && pwd)/shared/qaplib"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_all() {
    local exe=$1 out=$2
    for inst in nug12 bur26a nug30 lipa50a tai100a tai256c; do
        for sched in geometric aarts; do
            local d="$out/$inst-$sched"
            mkdir -p "$d"
            if [ "$sched" = geometric ]; then
                s="SA_Scheduler SA_SeqEasyScheduler { coolingratio 0.9 frozenlimit 5 }"
            else
                s="SA_Scheduler SA_SeqAartsScheduler { SA_Scheduler { initaccratio 0.9 } delta 0.3 }"
            fi
            echo "{ SA_Solver SA_SeqSolver { SA_Solver { datafilename $qaplib/$inst.dat" \
                 "solutionfilename best.sol outputfilename run.log randomseed 12345 verbose on }" \
                 "$s algorithm SeqAlg } }" >"$d/SA.cfg"
            printf 'SA_Scheduler\nSA_OUT_EQUIYES\n1 T=#3 E=#15 best=#17 acc=#5\nSA_Scheduler END\n' \
                >"$d/SA_Output.rsc"
            # A relative program path: the configuration file name is then
            # taken as it stands.
            cp "$exe" "$d/SA_QAP"
            (cd "$d" && OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 \
                ./SA_QAP -cfg SA.cfg >stdout.txt 2>stderr.txt)
            rm -f "$d/SA_QAP"
            sed -i -E 's/ Z=[0-9/]+//; s/ Start=[^ ]* Wall=[0-9.]*//' "$d/stdout.txt" "$d/run.log"
        done
    done
}

run_all "$(realpath "$1")" "$work/one"
run_all "$(realpath "$2")" "$work/other"
if diff -r "$work/one" "$work/other"; then
    echo identical
fi
