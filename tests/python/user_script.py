"""A user's script: a problem of its own, annealed by the parallel solver in
as many processes as the script was started in (alone, or under the MPI
launcher), the result checked as objects in every process. Process 0
collects every process's verdict and prints the last line:
"user script: N processes ok" ("1 process ok") or the faults.

usage: user_script.py PACKAGE_DIR
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, sys.argv[1])
from mpi4py import MPI  # noqa: E402
import quenchel  # noqa: E402


class Displacement:
    """A permutation of 0..n-1 to be sorted: its cost is the sum of how far
    each entry is from its place; a move swaps two entries."""

    def __init__(self, n):
        self.n = n
        self.move = None

    def initial_solution(self):
        return list(reversed(range(self.n)))

    def cost(self, p):
        return float(sum(abs(v - k) for k, v in enumerate(p)))

    def propose(self, p):
        r = quenchel.rand_int(self.n)
        s = (r + 1 + quenchel.rand_int(self.n - 1)) % self.n
        self.move = (r, s)
        before = abs(p[r] - r) + abs(p[s] - s)
        after = abs(p[s] - r) + abs(p[r] - s)
        return float(after - before)

    def accept(self, p):
        r, s = self.move
        p[r], p[s] = p[s], p[r]

    def reject(self, p):
        self.move = None

    def copy(self, p):
        return list(p)

    def neighbourhood_size(self):
        return self.n * (self.n - 1) / 2


def check(comm, scratch):
    faults = []
    problem = Displacement(40)
    bests, chains, ends = [], [], []
    result = quenchel.anneal(
        problem, "-", seed=17, solver="SA_ClusteringSolver",
        options={"solutionfilename": os.path.join(scratch, "best.sol"),
                 "outputfilename": os.path.join(scratch, "run.log")},
        scheduler_options={"coolingratio": 0.8, "subchainfactor": 0.5},
        on_new_best=lambda cost, solution: bests.append((cost, solution)),
        on_chain_end=chains.append, on_end=ends.append)

    def expect(ok, what):
        if not ok:
            faults.append(f"process {comm.rank}: {what}")

    expect(isinstance(result, quenchel.Result), "no Result")
    expect(result.status == 0 and not result.interrupted, f"status {result.status}")
    expect((result.rank, result.size) == (comm.rank, comm.size), "rank and size")
    expect(sorted(result.solution) == list(range(40)), f"not a permutation: {result.solution}")
    expect(problem.cost(result.solution) == result.best_cost,
           f"cost {problem.cost(result.solution)} of the solution, {result.best_cost} reported")
    expect(result.best_cost < problem.cost(problem.initial_solution()), "nothing annealed")
    expect(result.log.get("PostE") == result.best_cost and result.log.get("Seed") == result.seed,
           f"log fields {result.log}")
    expect(bool(bests) and bests[-1] == (result.best_cost, result.solution), "last new best")
    expect([c.chain for c in chains] == list(range(1, len(chains) + 1)) and chains, "chain ends")
    expect(len(ends) == 1 and ends[0].best == result.best_cost, "on_end")

    # Every process ran its own chain; process 0 knows the job's best.
    everyone = comm.gather((result.best_cost, result.solution), root=0)
    walks = comm.gather([c.accepted for c in chains], root=0)
    if comm.rank == 0:
        lowest = min(cost for cost, _ in everyone)
        expect(result.job_best_cost == lowest, f"job best {result.job_best_cost}, not {lowest}")
        expect(everyone[result.job_best_rank][0] == lowest, "the job best's process")
        expect(problem.cost(result.job_solution) == lowest, "the job best's solution")
        expect(ends[0].job_best == lowest, "on_end's job best")
        # Each draws its own random numbers: the chains go their own ways.
        if comm.size > 1:
            expect(len({tuple(w) for w in walks}) == comm.size, f"chains alike: {walks}")
    else:
        expect(result.job_best_cost is None and ends[0].job_best is None, "job best outside 0")
    return faults


def main():
    comm = MPI.COMM_WORLD
    scratch = tempfile.mkdtemp(prefix="quenchel-user-") if comm.rank == 0 else None
    scratch = comm.bcast(scratch, root=0)
    try:
        faults = check(comm, scratch)
    finally:
        comm.barrier()
        if comm.rank == 0:
            shutil.rmtree(scratch)
    everyone = comm.gather(faults, root=0)
    if comm.rank == 0:
        faults = [f for process in everyone for f in process]
        sys.stdout.flush()
        if faults:
            print("user script: " + "; ".join(faults), flush=True)
            sys.exit(1)
        processes = "process" if comm.size == 1 else "processes"
        print(f"user script: {comm.size} {processes} ok", flush=True)


main()
