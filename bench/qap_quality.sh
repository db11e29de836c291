#!/usr/bin/env bash
# Quality at equal processor time: the QAP example against the reference
# annealer of bench/qap_reference.cpp (the classic swap annealer with its
# published schedule), on the QAPLIB instances in ../shared/qaplib, for one
# process and for eight.
#
#   1 process:   one Quenchel run (SA_SeqSolver, by default with
#                SA_SeqBudgetScheduler) against one reference run, both
#                given the same processor time.
#   8 processes: one Quenchel job of 8 processes (by default the
#                recommended set-up of docs/parallel.md: the clustering
#                solver with "ExchangeAlg" and SA_BudgetScheduler with
#                holdfactor 0.85, ladder 1.1, adoptions 100) against the best
#                of 8 independent reference runs, every process given the
#                same processor time.
#
# For every instance the gap of a run is 100 * (cost - best known) / best
# known, in percent, averaged over the seeds; both costs are computed from
# the solutions the programs wrote. The verdict compares the two mean gaps
# gQ (Quenchel) and gR (reference) with this tie rule:
#
#   equal  when |gQ - gR| <= 0.01 + 0.05 * max(gQ, gR)  (percentage points),
#   better when not equal and gQ < gR, worse otherwise.
#
# The last line of a table counts the verdicts and gives the mean gaps over
# the instances.
#
# usage: bench/qap_quality.sh [options]
#   -t SECONDS   processor seconds per process and run (10)
#   -s SEEDS     seeds per instance (3)
#   -j PROCS     processes at a time, at most 8 (8); an 8-process job runs
#                alone
#   -i "NAMES"   instances (all of best_known.tsv)
#   -n "COUNTS"  process counts, 1 and/or 8 ("1 8")
#   -c SECTION   the scheduler entry of the 1-process runs, e.g.
#                'SA_Scheduler SA_SeqBudgetScheduler { SA_Scheduler { timelimit @SECONDS@ } }'
#   -C FILE      the whole configuration of the 1-process runs
#   -P SECTION   the scheduler entry of the 8-process jobs
#   -p FILE      the whole configuration of the 8-process jobs
#   -o DIR       where results are kept (build-bench/qap_quality)
#   -b DIR       build directory (build-bench)
#   -x PROGRAM   the example program to run instead of the one built from
#                the checkout (to compare builds); kept by its checksum
# A configuration may use @DATAFILE@, @SEED@, @SECONDS@ and @SCHEDULER@
# (the -c or -P entry); it must write its best solution to "run.sol" in the
# readable form (the default "writefunction stream").
#
# A finished run is kept under DIR, named by the configuration and the
# program that made it, and not repeated: an interrupted table is completed
# by calling again, and a table of another configuration reuses the
# reference runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=10
seeds=3
procs=8
instances=""
counts="1 8"
sched1='SA_Scheduler SA_SeqBudgetScheduler { SA_Scheduler { timelimit @SECONDS@ } }'
sched8='SA_Scheduler SA_BudgetScheduler { SA_Scheduler { timelimit @SECONDS@ } holdfactor 0.85 ladder 1.1 adoptions 100 }'
cfg1=""
cfg8=""
out=build-bench/qap_quality
build=build-bench
program=""
while getopts "t:s:j:i:n:c:C:P:p:o:b:x:" opt; do
    case $opt in
        t) seconds=$OPTARG ;;
        s) seeds=$OPTARG ;;
        j) procs=$OPTARG ;;
        i) instances=$OPTARG ;;
        n) counts=$OPTARG ;;
        c) sched1=$OPTARG ;;
        C) cfg1=$(cat "$OPTARG") ;;
        P) sched8=$OPTARG ;;
        p) cfg8=$(cat "$OPTARG") ;;
        o) out=$OPTARG ;;
        b) build=$OPTARG ;;
        x) program=$(realpath "$OPTARG") ;;
        *) sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2; exit 2 ;;
    esac
done
if [ "$procs" -gt 8 ]; then
    echo "at most 8 processes at a time on a shared machine: -j 8" >&2
    procs=8
fi
[ "$procs" -ge 1 ] || { echo "-j needs at least 1" >&2; exit 2; }

qaplib=$(cd "$root/../shared/qaplib" && pwd)
[ -n "$instances" ] || instances=$(awk 'NR > 1 { print $1 }' "$qaplib/best_known.tsv")
for inst in $instances; do
    [ -f "$qaplib/$inst.dat" ] || { echo "no instance $inst in $qaplib" >&2; exit 2; }
done

[ -n "$cfg1" ] || cfg1='{ SA_Solver SA_SeqSolver {
  SA_Solver { datafilename @DATAFILE@ solutionfilename run.sol overwritesolution always
              outputfilename run.log randomseed @SEED@ }
  @SCHEDULER@
  algorithm SeqAlg } }'
