// The extension of the Python package "quenchel": runs of a configuration
// on the two example problems or on a problem written in Python, with
// Python callables as the run's observers, and the result as objects.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "MpiJob.h"
#include "PythonProblem.h"
#include "ResultStore.h"
#include "SA_Initializer.h"
#include "SA_Interrupt.h"
#include "SA_Observer.h"
#include "SA_Program.h"
#include "SA_QAPProblem.h"
#include "SA_Solver.h"
#include "SA_TSPProblem.h"
#include "constants.h"
#include "parrandom.h"

namespace py = pybind11;
using quenchel_python::PythonProblem;

namespace {

// An example problem of the library, held for Python.
template <class Problem>
struct Example {
    // The QAP problem's matrices are too large for the stack: always made here.
    std::unique_ptr<Problem> problem = std::make_unique<Problem>();
};

// The QAP example, whose program ends on a data file it cannot load: here
// the file fails the configuration instead (the same messages), so that
// the interpreter goes on.
class LoadingQAP : public SA_QAPProblem {
public:
    int ReadProblemData(const char* filename) override
    {
        std::ifstream in(filename);
        std::cout << "Reading datafile " << filename << std::endl;
        if (!in.is_open()) {
            std::cerr << "Error reading matrix size!" << std::endl;
            return 0;
        }
        return LoadProblemData(in, std::cout, std::cerr);
    }
};

using QAP = Example<LoadingQAP>;
using TSP = Example<SA_TSPProblem>;

// The problem of one run and how its solutions look in Python.
struct RunProblem {
    SA_Problem* problem = nullptr;
    std::unique_ptr<PythonProblem> owned;
    std::function<py::object(SA_Solution&)> solution;
};

RunProblem ProblemOf(py::object object)
{
    RunProblem run;
    if (py::isinstance<QAP>(object)) {
        run.problem = object.cast<QAP&>().problem.get();
        run.solution = [](SA_Solution& sol) {
            auto& s = static_cast<SA_QAPSolution&>(sol);
            return py::cast(std::vector<int>(s.p, s.p + s.n));
        };
    } else if (py::isinstance<TSP>(object)) {
        run.problem = object.cast<TSP&>().problem.get();
        run.solution = [](SA_Solution& sol) { return py::cast(static_cast<SA_TSPSolution&>(sol).tour); };
    } else {
        run.owned = std::make_unique<PythonProblem>(object);
        PythonProblem* problem = run.owned.get();
        run.problem = problem;
        run.solution = [problem](SA_Solution& sol) { return problem->StateOf(sol); };
    }
    return run;
}

// What an observer's call returned: only Verdict.Stop stops.
SA_Verdict VerdictOf(const py::object& answer)
{
    if (py::isinstance<SA_Verdict>(answer) && answer.cast<SA_Verdict>() == SA_Verdict::Stop)
        return SA_Verdict::Stop;
    return SA_Verdict::Continue;
}

// The end of a run as the observers' on_end sees it.
struct RunEnd {
    SA_RunEnd end;
    py::object solution = py::none();
};

// Python callables as an observer; a callable that raises stops the run,
// and its exception is raised again when the run is over.
class PythonObserver : public SA_Observer {
public:
    PythonObserver(py::object new_best, py::object chain_end, py::object progress, py::object end,
                   std::function<py::object(SA_Solution&)> solution)
        : new_best_(std::move(new_best)), chain_end_(std::move(chain_end)),
          progress_(std::move(progress)), end_(std::move(end)), solution_(std::move(solution))
    {
    }

    SA_Verdict OnNewBest(float cost, SA_Solution& best) override
    {
        return Call(new_best_, [&] { return new_best_(cost, solution_(best)); });
    }
    SA_Verdict OnChainEnd(const SA_ChainEnd& chain) override
    {
        return Call(chain_end_, [&] { return chain_end_(chain); });
    }
    SA_Verdict OnProgress(const SA_Progress::Figures& figures) override
    {
        return Call(progress_, [&] { return progress_(figures); });
    }
    void OnEnd(const SA_RunEnd& end) override
    {
        Call(end_, [&] {
            RunEnd e{end, end.solution != nullptr ? solution_(*end.solution) : py::none()};
            return end_(e);
        });
    }

