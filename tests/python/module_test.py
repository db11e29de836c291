"""The Python module: the example problems on their files, a problem written
in Python under each sequential schedule, observers as callables and as
objects, stops in order, and errors that leave the interpreter running.

usage: module_test.py PACKAGE_DIR SOURCE_DIR  (the build's python/ and the source tree)
"""
import math
import os
import shutil
import sys
import tempfile
import unittest

PACKAGE_DIR, SOURCE_DIR = sys.argv[1], sys.argv[2]
sys.path.insert(0, PACKAGE_DIR)
import quenchel  # noqa: E402
from quenchel.qap_problem import QAPProblem  # noqa: E402

QAP20 = os.path.join(SOURCE_DIR, "data", "qap20.dat")
TSP100 = os.path.join(SOURCE_DIR, "data", "tsp100.dat")
QUICK = {"coolingratio": 0.9, "frozenlimit": 5}


class InScratch(unittest.TestCase):
    """Every test runs in a directory of its own."""

    def setUp(self):
        self.home = os.getcwd()
        self.dir = tempfile.mkdtemp(prefix="quenchel-test-")
        os.chdir(self.dir)

    def tearDown(self):
        os.chdir(self.home)
        shutil.rmtree(self.dir)


class ExamplesTest(InScratch):
    def test_qap_on_a_file(self):
        r = quenchel.qap(QAP20, seed=4, options={"outputfilename": "run.log"},
                         scheduler_options=QUICK)
        self.assertEqual(r.status, 0)
        self.assertEqual(sorted(r.solution), list(range(20)))
        self.assertEqual(QAPProblem(QAP20).cost(r.solution), r.best_cost)
        # The log's fields, as the log file holds them.
        self.assertEqual(r.log["PostE"], r.best_cost)
        self.assertEqual(r.log["Seed"], 4)
        self.assertEqual(r.log["F"], "qap20.dat")
        with open("run.log", encoding="ascii") as log:
            self.assertEqual(log.read(), r.log_line + "\n")
        self.assertEqual((r.job_best_cost, r.job_best_rank, r.job_solution),
                         (r.best_cost, 0, r.solution))

    def test_tsp_on_a_file(self):
        r = quenchel.tsp(TSP100, seed=4, scheduler_options=QUICK)
        self.assertEqual(r.status, 0)
        self.assertEqual(sorted(r.solution), list(range(100)))
        with open(TSP100, encoding="ascii") as data:
            words = data.read().split()
        xy = [(float(words[1 + 2 * k]), float(words[2 + 2 * k])) for k in range(int(words[0]))]
        tour = r.solution
        length = sum(math.dist(xy[tour[k]], xy[tour[k - 1]]) for k in range(len(tour)))
        self.assertAlmostEqual(length, r.best_cost, delta=1e-4 * length)

    def test_a_configuration_file_and_the_same_seed_twice(self):
        with open("run.cfg", "w", encoding="ascii") as cfg:
            cfg.write(quenchel.configuration(QAP20, seed=11, scheduler_options=QUICK))
        first = quenchel.run(quenchel.QAP(), "run.cfg")
        second = quenchel.run(quenchel.QAP(), "run.cfg")
        self.assertEqual((first.best_cost, first.solution), (second.best_cost, second.solution))


SCHEDULES = [
    ("SA_SeqEasyScheduler", QUICK, {}),
    ("SA_SeqAartsScheduler", {}, {}),
    ("SA_SeqBudgetScheduler", {"iterations": 20000}, {}),
]


class PythonProblemTest(InScratch):
    def test_every_sequential_schedule(self):
        for scheduler, options, base in SCHEDULES:
            with self.subTest(scheduler=scheduler):
                problem = QAPProblem(QAP20)
                bests = []
                chains = []
                r = quenchel.anneal(problem, QAP20, seed=5, scheduler=scheduler,
                                    scheduler_options=options, schedule_base=base,
                                    on_new_best=lambda cost, sol: bests.append((cost, sol)),
                                    on_chain_end=chains.append)
                self.assertEqual(r.status, 0)
                self.assertFalse(r.interrupted)
                self.assertEqual(sorted(r.solution), list(range(20)))
                # The cost the library kept is the cost of the solution.
                self.assertEqual(problem.cost(r.solution), r.best_cost)
                self.assertLess(r.best_cost, problem.cost(list(range(20))))
                self.assertEqual(r.log["PostE"], r.best_cost)
                costs = [cost for cost, _ in bests]
                self.assertEqual(costs, sorted(set(costs), reverse=True))
                self.assertEqual(bests[-1], (r.best_cost, r.solution))
                for cost, sol in bests:
                    self.assertEqual(problem.cost(sol), cost)
                self.assertEqual([c.chain for c in chains], list(range(1, len(chains) + 1)))
                self.assertEqual(sum(c.proposals for c in chains),
                                 chains[-1].total_proposals - chains[0].total_proposals
                                 + chains[0].proposals)

    def test_same_seed_same_run(self):
        runs = [quenchel.anneal(QAPProblem(QAP20), QAP20, seed=8, scheduler_options=QUICK)
                for _ in range(2)]
        self.assertEqual(runs[0].solution, runs[1].solution)
        self.assertEqual(runs[0].log["AllI"], runs[1].log["AllI"])

    def test_an_object_with_some_of_the_methods_observes(self):
        class Watch:
            def __init__(self):
                self.chains = 0
                self.ends = []

            def on_chain_end(self, chain):
                self.chains += 1
                self.assertion = chain.proposals >= chain.accepted

            def on_end(self, end):
                self.ends.append((end.interrupted, end.stopped, end.status, end.best,
                                  end.solution, end.job_best, end.job_best_rank))

        watch = Watch()
        r = quenchel.anneal(QAPProblem(QAP20), QAP20, seed=2, scheduler_options=QUICK,
                            observers=[watch])
        self.assertGreater(watch.chains, 0)
        self.assertTrue(watch.assertion)
        self.assertEqual(watch.ends, [(False, False, 0, r.best_cost, r.solution, r.best_cost, 0)])


