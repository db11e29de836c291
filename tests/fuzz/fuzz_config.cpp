// Fuzz target: the whole configuration path, from the top-level reader
// through the sequential solver's and the schedulers' section readers, and
// the section readers of the parallel solvers (clustering and MIR) with
// their schedules, run in one process. The problem reads nothing, so
// "datafilename" may name anything; inputs that mention "picturedirectory"
// are skipped, since that keyword creates files at the path it names. Log
// and solution files are only named while reading, never written.
//
// A parallel solver finalises MPI when it is destroyed, so an input that
// names one does not go through the top-level reader: what follows the
// class name is handed to the section reader of one solver of that class
// that lives for the whole run.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

#include <mpi.h>

#include "SA_ClusteringSolver.h"
#include "SA_Initializer.h"
#include "SA_MIRSolver.h"
#include "SA_Problem.h"
#include "SA_Solver.h"
#include "constants.h"
#include "fuzz_util.h"

namespace {

class NullSolution : public SA_Solution {
public:
    void Copy(SA_Solution& source) override { value = static_cast<NullSolution&>(source).value; }
    void Print(std::ostream& out) const override { out << value; }
    int value = 0;
};

// Takes any data file name without opening it.
class NullProblem : public SA_Problem {
public:
    int ReadProblemData(const char*) override { return 1; }
    SA_Solution* CreateSolution() override { return new NullSolution; }
    void GetInitialSolution(SA_Solution& sol) override { static_cast<NullSolution&>(sol).value = 0; }
    void GetRandomSolution(SA_Solution& sol) override { static_cast<NullSolution&>(sol).value = 0; }
    void GetNeighbor(SA_Solution&, float) override {}
    float GetCost(SA_Solution& sol) override
    {
        return static_cast<float>(static_cast<NullSolution&>(sol).value);
    }
    void UpdateSolution(SA_Solution&) override {}
    void ResetSolution(SA_Solution&) override {}
    void Copy(SA_Solution& source, SA_Solution& dest) override { dest.Copy(source); }
    float GetLocalN() override { return 1.0f; }
};

// MPI is set up once for the whole run, so that every input meets the same
// state (the reader initialises it only when it is not yet). Its start-up
// allocations live until the end of the process and are not ours.
void StartMPI(int* argc, char*** argv)
{
    int initialized = 0;
    MPI_Initialized(&initialized);
    if (initialized)
        return;
    fuzz::IgnoreLeaks ignore;
    MPI_Init(argc, argv);
}

// The section of a parallel solver: the text after the first occurrence of
// its class name, read by the one solver of that class.
void ReadParallelSection(const std::string& text)
{
    static NullProblem problem;
    static SA_ClusteringSolver* clustering = nullptr;
    static SA_MIRSolver* mir = nullptr;
    fuzz::SilenceStreams quiet;
    int argc = 1;
    char arg0[] = "SA_QAP";
    char* args[] = {arg0, nullptr};
    char** argv = args;
    const size_t c = text.find("SA_ClusteringSolver");
    if (c != std::string::npos) {
        if (clustering == nullptr) {
            fuzz::IgnoreLeaks ignore;  // lives for the whole run
            clustering = new SA_ClusteringSolver(&argc, &argv, problem);
        }
        std::istringstream section(text.substr(c + std::strlen("SA_ClusteringSolver")));
        clustering->ReadConfig(section);
    }
    const size_t m = text.find("SA_MIRSolver");
    if (m != std::string::npos) {
        if (mir == nullptr) {
            fuzz::IgnoreLeaks ignore;
            mir = new SA_MIRSolver(&argc, &argv, problem);
        }
        std::istringstream section(text.substr(m + std::strlen("SA_MIRSolver")));
        mir->ReadConfig(section);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartMPI(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartMPI(nullptr, nullptr);  // the replay driver calls no LLVMFuzzerInitialize

    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find("picturedirectory") != std::string::npos)
        return 0;
    if (text.find("SA_ClusteringSolver") != std::string::npos ||
        text.find("SA_MIRSolver") != std::string::npos) {
        OptType = Opt::MIN;
        ReadParallelSection(text);
        return 0;
    }
    const std::string path = fuzz::WriteInput("fuzz.cfg", data, size);

    // The reader installs its interrupt handler; give the fuzzer's back.
    struct sigaction previous;
    sigaction(SIGINT, nullptr, &previous);
    OptType = Opt::MIN;  // "OptType MAX" of an earlier input must not carry over

    {
        fuzz::SilenceStreams quiet;
        NullProblem problem;
        SA_Initializer initializer;
        char arg0[] = "SA_QAP";
        char arg1[] = "-cfg";
        std::string arg2 = path;
        char* argv[] = {arg0, arg1, &arg2[0], nullptr};
        SA_Solver* solver = initializer.ReadConfigFile(3, argv, problem);
        if (solver != nullptr) {
            if (running_solver != solver)
                __builtin_trap();  // the interrupt handler would miss it
            delete solver;
        }
        if (running_solver != nullptr)
            __builtin_trap();  // a dangling solver for the interrupt handler
    }

    sigaction(SIGINT, &previous, nullptr);
    return 0;
}