    py::object error = py::none();

private:
    template <class F>
    SA_Verdict Call(const py::object& callable, F&& call)
    {
        if (callable.is_none() || !error.is_none()) return SA_Verdict::Continue;
        try {
            return VerdictOf(call());
        } catch (py::error_already_set& e) {
            error = e.value();
        }
        return SA_Verdict::Stop;
    }

    py::object new_best_, chain_end_, progress_, end_;
    std::function<py::object(SA_Solution&)> solution_;
};

// The method of an observer object, or None.
py::object MethodOf(const py::object& observer, const char* name)
{
    return py::hasattr(observer, name) ? observer.attr(name) : py::object(py::none());
}

// A log value as a number where it is one.
py::object LogValue(const std::string& text)
{
    char* end = nullptr;
    const long long integer = std::strtoll(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0') return py::int_(integer);
    const double real = std::strtod(text.c_str(), &end);
    if (!text.empty() && *end == '\0') return py::float_(real);
    return py::str(text);
}

// The "Key=Value" fields of a run log line.
py::dict LogFields(const std::string& line)
{
    py::dict fields;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = std::min(line.find(' ', at), line.size());
        const std::string word = line.substr(at, end - at);
        const size_t equals = word.find('=');
        if (equals != std::string::npos && equals > 0)
            fields[py::str(word.substr(0, equals))] = LogValue(word.substr(equals + 1));
        at = end + 1;
    }
    return fields;
}

struct Result {
    int status = 0;
    bool interrupted = false;
    bool stopped = false;
    double best_cost = 0.0;
    py::object solution = py::none();
    std::string log_line;
    py::dict log;
    long seed = 0;
    int rank = 0;
    int size = 1;
    // Process 0 of a job of several processes: the best of the whole job,
    // the process that found it and its solution; None elsewhere. In a run
    // of one process its own.
    py::object job_best_cost = py::none();
    py::object job_best_rank = py::none();
    py::object job_solution = py::none();
    // The exception a callable raised during the run, or None.
    py::object error = py::none();
};

// In a job of several processes: the job's best cost, its process and, in
// process 0, its solution (pickled by its process and sent).
void JobBest(Result& result)
{
    struct {
        double cost;
        int rank;
    } mine = {result.best_cost, result.rank}, best = mine;
    MPI_Comm comm;
    MPI_Comm_dup(MPI_COMM_WORLD, &comm);
    MPI_Allreduce(&mine, &best, 1, MPI_DOUBLE_INT, OptType == Opt::MIN ? MPI_MINLOC : MPI_MAXLOC,
                  comm);
    py::object solution = result.solution;
    if (best.rank != 0) {
        py::module_ pickle = py::module_::import("pickle");
        if (result.rank == best.rank) {
            const std::string bytes = pickle.attr("dumps")(result.solution).cast<std::string>();
            unsigned long length = bytes.size();
            MPI_Send(&length, 1, MPI_UNSIGNED_LONG, 0, 0, comm);
            MPI_Send(bytes.data(), static_cast<int>(length), MPI_BYTE, 0, 1, comm);
        } else if (result.rank == 0) {
            unsigned long length = 0;
            MPI_Recv(&length, 1, MPI_UNSIGNED_LONG, best.rank, 0, comm, MPI_STATUS_IGNORE);
            std::string bytes(length, '\0');
            MPI_Recv(bytes.data(), static_cast<int>(length), MPI_BYTE, best.rank, 1, comm,
                     MPI_STATUS_IGNORE);
            solution = pickle.attr("loads")(py::bytes(bytes));
        }
    }
    MPI_Comm_free(&comm);
    if (result.rank != 0) return;
    result.job_best_cost = py::float_(best.cost);
    result.job_best_rank = py::int_(best.rank);
    result.job_solution = solution;
}

// The figures of the solver's finished run.
Result Outcome(SA_Solver& solver, SA_Problem& problem, const RunProblem& run,
               const SA_RunOutcome& outcome)
{
    Result result;
    result.status = outcome.status;
    result.interrupted = outcome.interrupted;
    result.stopped = SA_InterruptRequested();
    result.seed = rand_seed_in_use();
    result.log_line = solver.GetLogLine();
    result.log = LogFields(result.log_line);
    if (SA_Solution* best = solver.GetBestSolution()) {
        result.best_cost = result_store::Cost(problem, *best);
        result.solution = run.solution(*best);
    }
    if (MpiJob::Running()) {
        result.rank = MpiJob::Rank(MPI_COMM_WORLD);
        result.size = MpiJob::Size(MPI_COMM_WORLD);
    }
    if (SA_InParallelRun() && result.size > 1) {
        JobBest(result);
    } else if (result.rank == 0) {
        result.job_best_cost = py::float_(result.best_cost);
        result.job_best_rank = py::int_(0);
        result.job_solution = result.solution;
    }
    return result;
}

// MPI started by a run (and not by mpi4py) ends with the interpreter.
void FinishMpiAtExit()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    py::module_::import("atexit").attr("register")(py::cpp_function([] { MpiJob::Finish(); }));
}

