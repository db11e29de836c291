#!/usr/bin/env bash
# Quality at equal processor time: the QAP example against two references
# on the QAPLIB instances in ../shared/qaplib, for one process and for
# eight. The references, standalone programs of this directory:
#   R  bench/qap_reference.cpp, the classic swap annealer with its
#      published schedule;
#   T  bench/qap_tabu.cpp, a robust tabu search of the swap neighbourhood.
#
#   1 process:   one Quenchel run (SA_SeqSolver, by default with
#                SA_SeqBudgetScheduler) against one run of each reference,
#                all given the same processor time.
#   8 processes: one Quenchel job of 8 processes (by default the
#                recommended set-up of docs/parallel.md: the clustering
#                solver with "ExchangeAlg" and SA_BudgetScheduler with
#                holdfactor 0.85, ladder 1.1, adoptions 100) against the best
#                of 8 independent runs of each reference, every process given
#                the same processor time; and against one Quenchel process
#                given 8 times that time (column "1x8").
#
# For every instance the gap of a run is 100 * (cost - best known) / best
# known, in percent, averaged over the seeds; all costs are computed from
# the solutions the programs wrote. A verdict compares two mean gaps g (the
# table's Quenchel runs) and h (the other) with this tie rule:
#
#   equal  when |g - h| <= 0.01 + 0.05 * max(g, h)  (percentage points),
#   better when not equal and g < h, worse otherwise.
#
# The last lines of a table count the verdicts and give the mean gaps over
# the instances. With several budgets (-t "10 30 80") and 1 process, a last
# table gives the one-process mean gaps per budget and compares the largest
# budget with the smallest by the same rule.
#
# usage: bench/qap_quality.sh [options]
#   -t "SECONDS" processor seconds per process and run, one or several (10)
#   -s SEEDS     seeds per instance (3)
#   -j PROCS     processes at a time, at most 8 (6); an 8-process job runs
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
#   -r "REFS"    the references, R and/or T ("R T")
#   -q           only the reference runs, no table (to run them ahead)
#   -Q           no reference runs: the tables use those already made (to
#                run the Quenchel side while -q runs the references)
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

budgets=10
seeds=3
procs=6
instances=""
counts="1 8"
sched1='SA_Scheduler SA_SeqBudgetScheduler { SA_Scheduler { timelimit @SECONDS@ } }'
sched8='SA_Scheduler SA_BudgetScheduler { SA_Scheduler { timelimit @SECONDS@ } holdfactor 0.85 ladder 1.1 adoptions 100 }'
cfg1=""
cfg8=""
out=build-bench/qap_quality
build=build-bench
program=""
refs="R T"
refs_only=0
no_refs=0
while getopts "t:s:j:i:n:c:C:P:p:o:b:x:r:qQ" opt; do
    case $opt in
        t) budgets=$OPTARG ;;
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
        r) refs=$OPTARG ;;
        q) refs_only=1 ;;
        Q) no_refs=1 ;;
        *) sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2; exit 2 ;;
    esac
done
if [ "$procs" -gt 8 ]; then
    echo "at most 8 processes at a time on a shared machine: -j 8" >&2
    procs=8
fi
[ "$procs" -ge 1 ] || { echo "-j needs at least 1" >&2; exit 2; }
ref_kinds=""
for r in $refs; do
    case $r in R) ref_kinds="$ref_kinds ref" ;; T) ref_kinds="$ref_kinds tabu" ;;
        *) echo "the references are R and T" >&2; exit 2 ;; esac
done
[ -n "$ref_kinds" ] || { echo "-r needs R or T" >&2; exit 2; }
for sec in $budgets; do
    [[ $sec =~ ^[0-9]+$ ]] && [ "$sec" -gt 0 ] ||
        { echo "-t takes whole seconds above 0: $sec" >&2; exit 2; }
