/*
 * Lets a Python object act as the annealing problem: solver steps are passed on to the object's
 * operations, while the costs are kept as floats beside the Python state. A proposal stays pending
 * until UpdateSolution or ResetSolution settles it. Python calls made during a run go through
 * Guarded, which stores the first error, requests an interrupt and skips further calls until
 * TakeError fetches that error. States pass through streams and between processes as pickled text.
 */
#include "PythonProblem.h"

#include <pybind11/stl.h>

#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "SA_Interrupt.h"

namespace quenchel_python {

namespace {

// The cast is unchecked, so sol must be a PythonSolution, as CreateSolution makes them.
PythonSolution& Of(SA_Solution& sol)
{
    return static_cast<PythonSolution&>(sol);
}

// The attribute, or None when the object has none.
py::object Optional(const py::object& object, const char* name)
{
    return py::hasattr(object, name) ? object.attr(name) : py::object(py::none());
}

}  // namespace

void PythonSolution::Copy(SA_Solution& source)
{
    problem_.Copy(source, *this);
}

void PythonSolution::Print(std::ostream& out) const
{
    std::string text = "<error>";
    // Handled here and not by Guarded, so a failing repr neither stores an error nor interrupts
    // the run.
    try {
        text = py::str(py::repr(state));
    } catch (py::error_already_set&) {
        // The form of a state whose repr fails.
    }
    out << text << "\n" << cost;
}

PythonProblem::PythonProblem(py::object object) : object_(std::move(object))
{
    const char* needed[] = {"initial_solution", "cost",  "propose",           "accept",
                            "reject",           "copy",  "neighbourhood_size"};
    // Gathers the absent names first, so that one exception reports them together, for example
    // "cost, copy".
    std::string missing;
    for (const char* name : needed)
        if (!py::hasattr(object_, name)) missing += std::string(missing.empty() ? "" : ", ") + name;
    if (!missing.empty())
        throw py::type_error("a problem needs the operations " + missing);
    initial_ = object_.attr("initial_solution");
    cost_ = object_.attr("cost");
    propose_ = object_.attr("propose");
    accept_ = object_.attr("accept");
    reject_ = object_.attr("reject");
    copy_ = object_.attr("copy");
    size_ = object_.attr("neighbourhood_size");
    random_ = Optional(object_, "random_solution");
    read_ = Optional(object_, "read_data");
    py::module_ pickle = py::module_::import("pickle");
    pickle_dumps_ = pickle.attr("dumps");
    pickle_loads_ = pickle.attr("loads");
    fromhex_ = py::module_::import("builtins").attr("bytes").attr("fromhex");
}

// Runs f unless an error is already stored; true only when f ran to its end. Exceptions stop here
// and do not unwind through the solver, which learns of them by the interrupt request.
template <class F>
bool PythonProblem::Guarded(F&& f)
{
    if (!error_.is_none()) return false;
    try {
        // The Python error is caught first because it also derives from std::exception; the second
        // handler would reduce it to its text.
        f();
        return true;
    } catch (py::error_already_set& e) {
        error_ = e.value();
    } catch (const std::exception& e) {
        error_ = py::module_::import("builtins").attr("RuntimeError")(e.what());
    }
    SA_RequestInterrupt();
    return false;
}

// Clearing the stored error also lets Guarded run calls again.
py::object PythonProblem::TakeError()
{
    py::object error = error_;
    error_ = py::none();
    return error;
}

int PythonProblem::ReadProblemData(const char* filename)
{
    if (read_.is_none()) return 1;
    bool ok = false;
    Guarded([&] {
        const py::object answer = read_(filename);
        // A reader that returns nothing counts as success; only a false answer or an error gives
        // 0.
        ok = answer.is_none() || answer.cast<bool>();
    });
    return ok ? 1 : 0;
}

SA_Solution* PythonProblem::CreateSolution()
{
    return new PythonSolution(*this);
}

void PythonProblem::GetInitialSolution(SA_Solution& sol)
{
    PythonSolution& s = Of(sol);
    s.pending = false;
    Guarded([&] {
        s.state = initial_();
        s.cost = s.pending_cost = cost_(s.state).cast<float>();
    });
}

void PythonProblem::GetRandomSolution(SA_Solution& sol)
{
    if (random_.is_none()) {
        GetInitialSolution(sol);
        return;
    }
    PythonSolution& s = Of(sol);
    s.pending = false;
    Guarded([&] {
        s.state = random_();
        s.cost = s.pending_cost = cost_(s.state).cast<float>();
    });
}

void PythonProblem::GetNeighbor(SA_Solution& sol, float)
{
    PythonSolution& s = Of(sol);
    // After an error the proposal is the null move.
    s.pending_cost = s.cost;
    // propose returns a cost difference, not a cost: with cost 10 and an answer of -2.5, GetCost
    // reports 7.5 until the move is settled. Accepting makes 7.5 the cost, rejecting leaves 10.
    if (Guarded([&] { s.pending_cost = s.cost + propose_(s.state).cast<float>(); })) s.pending = true;
}

float PythonProblem::GetCost(SA_Solution& sol)
{
    const PythonSolution& s = Of(sol);
    return s.pending ? s.pending_cost : s.cost;
}

void PythonProblem::UpdateSolution(SA_Solution& sol)
{
    PythonSolution& s = Of(sol);
    if (!s.pending) return;
    // Cleared before the call, so a move whose accept raises is not settled twice; the cost then
    // keeps its old value.
    s.pending = false;
    if (Guarded([&] { accept_(s.state); })) s.cost = s.pending_cost;
}

void PythonProblem::ResetSolution(SA_Solution& sol)
{
    PythonSolution& s = Of(sol);
    if (!s.pending) return;
    s.pending = false;
    Guarded([&] { reject_(s.state); });
}

py::object PythonProblem::CopyState(const py::object& state)
{
    py::object copy = py::none();
    if (!state.is_none()) Guarded([&] { copy = copy_(state); });
    return copy;
}

void PythonProblem::Copy(SA_Solution& source, SA_Solution& dest)
{
    if (&source == &dest) return;
    PythonSolution& from = Of(source);
    PythonSolution& to = Of(dest);
    to.state = CopyState(from.state);
    to.cost = from.cost;
    // An open proposal is copied too, so the copy can still be accepted or rejected.
    to.pending_cost = from.pending_cost;
    to.pending = from.pending;
}

float PythonProblem::GetLocalN()
{
    float n = 1.0f;
    Guarded([&] { n = size_().cast<float>(); });
    return n;
}

py::object PythonProblem::StateOf(SA_Solution& sol)
{
    return CopyState(Of(sol).state);
}

void PythonProblem::OutputSolution(std::ostream& out, SA_Solution& sol)
{
    const PythonSolution& s = Of(sol);
    std::string hex;
    // Hex digits contain no white space, so the reader gets the whole pickle back as one token.
    Guarded([&] { hex = pickle_dumps_(s.state).attr("hex")().cast<std::string>(); });
    // Nine significant digits bring a float back exactly.
    out.precision(9);
    out << s.cost << " " << s.pending_cost << " " << (s.pending ? 1 : 0) << " " << hex << "\n";
}

int PythonProblem::InputSolution(std::istream& in, SA_Solution& sol)
{
    PythonSolution& s = Of(sol);
    float cost = 0.0f, pending_cost = 0.0f;
    int pending = 0;
    std::string hex;
    if (!(in >> cost >> pending_cost >> pending >> hex)) return 0;
    // Read into locals first, so a failed read leaves sol as it was.
    py::object state;
    if (!Guarded([&] { state = pickle_loads_(fromhex_(hex)); })) return 0;
    s.state = state;
    s.cost = cost;
    s.pending_cost = pending_cost;
    s.pending = pending != 0;
    return 1;
}

int PythonProblem::BcastSolution(SA_Solution& sol, int root, MPI_Comm comm, int me_comm)
{
    std::string text;
    if (me_comm == root) {
        std::ostringstream out;
        OutputSolution(out, sol);
        text = out.str();
    }
    // The receivers cannot know the length of the text, so it is sent ahead for them to size their
    // buffer. If pickling fails, the root still makes both broadcasts and nobody is left waiting;
    // the receivers find no hex token and return 0.
    unsigned long length = text.size();
    MPI_Bcast(&length, 1, MPI_UNSIGNED_LONG, root, comm);
    text.resize(length);
    MPI_Bcast(text.data(), static_cast<int>(length), MPI_CHAR, root, comm);
    if (me_comm == root) return 1;
    std::istringstream in(text);
    return InputSolution(in, sol);
}

}  // namespace quenchel_python
