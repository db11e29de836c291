#!/usr/bin/env bash
# Interrupt trials of the parallel solvers: jobs of 2 to 4 processes running
# "SeqAlg", "ClusteredAlg", "MIR" (or "ExchangeAlg" when asked) get SIGINT or SIGTERM at a random moment
# (warming-up, annealing, state exchanges, the final log and writing, or
# after the end), sent either to the launcher, which passes SIGTERM on to
# every process about a second later and kills them another second later
# (Open MPI's odls_base_sigkill_timeout), or to one process alone.
# After every trial: the job ended on every process within a bounded time;
# with the signal to one process every process ended with status 0; the
# result files are consistent (tests/stress/result_check.cpp: both or
# neither, a valid permutation whose cost from the data is the cost file's
# number, no temporary file, no half line in the log). One line per trial,
# "FAILED" in front of a failed one; last line "N passed, M failed".
#
# Usage: scripts/interrupt_parallel.sh [--trials N per algorithm] [--seed S]
#            [--algorithms "SeqAlg ClusteredAlg MIR ExchangeAlg"] [--max-delay MS]
#            [--program SA_QAP] [--check result_check]
# The signal comes 0 to MS milliseconds (default 9000) after every process
# has its handler in place; the runs last about 8 s of processor time.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
trials=20 seed=1 algorithms="SeqAlg ClusteredAlg MIR" max_delay=9000
program=$root/build/SA_QAP check=$root/build/tests/result_check
while [ $# -gt 0 ]; do
    case $1 in
        --trials) trials=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --algorithms) algorithms=$2; shift 2 ;;
        --max-delay) max_delay=$2; shift 2 ;;
        --program) program=$2; shift 2 ;;
        --check) check=$2; shift 2 ;;
        *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done
qaplib=${QUENCHEL_QAPLIB_DIR:-$(cd "$root/.." && pwd)/shared/qaplib}
data=$qaplib/tai50a.dat
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 QUENCHEL_CHECK_MESSAGES=1
launch=(mpirun --oversubscribe --bind-to none)
[ "$(id -u)" = 0 ] && launch+=(--allow-run-as-root)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
RANDOM=$seed

# True once the process catches SIGINT and SIGTERM (its handler is in place).
catches() {
    local mask
    mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (( (0x$mask >> 1) & 1 )) && (( (0x$mask >> 14) & 1 ))
}

