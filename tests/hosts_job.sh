#!/usr/bin/env bash
# Jobs across simulated hosts (scripts/hosts.sh): 4 hosts, 2 processes
# each (or as given), the launcher on a host of its own, every process
# talking over the hosts' network.
#
#   usage: hosts_job.sh HOSTS_SH PROGRAM RESULT_CHECK DATAFILE CASE
#              [--delay MS+JITTER] [--hosts N] [--procs P]
#   CASE   seqalg, clustered_first, clustered_group, exchange, mir,
#          sequential_mir: the algorithm's job ends with status 0 on every
#          process and leaves a consistent pair holding the job's best cost
#          exchange_timed: the same for "ExchangeAlg" with a time budget;
#          over delayed links its chains meet less often than planned
#          seeded: a seeded "SeqAlg" job leaves the same log lines and the
#          same solution on the hosts as on one
#          cleanup: a second cluster is removed exactly, by down and by its
#          guard when its owner dies; this one stays untouched
#          kill:ALG, cut:ALG: in a checkpointed run of ALG every process of
#          one host is killed, or that host's link cut, after a checkpoint:
#          the job ends within 30 s, no process of it is left on any host,
#          the pair is consistent and no worse than the last checkpoint
# Prints "PASS <case>" at the end; exit status 77 (skipped) when network
# namespaces cannot be made here. KEEP=DIR keeps a copy of the work (by hand).
set -euo pipefail
hosts_sh=$1 program=$2 check=$3 data=$4 case=$5
shift 5
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
program=$(absolute "$program") check=$(absolute "$check") data=$(absolute "$data")
delay=() hosts=4 procs=8
while [ $# -gt 0 ]; do
    case $1 in
        --delay) delay=(--delay "$2"); shift 2 ;;
        --hosts) hosts=$2; shift 2 ;;
        --procs) procs=$2; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
if ! why=$(bash "$hosts_sh" check); then
    echo "SKIPPED: $why; the tests of jobs across simulated hosts need them"
    exit 77
fi
work=$(mktemp -d)
# The owner of the cleanup case's second cluster, ended with the test.
other_owner=""
cleanup() {
    [ -z "$other_owner" ] || kill -KILL "$other_owner" 2>/dev/null || true
    bash "$hosts_sh" down "$work/hosts"
    [ -n "${KEEP:-}" ] && cp -r "$work" "$KEEP"; rm -rf "$work"
}
trap cleanup EXIT
bash "$hosts_sh" up "$hosts" "$work/hosts" --owner $$ --slots $(( (procs + hosts - 1) / hosts )) "${delay[@]}"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

fail() { echo "FAIL $case: $*"; exit 1; }

files="datafilename $data outputfilename run.log solutionfilename best.sol"
easy="SA_Scheduler SA_EasyScheduler { SA_Scheduler { initaccratio 0.8 } coolingratio 0.7 subchainfactor 0.5 }"
mir_sched="Samples 3 SA_Scheduler SA_MIRScheduler { SA_Scheduler { initaccratio 0.5 } }"
# The configuration of one algorithm; $2 more keywords of the SA_Solver
# section, $3 a time limit in seconds (none: the schedule's own end).
config() {
    local solver="SA_Solver { $files randomseed 11 $2 }" seq=$easy clustered=$easy budget="iterations 20000"
    if [ -n "${3:-}" ]; then
        seq="SA_Scheduler SA_EasyScheduler { SA_Scheduler { timelimit $3 } coolingratio 0.999 frozenlimit 1000000 }"
        budget="SA_Scheduler { timelimit $3 }"
        clustered=$seq
    fi
    case $1 in
        seqalg) echo "{ SA_Solver SA_ClusteringSolver { $solver $seq algorithm SeqAlg } }" ;;
        clustered_first) echo "{ SA_Solver SA_ClusteringSolver { $solver $clustered algorithm ClusteredAlg } }" ;;
        clustered_group) echo "{ SA_Solver SA_ClusteringSolver { $solver $clustered CommunicateInCluster Group ChooseMove best algorithm ClusteredAlg } }" ;;
        exchange) echo "{ SA_Solver SA_ClusteringSolver { $solver SA_Scheduler SA_BudgetScheduler { $budget } algorithm ExchangeAlg } }" ;;
        exchange_timed) echo "{ SA_Solver SA_ClusteringSolver { $solver SA_Scheduler SA_BudgetScheduler { SA_Scheduler { timelimit 2 } adoptions 100 } algorithm ExchangeAlg } }" ;;
        mir) echo "{ SA_Solver SA_MIRSolver { $solver algorithm MIR $mir_sched } }" ;;
        sequential_mir) echo "{ SA_Solver SA_MIRSolver { $solver algorithm SequentialMIR $mir_sched } }" ;;
        *) echo "unknown case $1" >&2; exit 2 ;;
    esac
}