struct Callbacks {
    py::object new_best, chain_end, progress, end;
    py::list observers;
};

// The callables and the observer objects as observers of solver.
std::vector<std::unique_ptr<PythonObserver>> AttachObservers(
    SA_Solver& solver, const Callbacks& callbacks,
    const std::function<py::object(SA_Solution&)>& solution)
{
    std::vector<std::unique_ptr<PythonObserver>> observers;
    auto attach = [&](py::object a, py::object b, py::object c, py::object d) {
        observers.push_back(std::make_unique<PythonObserver>(a, b, c, d, solution));
        solver.AddObserver(*observers.back());
    };
    if (!callbacks.new_best.is_none() || !callbacks.chain_end.is_none() ||
        !callbacks.progress.is_none() || !callbacks.end.is_none())
        attach(callbacks.new_best, callbacks.chain_end, callbacks.progress, callbacks.end);
    for (py::handle h : callbacks.observers) {
        py::object o = py::reinterpret_borrow<py::object>(h);
        attach(MethodOf(o, "on_new_best"), MethodOf(o, "on_chain_end"), MethodOf(o, "on_progress"),
               MethodOf(o, "on_end"));
    }
    return observers;
}

Result Run(py::object problem_object, const std::string& config, const std::vector<std::string>& args,
           const Callbacks& callbacks)
{
    RunProblem run = ProblemOf(problem_object);
    std::vector<std::string> words = {"quenchel", "-cfg", config};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Python's own buffered output first, so that the two streams keep their order.
    py::module_::import("sys").attr("stdout").attr("flush")();
    SA_ResetInterruptState();
    SA_Initializer initializer;
    SA_Solver* made = initializer.ReadConfigFile(static_cast<int>(words.size()), argv.data(), *run.problem);
    if (MpiJob::Running()) FinishMpiAtExit();
    std::unique_ptr<SA_Solver> solver(made);
    if (!solver) {
        SA_ResetInterruptState();
        std::cout.flush();
        if (initializer.ConfigFailed())
            throw std::runtime_error("quenchel: the configuration " + config +
                                     " cannot be used (see the messages above)");
        return Result();
    }

    // As the program does, every process checks the paths it will write; a
    // run that cannot save its results is not started, here without ending
    // the interpreter.
    if (!MpiJob::Everywhere(solver->CheckOutputPaths())) {
        solver.reset();
        SA_ResetInterruptState();
        std::cout.flush();
        throw std::runtime_error("quenchel: an output path of the run cannot be written "
                                 "(see the messages above)");
    }

    std::vector<std::unique_ptr<PythonObserver>> observers =
        AttachObservers(*solver, callbacks, run.solution);

    const SA_RunOutcome outcome = SA_RunSolver(*solver);
    Result result = Outcome(*solver, *run.problem, run, outcome);
    solver.reset();
    SA_ResetInterruptState();
    std::cout.flush();

    // The package raises it: an observer's first, then the problem's.
    for (auto& observer : observers)
        if (result.error.is_none() && !observer->error.is_none()) result.error = observer->error;
    if (run.owned && result.error.is_none()) result.error = run.owned->TakeError();
    return result;
}