done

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
cfg1=${cfg1//@SCHEDULER@/$sched1}
cfg8=${cfg8//@SCHEDULER@/$sched8}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENCHEL_BENCH=ON -DQUENCHEL_TESTS=OFF \
    >/dev/null
cmake --build "$build" -j 6 --target qap_reference qap_tabu >/dev/null
if [ -z "$program" ]; then
    cmake --build "$build" -j 6 --target SA_QAP >/dev/null
    program=$build/SA_QAP
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
# Private copies, so that a rebuild during the bench changes nothing.
bin=$out/bin
mkdir -p "$bin"
keep() {
    local sum
    sum=$(md5sum <"$1" | cut -c1-12)
    [ -x "$bin/$2.$sum" ] || cp "$1" "$bin/$2.$sum"
    echo "$bin/$2.$sum"
}
quenchel=$(keep "$program" SA_QAP)
reference=$(keep "$build/bench/qap_reference" qap_reference)
tabu=$(keep "$build/bench/qap_tabu" qap_tabu)

# The result directory of a kind of run at a budget, named by what makes
# the results: q1 or q8 (a Quenchel job of 1 or 8 processes), ref or tabu
# (one run of a reference).
resultdir() {
    local kind=$1 sec=$2 cfg
    case $kind in
        ref) echo "$out/ref-${reference##*.}-$sec" ;;
        tabu) echo "$out/tabu-${tabu##*.}-$sec" ;;
        q1 | q8)
            cfg=$cfg1
            [ "$kind" = q8 ] && cfg=$cfg8
            echo "$out/$kind-$(printf '%s\n%s\n' "${quenchel##*.}" "${cfg//@SECONDS@/$sec}" |
                md5sum | cut -c1-12)" ;;
    esac
}

export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 OMPI_MCA_mpi_yield_when_idle=1
launch="mpirun --oversubscribe --bind-to none"
[ "$(id -u)" = 0 ] && launch="$launch --allow-run-as-root"

# One run, "kind instance seed seconds": kind ref or tabu (one reference
# run, seed = run number), q1 or q8. Writes "cost processor-seconds-per-
# process" to the result file.
run_one() {
    local kind=$1 inst=$2 seed=$3 sec=$4
    local dir result work
    dir=$(resultdir "$kind" "$sec")
    result=$dir/$inst.$seed.result
    [ -s "$result" ] && return 0
    work=$(mktemp -d)
    # A guard against a hung run only: on a loaded machine a run may get a
    # small share of a processor.
    local limit=$((sec * 30 + 300)) np=1
    if [ "$kind" = ref ] || [ "$kind" = tabu ]; then
        local prog=$reference
        [ "$kind" = tabu ] && prog=$tabu
        /usr/bin/time -f "%U %S" -o "$work/time.txt" timeout "$limit" \
            "$prog" "$qaplib/$inst.dat" "$sec" "$seed" >"$work/out.txt" 2>"$work/err.txt" ||
            { echo "$kind run failed: $inst $seed (kept in $work)" >&2; return 0; }
        # Its best permutation in the readable form, summed anew below.
        { echo "$(awk 'NR == 2 { print NF }' "$work/out.txt") $(awk 'NR == 1 { print $2 }' "$work/out.txt")"
          sed -n 2p "$work/out.txt"; } >"$work/run.sol"
    else
        local cfg=$cfg1
        [ "$kind" = q8 ] && { np=8; cfg=$cfg8; }
        cfg=${cfg//@SECONDS@/$sec}
        cfg=${cfg//@DATAFILE@/$qaplib/$inst.dat}
        printf '%s\n' "${cfg//@SEED@/$seed}" >"$work/run.cfg"
        ln -s "$quenchel" "$work/SA_QAP"
        (cd "$work" && /usr/bin/time -f "%U %S" -o time.txt timeout "$limit" \
            $launch -np "$np" ./SA_QAP -cfg run.cfg >out.txt 2>err.txt) ||
            { echo "Quenchel run failed: $kind $inst $seed (kept in $work)" >&2; return 0; }
    fi
    local cost cpu
    cost=$("$reference" --cost "$qaplib/$inst.dat" "$work/run.sol") ||
        { echo "no valid solution: $kind $inst $seed (kept in $work)" >&2; return 0; }
    cpu=$(awk -v np="$np" '{ printf "%.2f", ($1 + $2) / np }' "$work/time.txt")
    mkdir -p "$dir"
    echo "$cost $cpu" >"$result.tmp"
    mv "$result.tmp" "$result"
    echo "$kind $inst $seed ${sec}s $cost $cpu" >&2
    rm -rf "$work"
}
export -f run_one resultdir
export out seconds qaplib quenchel reference tabu launch cfg1 cfg8

want1=0
want8=0
for c in $counts; do
    case $c in 1) want1=1 ;; 8) want8=1 ;; *) echo "process counts are 1 and 8" >&2; exit 2 ;; esac
done
for sec in $budgets; do
    for kind in q1 q8; do
        mkdir -p "$(resultdir $kind "$sec")"
        [ "$kind" = q1 ] && printf '%s\n' "${cfg1//@SECONDS@/$sec}" >"$(resultdir q1 "$sec")/config"
        [ "$kind" = q8 ] && printf '%s\n' "${cfg8//@SECONDS@/$sec}" >"$(resultdir q8 "$sec")/config"
    done
    mkdir -p "$(resultdir q1 $((8 * sec)))"
    printf '%s\n' "${cfg1//@SECONDS@/$((8 * sec))}" >"$(resultdir q1 $((8 * sec)))/config"