passed=0 failed=0 orderly=0
for alg in $algorithms; do
    for ((t = 1; t <= trials; ++t)); do
        np=$((2 + RANDOM % 3))
        # Drawn in this shell: bash seeds RANDOM anew in every subshell.
        if ((RANDOM % 2 == 0)); then sig=INT; else sig=TERM; fi
        if ((RANDOM % 2 == 0)); then target=launcher; else target=rank; fi
        delay_ms=$((RANDOM % max_delay))
        rseed=$((1 + RANDOM))
        files="datafilename $data outputfilename run.log solutionfilename best.sol randomseed $rseed"
        case $alg in
            SeqAlg)
                cfg="{ SA_Solver SA_ClusteringSolver { SA_Solver { $files } algorithm $alg
                  SA_Scheduler SA_EasyScheduler { SA_Scheduler { timelimit 8 } coolingratio 0.999 frozenlimit 1000000 } } }" ;;
            ClusteredAlg)
                cfg="{ SA_Solver SA_ClusteringSolver { SA_Solver { $files } algorithm $alg
                  SA_Scheduler SA_EasyScheduler { SA_Scheduler { timelimit 8 } coolingratio 0.999 frozenlimit 1000000 } } }" ;;
            ExchangeAlg)
                cfg="{ SA_Solver SA_ClusteringSolver { SA_Solver { $files } algorithm $alg
                  SA_Scheduler SA_BudgetScheduler { SA_Scheduler { timelimit 8 } } } }" ;;
            MIR)
                cfg="{ SA_Solver SA_MIRSolver { SA_Solver { $files } algorithm MIR Samples 400
                  SA_Scheduler SA_MIRScheduler { Alpha 0.95 SA_Scheduler { initaccratio 0.5 timelimit 8 } } } }" ;;
        esac
        dir=$work/$alg$t
        mkdir -p "$dir"
        echo "$cfg" >"$dir/run.cfg"
        # Each process's output in files of its own (ranks/1/rank.N/stdout):
        # the launcher's merged stream can split a line among the others'.
        ranks_out=$work/$alg$t.ranks
        "${launch[@]}" -np "$np" --wdir "$dir" --output-filename "$ranks_out" \
            "$program" -cfg "$dir/run.cfg" >"$dir/out" 2>&1 &
        job=$!
        # Wait for every process's handler, then for the moment drawn.
        ranks=()
        for ((k = 0; k < 300; ++k)); do
            mapfile -t ranks < <(pgrep -P "$job" -x "$(basename "$program")")
            ready=${#ranks[@]}
            for p in "${ranks[@]}"; do catches "$p" || ready=0; done
            [ "$ready" = "$np" ] && break
            sleep 0.02
        done
        sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
        if [ "$target" != rank ]; then
            kill -"$sig" "$job" 2>/dev/null
            victim=$target
        else
            r=$((RANDOM % np))
            kill -"$sig" "${ranks[$r]:-0}" 2>/dev/null
            victim="rank $r"
        fi
        sent=$(date +%s.%N)
        # A bounded end: 60 s after the signal the job is killed.
        ended=1
        for ((k = 0; k < 600; ++k)); do
            kill -0 "$job" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$job" 2>/dev/null; then
            ended=0
            kill -KILL "$job" 2>/dev/null
            pkill -KILL -P "$job" 2>/dev/null
        fi
        wait "$job"
        rc=$?
        took=$(echo "$(date +%s.%N) - $sent" | bc)
        why=""
        [ $ended = 1 ] || why="no end within 60 s"
        outputs=("$ranks_out"/*/rank.*/stdout)
        stopped=$(cat "${outputs[@]}" 2>/dev/null | grep -o "Solver deleted!" | wc -l)
        if [ "$target" = rank ] && [ $rc -ne 0 ]; then why="${why:+$why; }launcher status $rc"; fi
        if [ "$stopped" -ne 0 ] && [ "$stopped" -ne "$np" ] && [ "$target" = rank ]; then
            why="${why:+$why; }$stopped of $np processes ended after the interrupt"
        fi
        [ "$stopped" = "$np" ] && orderly=$((orderly + 1))
        # Under the launcher: how many processes had taken up the interrupt
        # (climbed or written) before they were killed.
        climbed=$(cat "${outputs[@]}" 2>/dev/null | grep -o "Invoking HillClimber!" | wc -l)
        verdict=$("$check" "$dir" "$data" best.sol run.log) || why="${why:+$why; }$verdict"
        unreceived=$(cat "$dir/out" "${outputs[@]}" 2>/dev/null | grep -m1 "unreceived message")
        [ -n "$unreceived" ] && why="${why:+$why; }$unreceived"
        line=$(printf '%s trial %d: np %d SIG%s to %s after %d ms: ended in %.1f s, status %d, %d of %d processes stopped after the interrupt (%d took it up), %s' \
            "$alg" "$t" "$np" "$sig" "$victim" "$delay_ms" "$took" "$rc" "$stopped" "$np" "$climbed" "$(echo "$verdict" | head -1)")
        if [ -z "$why" ]; then
            passed=$((passed + 1))
            echo "$line"
        else
            failed=$((failed + 1))
            echo "FAILED $line: $why; configuration: $(tr '\n' ' ' <"$dir/run.cfg")"
        fi
        rm -rf "$dir" "$ranks_out"
    done
done
echo "orderly ends (every process stopped after the interrupt): $orderly"
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