[ -n "$cfg8" ] || cfg8='{ SA_Solver SA_ClusteringSolver {
  SA_Solver { datafilename @DATAFILE@ solutionfilename run.sol overwritesolution always
              outputfilename run.log randomseed @SEED@ }
  @SCHEDULER@
  algorithm ExchangeAlg } }'
# The configurations with the scheduler entry and the time in place.
fill() { local t=${1//@SCHEDULER@/$2}; echo "${t//@SECONDS@/$seconds}"; }
cfg1=$(fill "$cfg1" "$sched1")
cfg8=$(fill "$cfg8" "$sched8")

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENCHEL_BENCH=ON -DQUENCHEL_TESTS=OFF \
    >/dev/null
cmake --build "$build" -j 6 --target qap_reference >/dev/null
if [ -z "$program" ]; then
    cmake --build "$build" -j 6 --target SA_QAP >/dev/null
    program=$build/SA_QAP
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Private copies, so that a rebuild during the bench changes nothing.
bin=$out/bin
mkdir -p "$bin"
qap_sum=$(md5sum <"$program" | cut -c1-12)
ref_sum=$(md5sum <"$build/bench/qap_reference" | cut -c1-12)
[ -x "$bin/SA_QAP.$qap_sum" ] || cp "$program" "$bin/SA_QAP.$qap_sum"
[ -x "$bin/qap_reference.$ref_sum" ] || cp "$build/bench/qap_reference" "$bin/qap_reference.$ref_sum"
quenchel=$bin/SA_QAP.$qap_sum
reference=$bin/qap_reference.$ref_sum
# Result directories named by what makes the results.
key1=q1-$(printf '%s\n%s\n' "$qap_sum" "$cfg1" | md5sum | cut -c1-12)
key8=q8-$(printf '%s\n%s\n' "$qap_sum" "$cfg8" | md5sum | cut -c1-12)
keyr=ref-$ref_sum-$seconds
mkdir -p "$out/$key1" "$out/$key8" "$out/$keyr"
printf '%s\n' "$cfg1" >"$out/$key1/config"
printf '%s\n' "$cfg8" >"$out/$key8/config"

export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_mpi_yield_when_idle=1
launch="mpirun --oversubscribe --bind-to none"
[ "$(id -u)" = 0 ] && launch="$launch --allow-run-as-root"

# One run, "kind instance seed": kind ref (one reference run, seed = run
# number), q1 or q8 (a Quenchel job of 1 or 8 processes). Writes
# "cost processor-seconds-per-process" to the result file.
run_one() {
    local kind=$1 inst=$2 seed=$3
    local dir result
    case $kind in
        ref) dir=$out/$keyr ;;
        q1) dir=$out/$key1 ;;
        q8) dir=$out/$key8 ;;
    esac
    result=$dir/$inst.$seed.result
    [ -s "$result" ] && return 0
    local work
    work=$(mktemp -d)
    # A guard against a hung run only: on a loaded machine a run may get a
    # small share of a processor.
    local limit=$((seconds * 30 + 300))
    if [ "$kind" = ref ]; then
        /usr/bin/time -f "%U %S" -o "$work/time.txt" timeout "$limit" \
            "$reference" "$qaplib/$inst.dat" "$seconds" "$seed" >"$work/out.txt" 2>"$work/err.txt" ||
            { echo "reference run failed: $inst $seed (kept in $work)" >&2; return 0; }
        # Its best permutation in the readable form, summed anew below.
        { echo "$(awk 'NR == 2 { print NF }' "$work/out.txt") $(awk 'NR == 1 { print $2 }' "$work/out.txt")"
          sed -n 2p "$work/out.txt"; } >"$work/run.sol"
    else
        local np=1 cfg=$cfg1
        [ "$kind" = q8 ] && { np=8; cfg=$cfg8; }
        cfg=${cfg//@DATAFILE@/$qaplib/$inst.dat}
        printf '%s\n' "${cfg//@SEED@/$seed}" >"$work/run.cfg"
        ln -s "$quenchel" "$work/SA_QAP"
        (cd "$work" && /usr/bin/time -f "%U %S" -o time.txt timeout "$limit" \
            $launch -np "$np" ./SA_QAP -cfg run.cfg >out.txt 2>err.txt) ||
            { echo "Quenchel run failed: $kind $inst $seed (kept in $work)" >&2; return 0; }
    fi
    local cost cpu np=1
    [ "$kind" = q8 ] && np=8
    cost=$("$reference" --cost "$qaplib/$inst.dat" "$work/run.sol") ||
        { echo "no valid solution: $kind $inst $seed (kept in $work)" >&2; return 0; }
    cpu=$(awk -v np="$np" '{ printf "%.2f", ($1 + $2) / np }' "$work/time.txt")
    echo "$cost $cpu" >"$result.tmp"
    mv "$result.tmp" "$result"
    echo "$kind $inst $seed $cost $cpu" >&2
    rm -rf "$work"
}
export -f run_one
export out key1 key8 keyr seconds qaplib quenchel reference launch cfg1 cfg8