done
# Reference run numbers: the 1-process table of seed s uses run 8(s-1)+1,
# the 8-process table runs 8(s-1)+1 ... 8s. The one-process runs of 8
# times the budget go with the 8-process table.
{
    for sec in $budgets; do
        for inst in $instances; do
            for ((s = 1; s <= seeds; s++)); do
                [ $want1 = 1 ] && [ $refs_only = 0 ] && echo "q1 $inst $s $sec"
                [ $want8 = 1 ] && [ $refs_only = 0 ] && echo "q1 $inst $s $((8 * sec))"
                runs=1
                [ $want8 = 1 ] && runs=8
                [ $no_refs = 1 ] && runs=0
                for ((k = 1; k <= runs; k++)); do
                    for kind in $ref_kinds; do echo "$kind $inst $((8 * (s - 1) + k)) $sec"; done
                done
            done
        done
    done
} | xargs -r -P "$procs" -L 1 bash -c 'run_one "$@"' _
[ $refs_only = 1 ] && exit 0
if [ $want8 = 1 ]; then
    for sec in $budgets; do
        for inst in $instances; do
            for ((s = 1; s <= seeds; s++)); do run_one q8 "$inst" "$s" "$sec"; done
        done
    done
fi

# The result of a reference for seed s: one run, or the best of runs
# 8(s-1)+1 ... 8s (empty unless all 8 are there).
ref_result() {
    local dir=$1 s=$2 runs=$3
    if [ "$runs" = 1 ]; then
        cat "$dir/$inst.$((8 * (s - 1) + 1)).result" 2>/dev/null || true
        return
    fi
    local all
    all=$(for ((k = 1; k <= 8; k++)); do
              cat "$dir/$inst.$((8 * (s - 1) + k)).result" 2>/dev/null || true
          done)
    [ "$(grep -c . <<<"$all")" = 8 ] && sort -n <<<"$all" | head -1
    return 0
}

# Mean gaps per instance, then verdicts: reads lines "instance best g c h1
# d1 h2 d2 ..." of the table's runs (gap g, processor time c) and the
# others (h, d), one line per seed, and prints the table's rows and its
# last lines. The names of the others come as arguments.
verdicts() {
    awk -v names="$*" '
        function verdict(g, h,   m, d) {
            m = g > h ? g : h; d = g - h; if (d < 0) d = -d
            return d <= 0.01 + 0.05 * m ? "equal" : (g < h ? "better" : "worse")
        }
        BEGIN { k = split(names, name, " ") }
        {
            i = $1; b = $2
            if (!(i in n)) order[++count] = i
            n[i]++
            for (j = 0; j <= k; j++) {
                gap[i, j] += 100 * ($(3 + 2 * j) - b) / b
                cpu[i, j] += $(4 + 2 * j)
            }
        }
        END {
            printf "| %-8s | %9s |", "instance", "gap Q %"
            for (j = 1; j <= k; j++) printf " %9s | %-7s |", "gap " name[j] " %", "vs " name[j]
            printf " %7s |", "cpu Q s"
            for (j = 1; j <= k; j++) printf " %7s |", "cpu " name[j]
            printf "\n|----------|-----------|"
            for (j = 1; j <= k; j++) printf "-----------|---------|"
            printf "---------|"
            for (j = 1; j <= k; j++) printf "---------|"
            printf "\n"
            for (c = 1; c <= count; c++) {
                i = order[c]
                printf "| %-8s | %9.3f |", i, gap[i, 0] / n[i]
                mean[0] += gap[i, 0] / n[i]
                for (j = 1; j <= k; j++) {
                    v = verdict(gap[i, 0] / n[i], gap[i, j] / n[i])
                    tally[j, v]++
                    mean[j] += gap[i, j] / n[i]
                    printf " %9.3f | %-7s |", gap[i, j] / n[i], v
                }
                for (j = 0; j <= k; j++) printf " %7.2f |", cpu[i, j] / n[i]
                printf "\n"
            }
            for (j = 1; j <= k; j++)
                printf "vs %s: better %d, equal %d, worse %d of %d; mean gap Quenchel %.3f %%, %s %.3f %%\n",
                       name[j], tally[j, "better"], tally[j, "equal"], tally[j, "worse"], count,
                       count ? mean[0] / count : 0, name[j], count ? mean[j] / count : 0
        }'
}