# Runs the job of run.cfg in directory $1 on the hosts ($2 = hosts) or on
# this machine alone ($2 = one), each process's output in a file of its own.
job() {
    local dir=$1 where=$2
    if [ "$where" = hosts ]; then
        bash "$hosts_sh" mpirun "$work/hosts" -np "$procs" --wdir "$dir" --output-filename "$dir/out" \
            "$program" -cfg "$dir/run.cfg" >"$dir/launcher.out" 2>&1
    else
        mpirun --allow-run-as-root --oversubscribe --bind-to none -np "$procs" --mca btl self,vader,tcp \
            --wdir "$dir" --output-filename "$dir/out" \
            "$program" -cfg "$dir/run.cfg" >"$dir/launcher.out" 2>&1
    fi
}

# The cost of the consistent pair in $1; fails on any fault of the
# directory (a temporary file left behind included).
pair_cost() {
    local verdict
    verdict=$("$check" "$1" "$data" best.sol run.log) || true
    case $verdict in
        "consistent "*) echo "${verdict#consistent }" ;;
        *) fail "the stored pair: $verdict" ;;
    esac
}

# Removes the temporary files of writes a killed process left in $1 (the
# next write of a pair removes them as well), naming them.
drop_leftovers() {
    local f
    for f in "$1"/*.tmp*; do
        [ -e "$f" ] || continue
        echo "left by a killed writer: ${f##*/}"
        rm -f "$f"
    done
}

# The best PostE of the log lines in $1/run.log.
best_logged() {
    awk '{for (i = 1; i <= NF; i++) if ($i ~ /^PostE=/) print substr($i, 7)}' "$1/run.log" | sort -g | head -1
}

algorithm_case() {
    local dir=$work/run cost best
    mkdir -p "$dir"
    config "$case" "" >"$dir/run.cfg"
    job "$dir" hosts || fail "the launcher ended with status $? ($(tail -3 "$dir/launcher.out"))"
    cost=$(pair_cost "$dir")
    best=$(best_logged "$dir")
    [ -n "$best" ] || fail "no log line"
    awk -v a="$cost" -v b="$best" 'BEGIN { exit !(a == b) }' || fail "stored cost $cost, best logged $best"
    if [ "$case" = exchange_timed ] && [ ${#delay[@]} -gt 0 ]; then
        # Process 0's output (the launcher pads the rank to the job's digits).
        local first
        first=$(ls "$dir"/out/1/rank.{0,00,000}/stdout 2>/dev/null | head -1) || true
        grep -E '^ExchangeAlg: a meeting takes [0-9.e+-]+ ms: [0-9]+ meetings instead of 1000$' \
            "$first" || fail "the meetings were not thinned"
    fi
}

# The log lines without the fields of time and date.
timeless_log() {
    sed -E 's/ (Z|Start|Wall)=[^ ]*//g' "$1/run.log"
}

seeded_case() {
    local where
    for where in one hosts; do
        mkdir -p "$work/$where"
        config seqalg "" >"$work/$where/run.cfg"
        job "$work/$where" "$where" || fail "the launcher on $where ended with status $?"
        pair_cost "$work/$where" >/dev/null
    done
    [ "$(wc -l <"$work/one/run.log")" -eq "$procs" ] || fail "$(wc -l <"$work/one/run.log") log lines on one host"
    diff <(timeless_log "$work/one") <(timeless_log "$work/hosts") || fail "the log lines differ"
    cmp "$work/one/best.sol" "$work/hosts/best.sol" || fail "the solutions differ"
}

# The processes left on the hosts, one a line (the delaying wires' own
# daemons aside).
left_on_hosts() {
    local k
    for ((k = 0; k < hosts; ++k)); do bash "$hosts_sh" pids "$work/hosts" "$k"; done |
        grep -vxF -f <(awk '$1 == "pid" { print $2 }' "$work/hosts/made") || true
}

# Waits until the launcher $1 has ended and no process is left on the
# hosts, for at most $2 seconds; true when that came.
job_gone_within() {
    local pid=$1 limit=$(( $2 * 10 )) tries
    for ((tries = 0; tries < limit; ++tries)); do
        if ! kill -0 "$pid" 2>/dev/null && [ -z "$(left_on_hosts)" ]; then return 0; fi
        sleep 0.1
    done
    return 1
}

# A checkpointed run of the algorithm after the colon; a second after its
# first checkpoint, host h2 is lost: every process of it killed, or its
# link cut.
lost_host_case() {
    local how=${case%%:*} alg=${case#*:} dir=$work/run launcher checkpoint cost tries lost ended
    mkdir -p "$dir"
    config "$alg" "checkpoint 1" 60 >"$dir/run.cfg"
    job "$dir" hosts &
    launcher=$!
    for ((tries = 0; tries < 1200; ++tries)); do
        [ -s "$dir/best.sol.cost" ] && [ -n "$(find "$dir/best.sol.cost" -not -newermt '-1 second')" ] && break
        kill -0 "$launcher" 2>/dev/null || fail "the job ended before its first checkpoint"
        sleep 0.1
    done
    # A checkpoint may be written while the pair is read: read it again.
    for ((tries = 0; tries < 10; ++tries)); do
        checkpoint=$(pair_cost "$dir") && break
        sleep 0.2
    done
    [ "$tries" -lt 10 ] || fail "no consistent checkpoint: $checkpoint"
    lost=$(date +%s.%N)
    case $how in
        kill) bash "$hosts_sh" pids "$work/hosts" 2 | xargs -r kill -KILL ;;
        cut) bash "$hosts_sh" link "$work/hosts" 2 down ;;
        *) echo "unknown case $case" >&2; exit 2 ;;
    esac
    if ! job_gone_within "$launcher" 30; then
        kill -0 "$launcher" 2>/dev/null && fail "the job still runs 30 s after host h2 was lost"
        fail "processes left on the hosts 30 s after h2 was lost: $(left_on_hosts | tr '\n' ' ')"
    fi
    ended=$(date +%s.%N)
    drop_leftovers "$dir"
    cost=$(pair_cost "$dir")
    awk -v a="$cost" -v b="$checkpoint" 'BEGIN { exit !(a <= b) }' ||
        fail "stored cost $cost, worse than the checkpoint's $checkpoint"
    echo "ended $(awk -v a="$lost" -v b="$ended" 'BEGIN { printf "%.1f", b - a }') s after the loss; checkpoint $checkpoint, stored $cost"
}