want1=0
want8=0
for c in $counts; do
    case $c in 1) want1=1 ;; 8) want8=1 ;; *) echo "process counts are 1 and 8" >&2; exit 2 ;; esac
done
# Reference run numbers: the 1-process table of seed s uses run 8(s-1)+1,
# the 8-process table runs 8(s-1)+1 ... 8s.
{
    for inst in $instances; do
        for ((s = 1; s <= seeds; s++)); do
            [ $want1 = 1 ] && echo "q1 $inst $s"
            if [ $want8 = 1 ]; then
                for ((k = 1; k <= 8; k++)); do echo "ref $inst $((8 * (s - 1) + k))"; done
            else
                echo "ref $inst $((8 * (s - 1) + 1))"
            fi
        done
    done
} | xargs -r -P "$procs" -L 1 bash -c 'run_one "$@"' _
if [ $want8 = 1 ]; then
    for inst in $instances; do
        for ((s = 1; s <= seeds; s++)); do run_one q8 "$inst" "$s"; done
    done
fi

# One table: process count, the Quenchel result directory.
table() {
    local np=$1 qdir=$out/$2
    echo
    echo "$np process(es), ${seconds} s of processor time per process, $seeds seeds;" \
         "reference: $([ "$np" = 1 ] && echo "one run" || echo "best of 8 runs") per seed"
    echo "Quenchel configuration: $(tr -s ' \n' ' ' <"$qdir/config")"
    echo "load: $(uptime)"
    printf '| %-8s | %9s | %9s | %-7s | %7s | %7s |\n' instance "gap Q %" "gap R %" verdict \
        "cpu Q s" "cpu R s"
    printf '|%s|%s|%s|%s|%s|%s|\n' ---------- ----------- ----------- --------- --------- ---------
    for inst in $instances; do
        local best
        best=$(awk -v i="$inst" '$1 == i { print $3 }' "$qaplib/best_known.tsv")
        for ((s = 1; s <= seeds; s++)); do
            local q r
            q=$(cat "$qdir/$inst.$s.result" 2>/dev/null || true)
            if [ "$np" = 1 ]; then
                r=$(cat "$out/$keyr/$inst.$((8 * (s - 1) + 1)).result" 2>/dev/null || true)
            else
                r=$(for ((k = 1; k <= 8; k++)); do
                        cat "$out/$keyr/$inst.$((8 * (s - 1) + k)).result" 2>/dev/null || true
                    done | sort -n | head -1)
                # The best of 8 counts only when all 8 runs are there.
                [ "$(for ((k = 1; k <= 8; k++)); do
                        cat "$out/$keyr/$inst.$((8 * (s - 1) + k)).result" 2>/dev/null || true
                    done | wc -l)" = 8 ] || r=""
            fi
            if [ -n "$q" ] && [ -n "$r" ]; then echo "$q $r"; fi
        done | awk -v i="$inst" -v b="$best" '
            { q += 100 * ($1 - b) / b; cq += $2; r += 100 * ($3 - b) / b; cr += $4; n++ }
            END {
                if (!n) { printf "| %-8s | %9s | %9s | %-7s | %7s | %7s |\n", i, "-", "-", "missing", "-", "-"; exit }
                q /= n; r /= n; m = q > r ? q : r; d = q - r; if (d < 0) d = -d
                v = d <= 0.01 + 0.05 * m ? "equal" : (q < r ? "better" : "worse")
                printf "| %-8s | %9.3f | %9.3f | %-7s | %7.2f | %7.2f |\n", i, q, r, v, cq / n, cr / n }'
    done | tee "$out/table.tmp"
    awk -F'|' '$5 ~ /better|equal|worse/ {
            v = $5; gsub(/ /, "", v); c[v]++; q += $3; r += $4; n++ }
        END { printf "better %d, equal %d, worse %d of %d; mean gap Quenchel %.3f %%, reference %.3f %%\n",
                     c["better"], c["equal"], c["worse"], n, n ? q / n : 0, n ? r / n : 0 }' \
        "$out/table.tmp"
    rm -f "$out/table.tmp"
}
[ $want1 = 1 ] && table 1 "$key1"
[ $want8 = 1 ] && table 8 "$key8"
exit 0
