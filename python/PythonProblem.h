// A problem written in Python as the library's SA_Problem: an object with
// the operations
//
//   initial_solution()      a new start state (any Python object)
//   cost(state)             its cost
//   propose(state)          makes a random move pending; returns its cost
//                           difference
//   accept(state)           commits the pending move
//   reject(state)           forgets it
//   copy(state)             an independent copy of a state
//   neighbourhood_size()    about how many neighbours a state has
//
// and optionally random_solution() ("StartSolution Random") and
// read_data(name) (the "datafilename" of the configuration; without it any
// name is taken and nothing is read). The solution keeps the cost, so that
// the library asks Python only once per step for the move.
//
// An exception raised by one of them is kept, the run is asked to stop, and
// from then on no operation calls Python again; the run then ends in order
// and the exception is raised again when it is over (TakeError).
#ifndef QUENCHEL_PYTHON_PROBLEM_H
#define QUENCHEL_PYTHON_PROBLEM_H

#include <pybind11/pybind11.h>

#include <iosfwd>

#include "SA_Problem.h"

namespace quenchel_python {

namespace py = pybind11;

class PythonProblem;

class PythonSolution : public SA_Solution {
public:
    explicit PythonSolution(PythonProblem& problem) : problem_(problem) {}
    void Copy(SA_Solution& source) override;
    // The state's repr and its cost.
    void Print(std::ostream& out) const override;

    py::object state = py::none();
    float cost = 0.0f;
    float pending_cost = 0.0f;
    bool pending = false;

private:
    PythonProblem& problem_;
};

class PythonProblem : public SA_Problem {
public:
    // Raises TypeError naming the operations the object lacks.
    explicit PythonProblem(py::object object);

    int ReadProblemData(const char* filename) override;
    SA_Solution* CreateSolution() override;
    void GetInitialSolution(SA_Solution& sol) override;
    void GetRandomSolution(SA_Solution& sol) override;
    void GetNeighbor(SA_Solution& sol, float rel_temp) override;
    float GetCost(SA_Solution& sol) override;
    void UpdateSolution(SA_Solution& sol) override;
    void ResetSolution(SA_Solution& sol) override;
    void Copy(SA_Solution& source, SA_Solution& dest) override;
    float GetLocalN() override;

    // The exchange form for the parallel solvers: the costs and the state
    // pickled (as hexadecimal text), read back exactly.
    using SA_Problem::InputSolution;
    using SA_Problem::OutputSolution;
    void OutputSolution(std::ostream& out, SA_Solution& sol) override;
    int InputSolution(std::istream& in, SA_Solution& sol) override;
    int BcastSolution(SA_Solution& sol, int root, MPI_Comm comm, int me_comm) override;

    // A copy of the state of sol for the caller (None after an error).
    py::object StateOf(SA_Solution& sol);
    // The exception kept from the run, if any; cleared.
    py::object TakeError();

private:
    friend class PythonSolution;
    // Calls f unless an exception was kept before; keeps one that f raises
    // and asks the run to stop. False when nothing (more) may be done.
    template <class F>
    bool Guarded(F&& f);
    py::object CopyState(const py::object& state);

    py::object object_;
    py::object initial_, cost_, propose_, accept_, reject_, copy_, size_;
    py::object random_, read_;
    py::object pickle_dumps_, pickle_loads_, fromhex_;
    py::object error_ = py::none();
};

}  // namespace quenchel_python

#endif
