#!/usr/bin/env bash
# Runs a batch job script of docs/parallel.md outside a batch system: the
# script is taken from the document as it stands, its working directory
# holds the example program and a long run, the launcher is limited to two
# slots by a host file, and the early signal of the batch system is sent by
# hand once the processes anneal.
#   usage: jobscript_test.sh DOC SIGNAL PROGRAM DATAFILE
# SIGNAL USR1: the first script of the document, whose shell becomes the
# launcher; the launcher passes the signal on at once, both processes climb
# and write their solution, and the job ends with status 0. The test adds
# --output-filename to the launcher's line to read each process's output.
# SIGNAL TERM: the second script (with a shorter kill timeout of the
# launcher, so the test does not wait four minutes), whose processes write
# to out.RANK. The launcher passes the signal on after its timeout and kills
# the processes about a timeout later: the run must still be going when the
# signal arrives, and both processes must climb and write their solution
# before they are killed.
set -euo pipefail
doc=$1
signal=$2
program=$3
data=$4
work=$(mktemp -d)
job=""
cleanup() {
  # The job's own processes (its session), should the script not end them.
  if [ -n "$job" ]; then kill -KILL -- "-$job" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/run"
# The n-th bash block of the document.
block() {
  awk -v want="$1" '/^```bash$/ {n++; inside = (n == want); next} /^```$/ {inside = 0} inside' "$doc"
}
case $signal in
  USR1)
    block 1 >"$work/job.sh"
    grep -q '^#SBATCH --signal=B:USR1@' "$work/job.sh"
    grep -q '^exec mpirun ' "$work/job.sh"
    sed -i "s|^exec mpirun |exec mpirun --output-filename $work/ranks |" "$work/job.sh"
    outputs() { echo "$work"/ranks/*/rank."$1"/stdout; }
    ;;
  TERM)
    block 2 >"$work/job.sh"
    grep -q '^#SBATCH --signal=B:TERM@' "$work/job.sh"
    grep -q -- '--mca odls_base_sigkill_timeout 120 ' "$work/job.sh"
    sed -i 's/--mca odls_base_sigkill_timeout 120 /--mca odls_base_sigkill_timeout 30 /' "$work/job.sh"
    outputs() { echo "$work/run/out.$1"; }
    ;;
  *) echo "usage: jobscript_test.sh DOC USR1|TERM PROGRAM DATAFILE" >&2; exit 2 ;;
esac
ln -s "$program" "$work/run/SA_QAP"
cat >"$work/run/run.cfg" <<CFG
{ SA_Solver SA_SeqSolver {
  SA_Solver { datafilename $data solutionfilename best.sol }
  SA_Scheduler SA_SeqEasyScheduler { SA_Scheduler { walltime 13800 } coolingratio 0.999 subchainfactor 60 }
} }
CFG
echo "localhost slots=2" >"$work/hosts"
export SLURM_SUBMIT_DIR=$work OMPI_MCA_orte_default_hostfile=$work/hosts
setsid bash "$work/job.sh" >"$work/out.txt" 2>"$work/err.txt" &
job=$!
for _ in $(seq 1 600); do
  [ "$(cat $(outputs 0) $(outputs 1) 2>/dev/null | grep -c '^finished!$' || true)" -ge 2 ] && break
  sleep 0.2
done
sleep 1
start=$(date +%s)
kill -"$signal" "$job"
status=0
wait "$job" || status=$?
elapsed=$(( $(date +%s) - start ))
if [ "$signal" = USR1 ]; then
  # Passed on at once: the processes end in order and so does the job.
  echo "job ended with status $status"
else
  # Ended by the launcher's timeout, not at once (the trap kept the script
  # waiting) and not much later.
  if [ "$elapsed" -ge 25 ] && [ "$elapsed" -le 150 ]; then echo "job ended after the timeout"; else echo "job ended after $elapsed s"; fi
fi
# The best permutation of 100 entries and its cost, written by the climb.
if awk 'NR == 1 {n = $1; next} {for (i = 1; i <= NF; i++) {if ($i < 0 || $i >= n || seen[$i]++) bad = 1; c++}}
        END {exit !(n == 100 && c == 100 && !bad)}' "$work/run/best.sol"; then
  echo "solution written"
fi
grep -Eq '^[0-9.e+]+ // Cost of the Solution in best.sol$' "$work/run/best.sol.cost" && echo "cost written"
# Each process's own output: the orderly end after the signal.
signumber=$(kill -l "$signal")
for rank in 0 1; do
  out=$(outputs "$rank")
  if grep -q "^Signal No: $signumber caught!$" "$out" && grep -q '^Invoking HillClimber!$' "$out" &&
     [ "$(tail -n 1 "$out")" = "Solver deleted!" ]; then
    echo "process $rank ended in order"
  fi
done
job=""