# The namespaces and processes a cluster's record names, one a line.
made_of() { awk '{ print $2 }' "$1/made" | sort; }
# Those of them that still exist (a process ended but not yet reaped does
# not count).
alive() {
    local x
    for x in "$@"; do
        if [ -e "/run/netns/$x" ]; then echo "$x"
        elif [ -r "/proc/$x/stat" ] && [ "$(awk '{ print $3 }' "/proc/$x/stat" 2>/dev/null)" != Z ]; then echo "$x"
        fi
    done
}

# A second cluster beside this one, with delaying wires, owned by another
# process: down removes exactly what it made, and when its owner dies
# without down, its guard does; this run's cluster stays as it was.
cleanup_case() {
    local ours theirs owner tries
    ours=$(made_of "$work/hosts")
    sleep 300 &
    owner=$!
    other_owner=$owner
    bash "$hosts_sh" up 2 "$work/other" --owner "$owner" --delay 1
    theirs=$(made_of "$work/other")
    [ "$(alive $theirs | wc -l)" -eq "$(echo "$theirs" | wc -l)" ] || fail "the second cluster is not all there"
    bash "$hosts_sh" down "$work/other"
    # A killed process is gone only once the kernel has ended it: on a
    # loaded machine that can take a moment after down returns.
    for ((tries = 0; tries < 100 && $(alive $theirs | wc -l) > 0; ++tries)); do sleep 0.1; done
    [ -z "$(alive $theirs)" ] || fail "left after down: $(alive $theirs | tr '\n' ' ')"
    [ "$(alive $ours)" = "$ours" ] || fail "down of the other cluster touched this one"
    rm -rf "$work/other"
    bash "$hosts_sh" up 2 "$work/other" --owner "$owner" --delay 1
    theirs=$(made_of "$work/other")
    kill -KILL "$owner"
    wait "$owner" 2>/dev/null || true
    for ((tries = 0; tries < 100 && $(alive $theirs | wc -l) > 0; ++tries)); do sleep 0.1; done
    [ -z "$(alive $theirs)" ] || fail "left after its owner died: $(alive $theirs | tr '\n' ' ')"
    [ "$(alive $ours)" = "$ours" ] || fail "the guard of the other cluster touched this one"
}

case $case in
    cleanup) cleanup_case ;;
    kill:* | cut:*) lost_host_case ;;
    seeded) seeded_case ;;
    *) algorithm_case ;;
esac
echo "PASS $case"
