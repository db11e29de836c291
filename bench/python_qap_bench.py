"""The price of a problem written in Python: proposals per processor second
of the Python QAP (quenchel.qap_problem, the O(n) swap difference) against
the library's own QAP example, on the same instance and schedule (a
proposal budget of SA_SeqBudgetScheduler). Prints rows of the benchmark
table; asserts nothing about the figures.

usage: python_qap_bench.py PACKAGE_DIR [INSTANCE] [PYTHON_PROPOSALS]
       (PACKAGE_DIR: the build's python/; INSTANCE: default ../shared/qaplib/nug30.dat)
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, sys.argv[1])
import quenchel  # noqa: E402
from quenchel.qap_problem import QAPProblem  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
INSTANCE = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "..", "shared",
                                                              "qaplib", "nug30.dat")
PY_PROPOSALS = int(sys.argv[3]) if len(sys.argv) > 3 else 300000
# The library's loop is about a hundred times faster: a budget that takes
# about as long.
CPP_PROPOSALS = 100 * PY_PROPOSALS


def measure(problem, proposals):
    """Proposals per processor second of one run, and its best cost."""
    os.dup2(devnull, 1)  # the run's report is not part of the table
    try:
        start = time.process_time()
        result = quenchel.anneal(problem, INSTANCE, seed=7, scheduler="SA_SeqBudgetScheduler",
                                 scheduler_options={"iterations": proposals})
        spent = time.process_time() - start
    finally:
        sys.stdout.flush()
        os.dup2(stdout, 1)
    return proposals / spent, result.best_cost


def row(measure_name, value, unit):
    name = os.path.basename(INSTANCE).rsplit(".", 1)[0]
    print(f"| {'python_qap':<14} | {name:<8} | {measure_name:<40} | {value:>12.6g} | {unit:<12} |")


with tempfile.TemporaryDirectory(prefix="quenchel-bench-") as scratch:
    os.chdir(scratch)
    devnull = os.open(os.devnull, os.O_WRONLY)
    stdout = os.dup(1)
    python_rate, python_best = measure(QAPProblem(INSTANCE), PY_PROPOSALS)
    cpp_rate, cpp_best = measure(quenchel.QAP(), CPP_PROPOSALS)
    row("Python problem", python_rate, "prop/cpu s")
    row("library's example", cpp_rate, "prop/cpu s")
    row("example / Python", cpp_rate / python_rate, "x")
    print(f"python_qap: {PY_PROPOSALS} proposals in Python reached {python_best:g}, "
          f"{CPP_PROPOSALS} in the example {cpp_best:g}")
