#!/usr/bin/env bash
# Stress runs of the parallel solvers: every run draws a job size from 2 to
# 8 processes, a solver and algorithm (clustering "SeqAlg" or
# "ClusteredAlg" with the geometric, Aarts or time-bounded schedule, MIR
# "MIR" or "SequentialMIR"), a value for every keyword of its section and
# its schedule, a random seed and an instance, and runs
# under a time limit with the check for unreceived messages on. A run
# passes when every process exited with status 0 within the limit, the
# result files are consistent (tests/stress/result_check.cpp) and no
# message was left unreceived. One line per failure with the configuration
# that repeats it; last line "N passed, M failed".
#
# Usage: scripts/stress_parallel.sh [--runs N] [--seed S] [--per-run SECONDS]
#            [--program SA_QAP] [--check result_check] [--keep DIR]
# The same seed draws the same runs.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=200 seed=1 per_run=90 program=$root/build/SA_QAP check=$root/build/tests/result_check keep=""
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --per-run) per_run=$2; shift 2 ;;
        --program) program=$2; shift 2 ;;
        --check) check=$2; shift 2 ;;
        --keep) keep=$2; shift 2 ;;
        *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done
qaplib=${QUENCHEL_QAPLIB_DIR:-$(cd "$root/.." && pwd)/shared/qaplib}
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 QUENCHEL_CHECK_MESSAGES=1
launch=(mpirun --oversubscribe --bind-to none)
[ "$(id -u)" = 0 ] && launch+=(--allow-run-as-root)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every run draws its numbers in this shell, before anything else: a
# command substitution is a subshell, and bash seeds RANDOM anew in each,
# so the picks read numbers drawn here, each pick its own slot.
RANDOM=$seed
draw=()
pick() { local k=$1; shift; local a=("$@"); echo "${a[${draw[k]} % ${#a[@]}]}"; }
# A schedule of the clustering solver with its section; $sched is the
# common SA_Scheduler section.
schedule() {
    local easy="$sched coolingratio $(pick 1 0.8 0.85 0.9) subchainfactor $(pick 2 1 2) subchainreduction $(pick 3 linear sqrt none)"
    case $(pick 4 easy easy aarts time) in
        easy) echo "SA_EasyScheduler { $easy }" ;;
        aarts) echo "SA_AartsScheduler { $sched delta $(pick 5 0.5 1 2) epsilon $(pick 6 0.001 0.01) omega $(pick 7 0.9 1) subchainfactor $(pick 8 1 2) }" ;;
        time) echo "SA_TimeScheduler { SA_EasyScheduler { SA_Scheduler { timelimit $(pick 9 1 2) } coolingratio $(pick 10 0.8 0.9) } $(pick 11 "" "solutionquality 0" "solutionquality 1e30") }" ;;
    esac
}

passed=0 failed=0
for ((run = 1; run <= runs; ++run)); do
    draw=()
    for ((k = 0; k < 64; ++k)); do draw+=("$RANDOM"); done
    np=$((2 + RANDOM % 7))
    inst=$(pick 12 nug12 els19 had20 chr25a)
    rseed=$((1 + RANDOM * 32768 + RANDOM))
    solver_keys="datafilename $qaplib/$inst.dat outputfilename run.log solutionfilename best.sol randomseed $rseed overwritesolution $(pick 13 better always)"
    timelimit=$(pick 14 0 0 1 2)
    sched="SA_Scheduler { timelimit $timelimit initaccratio $(pick 15 0.5 0.8 0.9) }"
    kind=$(pick 16 cluster cluster mir)
    if [ "$kind" = cluster ]; then
        alg=$(pick 17 SeqAlg ClusteredAlg ClusteredAlg)
        maxc=$(pick 18 0 1 2 3)
        section="algorithm $alg
    CommunicateInCluster $(pick 19 Group Async)
    ChooseMove $(pick 20 first best random boltzmann)
    CommunicationMode $(pick 21 Solution Move)
    Equilibrium $(pick 22 Local Global)
    DistributeSolutionAfterSubchain $(pick 23 no boltzmann random best)
    MaxCluster $maxc
    MinEff $(pick 24 0 0.5 0.8 1.1)
    ExchangeFunctions $(pick 25 MPI own)
    ConstantSizeMove $(pick 26 yes no)
    SA_Scheduler $(schedule)"
        solver=SA_ClusteringSolver
    else
        alg=$(pick 27 MIR SequentialMIR)
        section="algorithm $alg
    Samples $(pick 28 2 4 8)
    Epsilon $(pick 29 0.05 0.1)
    Betta_Runtime $(pick 30 1.5 2)
    RunFactor $(pick 31 2 3)
    Fraction $(pick 32 1 2)
    SA_Scheduler SA_MIRScheduler { Alpha $(pick 33 0.9 0.95) Betta $(pick 34 1 1.05) $sched }"
        solver=SA_MIRSolver
    fi
    dir=$work/run$run
    mkdir -p "$dir"
    cat >"$dir/run.cfg" <<CFG
{ SA_Solver $solver {
    SA_Solver { $solver_keys }
    $section
} }
CFG
    start=$(date +%s.%N)
    # Every process records its own exit status.
    timeout -k 5 "$per_run" "${launch[@]}" -np "$np" --wdir "$dir" \
        bash -c '"$0" "$@"; s=$?; echo "$s" > status.$OMPI_COMM_WORLD_RANK; exit $s' \
        "$program" -cfg "$dir/run.cfg" >"$dir/out" 2>&1
    rc=$?
    wall=$(echo "$(date +%s.%N) - $start" | bc)
    why=""
    [ $rc -eq 124 ] || [ $rc -eq 137 ] && why="hang (no end within ${per_run} s)"
    statuses=""
    for ((r = 0; r < np; ++r)); do
        s=$(cat "$dir/status.$r" 2>/dev/null || echo none)
        statuses+="$s "
        [ "$s" = 0 ] || why="${why:+$why; }rank $r status $s"
    done
    [ $rc -eq 0 ] || [ -n "$why" ] || why="launcher status $rc"
    files=$("$check" "$dir" "$qaplib/$inst.dat" best.sol run.log) || why="${why:+$why; }$files"
    if grep -q "unreceived message" "$dir/out"; then
        why="${why:+$why; }$(grep -m1 "unreceived message" "$dir/out")"
    fi
    if grep -q "ERROR: AddressSanitizer\|runtime error:\|LeakSanitizer" "$dir/out"; then
        why="${why:+$why; }sanitizer report"
    fi
    sched_name=$(grep -o "SA_Scheduler SA_[A-Za-z]*" "$dir/run.cfg" | head -1 | cut -d' ' -f2)
    printf 'run %d np %d %s %s %s %s: %.1f s, statuses %s, %s\n' "$run" "$np" "$solver" "$alg" \
        "$sched_name" "$inst" "$wall" "$statuses" "$(echo "$files" | head -1)" >>"$work/figures"
    if [ -z "$why" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED run $run: $why; np $np; configuration: $(tr '\n' ' ' <"$dir/run.cfg")"
        [ -n "$keep" ] && mkdir -p "$keep" && cp -r "$dir" "$keep/"
    fi
    rm -rf "$dir"
done
[ -n "$keep" ] && mkdir -p "$keep" && cp "$work/figures" "$keep/figures"
awk -F'[:,]' '{ split($2, w, " "); t = w[1] + 0; s += t; if (t > m) m = t }
     END { if (NR) printf "wall time per run: mean %.1f s, longest %.1f s\n", s / NR, m }' "$work/figures"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