// What the observers are handed.
void BindEvents(py::module_& m)
{
    py::class_<SA_ChainEnd>(m, "ChainEnd", "The end of one chain")
        .def_readonly("chain", &SA_ChainEnd::chain)
        .def_readonly("temperature", &SA_ChainEnd::temperature)
        .def_readonly("next_temperature", &SA_ChainEnd::next_temperature)
        .def_readonly("cost", &SA_ChainEnd::cost)
        .def_readonly("best", &SA_ChainEnd::best)
        .def_readonly("proposals", &SA_ChainEnd::proposals)
        .def_readonly("accepted", &SA_ChainEnd::accepted)
        .def_readonly("acceptance", &SA_ChainEnd::acceptance)
        .def_readonly("total_proposals", &SA_ChainEnd::total_proposals);

    py::class_<SA_Progress::Figures>(m, "Progress", "The figures of one progress line")
        .def_readonly("elapsed", &SA_Progress::Figures::elapsed)
        .def_readonly("temperature", &SA_Progress::Figures::temperature)
        .def_readonly("cost", &SA_Progress::Figures::cost)
        .def_readonly("best", &SA_Progress::Figures::best)
        .def_readonly("accepted", &SA_Progress::Figures::accepted)
        .def_readonly("proposals", &SA_Progress::Figures::proposals)
        .def_readonly("done", &SA_Progress::Figures::done)
        .def_readonly("left", &SA_Progress::Figures::left)
        .def("__str__", [](const SA_Progress::Figures& f) { return SA_Progress::Format(f); });

    py::class_<RunEnd>(m, "RunEnd", "The end of a run, as the observers see it")
        .def_property_readonly("interrupted", [](const RunEnd& e) { return e.end.interrupted; })
        .def_property_readonly("stopped", [](const RunEnd& e) { return e.end.stopped; })
        .def_property_readonly("status", [](const RunEnd& e) { return e.end.status; })
        .def_property_readonly("best", [](const RunEnd& e) { return e.end.best; })
        .def_readonly("solution", &RunEnd::solution)
        .def_property_readonly("job_best",
                               [](const RunEnd& e) -> py::object {
                                   if (!e.end.job_best_known) return py::none();
                                   return py::float_(e.end.job_best);
                               })
        .def_property_readonly("job_best_rank", [](const RunEnd& e) -> py::object {
            if (!e.end.job_best_known) return py::none();
            return py::int_(e.end.job_best_rank);
        });
}

void BindResult(py::module_& m)
{
    py::class_<Result>(m, "Result", "The result of a run")
        .def_readonly("status", &Result::status)
        .def_readonly("interrupted", &Result::interrupted)
        .def_readonly("stopped", &Result::stopped)
        .def_readonly("best_cost", &Result::best_cost)
        .def_readonly("solution", &Result::solution)
        .def_readonly("log_line", &Result::log_line)
        .def_readonly("log", &Result::log)
        .def_readonly("seed", &Result::seed)
        .def_readonly("rank", &Result::rank)
        .def_readonly("size", &Result::size)
        .def_readonly("job_best_cost", &Result::job_best_cost)
        .def_readonly("job_best_rank", &Result::job_best_rank)
        .def_readonly("job_solution", &Result::job_solution)
        .def_readonly("_error", &Result::error)
        .def("__repr__", [](const Result& r) {
            return "<quenchel.Result status=" + std::to_string(r.status) +
                   " best_cost=" + std::to_string(r.best_cost) + ">";
        });
}

}  // namespace

PYBIND11_MODULE(_quenchel, m)
{
    m.doc() = "Simulated annealing, sequential and parallel, from Python";

    py::enum_<SA_Verdict>(m, "Verdict", "What an observer's call asks of the run")
        .value("Continue", SA_Verdict::Continue)
        .value("Stop", SA_Verdict::Stop);

    py::class_<QAP>(m, "QAP", "The quadratic assignment example problem").def(py::init<>());
    py::class_<TSP>(m, "TSP", "The travelling salesman example problem").def(py::init<>());

    BindEvents(m);
    BindResult(m);

    m.def(
        "run_file",
        [](py::object problem, const std::string& config, const std::vector<std::string>& args,
           py::object on_new_best, py::object on_chain_end, py::object on_progress,
           py::object on_end, py::list observers) {
            return Run(problem, config, args,
                       Callbacks{on_new_best, on_chain_end, on_progress, on_end, observers});
        },
        py::arg("problem"), py::arg("config"), py::arg("args") = std::vector<std::string>(),
        py::arg("on_new_best") = py::none(), py::arg("on_chain_end") = py::none(),
        py::arg("on_progress") = py::none(), py::arg("on_end") = py::none(),
        py::arg("observers") = py::list());

    m.def(
        "rand_int",
        [](int limit) {
            if (limit <= 0) throw py::value_error("rand_int: the limit must be positive");
            return rand_int(limit);
        },
        py::arg("limit"),
          "A random integer in [0, limit) from the library's generator");
    m.def("rand_float", &rand_float, "A random number in [0, 1) from the library's generator");
    m.def("version", &SA_Version);
}