# One table: process count, budget.
table() {
    local np=$1 sec=$2 qdir runs=1 others=$refs
    qdir=$(resultdir "q$np" "$sec")
    [ "$np" = 8 ] && { runs=8; others="$refs 1x8"; }
    echo
    echo "$np process(es), ${sec} s of processor time per process, $seeds seeds;" \
         "references $(sed 's/R/R (annealer)/; s/T/T (tabu search)/; s/ R/, R/; s/ T/, T/' <<<"$refs"): $([ "$np" = 1 ] && echo "one run" || echo "best of 8 runs") per seed$(
         [ "$np" = 8 ] && echo "; 1x8: one Quenchel process of $((8 * sec)) s")"
    echo "Quenchel configuration: $(tr -s ' \n' ' ' <"$qdir/config")"
    echo "load: $(uptime)"
    for inst in $instances; do
        local best
        best=$(awk -v i="$inst" '$1 == i { print $3 }' "$qaplib/best_known.tsv")
        for ((s = 1; s <= seeds; s++)); do
            local line kind r
            line=$(cat "$qdir/$inst.$s.result" 2>/dev/null || true)
            [ -n "$line" ] || continue
            for kind in $ref_kinds; do
                r=$(ref_result "$(resultdir "$kind" "$sec")" "$s" "$runs")
                [ -n "$r" ] || continue 2
                line="$line $r"
            done
            if [ "$np" = 8 ]; then
                r=$(cat "$(resultdir q1 $((8 * sec)))/$inst.$s.result" 2>/dev/null || true)
                [ -n "$r" ] || continue
                line="$line $r"
            fi
            echo "$inst $best $line"
        done
    done | verdicts $others
}

# One process over the budgets: mean gap per instance and budget, the
# largest budget against the smallest.
growth() {
    local first last
    first=$(tr ' ' '\n' <<<"$budgets" | grep . | sort -n | head -1)
    last=$(tr ' ' '\n' <<<"$budgets" | grep . | sort -n | tail -1)
    echo
    echo "1 process over the budgets $budgets s, $seeds seeds: mean gap %;" \
         "verdict of $last s against $first s"
    echo "load: $(uptime)"
    for inst in $instances; do
        local best line=""
        best=$(awk -v i="$inst" '$1 == i { print $3 }' "$qaplib/best_known.tsv")
        for sec in $(tr ' ' '\n' <<<"$budgets" | grep . | sort -n); do
            line="$line $(for ((s = 1; s <= seeds; s++)); do
                    cat "$(resultdir q1 "$sec")/$inst.$s.result" 2>/dev/null || true
                done | awk -v b="$best" '{ g += 100 * ($1 - b) / b; n++ }
                    END { if (n) printf "%.4f", g / n; else printf "-" }')"
        done
        echo "$inst$line"
    done | awk -v budgets="$(tr ' ' '\n' <<<"$budgets" | grep . | sort -n | tr '\n' ' ')" '
        BEGIN {
            k = split(budgets, sec, " ")
            printf "| %-8s |", "instance"
            for (j = 1; j <= k; j++) printf " %8s |", sec[j] " s"
            printf " %-7s |\n|----------|", "verdict"
            for (j = 1; j <= k; j++) printf "----------|"
            printf "---------|\n"
        }
        {
            printf "| %-8s |", $1
            ok = 1
            for (j = 1; j <= k; j++) { if ($(1 + j) == "-") ok = 0; printf " %8s |", $(1 + j) == "-" ? "-" : sprintf("%.3f", $(1 + j)) }
            if (!ok) { printf " missing |\n"; next }
            for (j = 1; j <= k; j++) mean[j] += $(1 + j)
            g = $(1 + k); h = $2; m = g > h ? g : h; d = g - h; if (d < 0) d = -d
            v = d <= 0.01 + 0.05 * m ? "equal" : (g < h ? "better" : "worse")
            tally[v]++; n++
            printf " %-7s |\n", v
        }
        END {
            printf "mean gap:"
            for (j = 1; j <= k; j++) printf " %s s %.3f %%%s", sec[j], n ? mean[j] / n : 0, j < k ? "," : ""
            printf "; %s s against %s s: better %d, equal %d, worse %d of %d\n", sec[k], sec[1],
                   tally["better"], tally["equal"], tally["worse"], n
        }'
}

for sec in $budgets; do
    [ $want1 = 1 ] && table 1 "$sec"
    [ $want8 = 1 ] && table 8 "$sec"
done
if [ $want1 = 1 ] && [ "$(wc -w <<<"$budgets")" -gt 1 ]; then growth; fi
exit 0
