"""Simulated annealing, sequential and parallel, from Python.

A run reads a configuration (a file, or its text) and anneals one problem:
one of the library's examples (QAP(), TSP()) or an object of your own with
the operations

    initial_solution()    a new start state (any Python object)
    cost(state)           its cost
    propose(state)        makes a random move pending; returns its cost difference
    accept(state)         commits the pending move
    reject(state)         forgets it
    copy(state)           an independent copy of a state
    neighbourhood_size()  about how many neighbours a state has

and optionally random_solution() and read_data(name). Random numbers for
the moves come best from rand_int and rand_float: the configuration's
"randomseed" seeds them, and every process of a parallel job draws its own.

Observers are Python callables (on_new_best(cost, solution),
on_chain_end(chain), on_progress(figures), on_end(end)) or objects with
methods of those names; returning Verdict.Stop (STOP) from any of the first
three stops the run in order: the best solution is written, improved by the
hill climber and written again, and run() returns with result.stopped set.

The result holds the best cost and solution of this process, the fields of
the run log as a dictionary, the seed and, in process 0 of a parallel job
(started under the MPI launcher; mpi4py may be imported before), the best
cost, process and solution of the whole job.

An error the library cannot go on from (a broken data file, a failed
message between processes) ends the interpreter, as it ends a program.
"""

import os
import tempfile

from ._quenchel import (ChainEnd, Progress, QAP, Result, RunEnd, TSP, Verdict, rand_float,
                        rand_int, run_file, version)

STOP = Verdict.Stop
CONTINUE = Verdict.Continue

__all__ = ["ChainEnd", "Progress", "QAP", "Result", "RunEnd", "TSP", "Verdict", "STOP",
           "CONTINUE", "rand_float", "rand_int", "version", "configuration", "run", "anneal",
           "qap", "tsp"]

_PARALLEL_SOLVERS = ("SA_ClusteringSolver", "SA_MIRSolver")


def _section(name, entries):
    lines = " ".join(f"{key} {value}" for key, value in entries.items())
    return f"{name} {{ {lines} }}"


def configuration(datafile, solver="SA_SeqSolver", scheduler=None, algorithm="SeqAlg", seed=None,
                  options=None, scheduler_options=None, schedule_base=None):
    """The text of a configuration with one solver.

    datafile names the instance ("datafilename"); options are further
    keywords of the "SA_Solver" section (e.g. {"solutionfilename": "best.sol",
    "progress": 1}); scheduler is the schedule's class (by default
    SA_SeqEasyScheduler for SA_SeqSolver, SA_EasyScheduler for the parallel
    solvers) with scheduler_options its own keywords and schedule_base those
    of its "SA_Scheduler" section (e.g. {"timelimit": 10}).
    """
    base = {"datafilename": datafile}
    if seed is not None:
        base["randomseed"] = seed
    base.update(options or {})
    if scheduler is None:
        scheduler = "SA_EasyScheduler" if solver in _PARALLEL_SOLVERS else "SA_SeqEasyScheduler"
    sched = _section("SA_Scheduler", schedule_base or {}) + " " + " ".join(
        f"{key} {value}" for key, value in (scheduler_options or {}).items())
    return (f"{{ SA_Solver {solver} {{\n  {_section('SA_Solver', base)}\n"
            f"  SA_Scheduler {scheduler} {{ {sched} }}\n  algorithm {algorithm}\n}} }}\n")


def run(problem, config=None, *, text=None, args=(), on_new_best=None, on_chain_end=None,
        on_progress=None, on_end=None, observers=()):
    """Runs the configuration (a file name, or its text as text=) on problem.

    Returns a Result; raises RuntimeError when the configuration cannot be
    used, and the exception of an observer or of the problem's operations
    once the run they stopped has ended in order.
    """
    if (config is None) == (text is None):
        raise TypeError("run: give either a configuration file or text=")
    callbacks = dict(on_new_best=on_new_best, on_chain_end=on_chain_end, on_progress=on_progress,
                     on_end=on_end, observers=list(observers))
    if text is None:
        result = run_file(problem, os.fspath(config), list(args), **callbacks)
    else:
        with tempfile.TemporaryDirectory(prefix="quenchel-") as scratch:
            path = os.path.join(scratch, "run.cfg")
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
            result = run_file(problem, path, list(args), **callbacks)
    if result._error is not None:
        raise result._error
    return result


_CALLBACKS = ("args", "on_new_best", "on_chain_end", "on_progress", "on_end", "observers")


def anneal(problem, datafile="-", **keywords):
    """Anneals problem under configuration(datafile, ...): the keywords of
    configuration() and of run() together."""
    callbacks = {key: keywords.pop(key) for key in _CALLBACKS if key in keywords}
    return run(problem, text=configuration(datafile, **keywords), **callbacks)


def qap(datafile, **keywords):
    """The QAP example on a QAPLIB file (keywords as for anneal)."""
    return anneal(QAP(), os.fspath(datafile), **keywords)


def tsp(datafile, **keywords):
    """The TSP example on a city file (keywords as for anneal)."""
    return anneal(TSP(), os.fspath(datafile), **keywords)