STOPS = [
    ("on_chain_end", 3, {}),
    ("on_new_best", 2, {}),
    ("on_progress", 2, {"progress": 0.000001}),
]


class StopTest(InScratch):
    def test_each_callback_stops_the_run_in_order(self):
        for name, at, options in STOPS:
            with self.subTest(callback=name):
                calls = []
                events = []

                def stopper(*args):
                    calls.append(args)
                    return quenchel.STOP if len(calls) == at else None

                ends = []
                callbacks = {"on_chain_end": lambda c: events.append("chain"),
                             "on_end": ends.append}
                callbacks[name] = stopper
                if name == "on_chain_end":
                    callbacks["on_chain_end"] = lambda c: (events.append("chain"), stopper(c))[1]
                base = dict(options, solutionfilename="best.sol", outputfilename="run.log")
                r = quenchel.anneal(QAPProblem(QAP20), QAP20, seed=3, options=base,
                                    scheduler_options={"coolingratio": 0.95}, **callbacks)
                # The hill climber after the stop may still find a new best.
                self.assertIn(len(calls), (at, at + 1) if name == "on_new_best" else (at,))
                self.assertTrue(r.stopped and r.interrupted)
                self.assertEqual(r.status, 0)
                # An interrupted run writes the best solution but no log line.
                self.assertTrue(os.path.exists("best.sol"))
                self.assertFalse(os.path.exists("run.log"))
                self.assertEqual((r.log_line, r.log), ("", {}))
                self.assertEqual(len(ends), 1)
                self.assertTrue(ends[0].stopped)
                self.assertEqual(ends[0].best, r.best_cost)
                os.remove("best.sol")
                os.remove("best.sol.cost")

    def test_a_run_after_a_stop_starts_afresh(self):
        quenchel.anneal(QAPProblem(QAP20), QAP20, seed=3, scheduler_options=QUICK,
                        on_chain_end=lambda c: quenchel.STOP)
        r = quenchel.anneal(QAPProblem(QAP20), QAP20, seed=3, scheduler_options=QUICK)
        self.assertFalse(r.stopped or r.interrupted)
        self.assertNotEqual(r.log, {})


class Broken(QAPProblem):
    def __init__(self, filename, fail_after):
        super().__init__(filename)
        self.left = fail_after

    def propose(self, p):
        self.left -= 1
        if self.left == 0:
            raise ZeroDivisionError("planted")
        return super().propose(p)


class ErrorTest(InScratch):
    def test_a_configuration_that_cannot_be_used(self):
        with self.assertRaisesRegex(RuntimeError, "cannot be used"):
            quenchel.run(quenchel.QAP(), text="{ SA_Solver SA_Nothing { } }")
        with self.assertRaises(TypeError):
            quenchel.run(quenchel.QAP())
        # A data file the example cannot load fails the configuration.
        with open("broken.dat", "w", encoding="ascii") as broken:
            broken.write("3\n1 2\n")
        for name in ("broken.dat", "missing.dat"):
            with self.assertRaisesRegex(RuntimeError, "cannot be used"):
                quenchel.qap(name)
        # So does an output file that cannot be written.
        with self.assertRaisesRegex(RuntimeError, "output path"):
            quenchel.qap(QAP20, options={"solutionfilename": "no/such/dir/best.sol"})
        # The interpreter and the library go on.
        self.assertEqual(quenchel.qap(QAP20, seed=1, scheduler_options=QUICK).status, 0)

    def test_a_problem_without_its_operations(self):
        class Half:
            def initial_solution(self):
                return []

            def cost(self, state):
                return 0.0

        with self.assertRaisesRegex(TypeError,
                                    "needs the operations propose, accept, reject, copy, "
                                    "neighbourhood_size"):
            quenchel.anneal(Half(), QAP20)

    def test_an_exception_in_the_problem_or_an_observer_comes_back_after_the_run(self):
        base = {"solutionfilename": "best.sol"}
        with self.assertRaisesRegex(ZeroDivisionError, "planted"):
            quenchel.anneal(Broken(QAP20, 5000), QAP20, seed=3, options=base,
                            scheduler_options=QUICK)
        self.assertTrue(os.path.exists("best.sol"))

        def bad(chain):
            if chain.chain == 2:
                raise ValueError("observer failed")

        with self.assertRaisesRegex(ValueError, "observer failed"):
            quenchel.anneal(QAPProblem(QAP20), QAP20, seed=3, scheduler_options=QUICK,
                            on_chain_end=bad)

    def test_rand_int_refuses_an_empty_range(self):
        with self.assertRaises(ValueError):
            quenchel.rand_int(0)
        self.assertTrue(all(0 <= quenchel.rand_int(3) < 3 for _ in range(100)))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
