#include "SA_Initializer.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <mpi.h>
#include <sstream>
#include <unistd.h>

#include "ConfigTokens.h"
#include "MpiJob.h"
#include "RunState.h"
#include "config/KeywordTable.h"
#include "SA_ClusteringSolver.h"
#include "SA_Interrupt.h"
#include "SA_MIRSolver.h"
#include "SA_Problem.h"
#include "SA_SeqSolver.h"
#include "SA_Solver.h"
#include "parrandom.h"
#include "util_salib.h"

namespace {

// The solvers by their name in the configuration. Each creator starts MPI
// as its solver needs it (the sequential one here; the parallel solvers do
// it in their constructors). The created solver reads its own section.
struct SolverEntry {
    const char* name;
    std::unique_ptr<SA_Solver> (*create)(int* argc, char*** argv, SA_Problem& probl);
};
const SolverEntry kSolvers[] = {
    {"SA_SeqSolver",
     [](int* argc, char*** argv, SA_Problem& probl) -> std::unique_ptr<SA_Solver> {
         MpiJob::Start(argc, argv);
         return std::make_unique<SA_SeqSolver>(probl);
     }},
    {"SA_ClusteringSolver",
     [](int* argc, char*** argv, SA_Problem& probl) -> std::unique_ptr<SA_Solver> {
         return std::make_unique<SA_ClusteringSolver>(argc, argv, probl);
     }},
    {"SA_MIRSolver",
     [](int* argc, char*** argv, SA_Problem& probl) -> std::unique_ptr<SA_Solver> {
         return std::make_unique<SA_MIRSolver>(argc, argv, probl);
     }},
};

const SolverEntry* FindSolver(const std::string& name)
{
    for (const SolverEntry& entry : kSolvers)
        if (name == entry.name) return &entry;
    return nullptr;
}

}  // namespace

SA_Initializer::SA_Initializer() : ConfigFileName("SA.cfg")
{
    std::cerr << "Quenchel source code information:" << "\n"
              << "Version: " << "2.1" << "\n"
              << "Revision: " << "5.2" << "\n"
              << "\n"
              << "task: " << "clock functions" << "\n"
              << "last update: " << "16.05.2000" << "\n";
}

SA_Initializer::~SA_Initializer() = default;

// The top level's one keyword: "SA_Solver", a solver class name and that
// solver's section. A further one replaces the solver read before.
struct SA_Initializer::ConfigReading {
    int& argc;
    char**& argv;
    SA_Problem& probl;
    std::unique_ptr<SA_Solver> solver = nullptr;
    static const SectionTexts texts;
    static const Keyword<ConfigReading> keywords[];
    static SectionStep ReadSolver(ConfigReading& r, const ConfigEntry& e);
};

const SectionTexts SA_Initializer::ConfigReading::texts = {
    "SA_Initializer::ReadConfigFile", "Config file does not begin with {!\n",
    "In SA_Initializer::ReadConfigFile: unrecognized keyword "};

const Keyword<SA_Initializer::ConfigReading> SA_Initializer::ConfigReading::keywords[] = {
    {"SA_Solver", ValueType::Word, nullptr, OnBadValue::Fail, nullptr, ReadSolver},
};

SectionStep SA_Initializer::ConfigReading::ReadSolver(ConfigReading& r, const ConfigEntry& e)
{
    const std::string& name = e.token;
    if (r.solver != nullptr) {
        // One solver per run: a further section replaces the earlier one.
        std::cout << "In SA_Initializer::ReadConfigFile: solver section " << name
                  << " replaces the earlier solver!\n";
        r.solver.reset();
    }
    const SolverEntry* entry = FindSolver(name);
    if (entry == nullptr) {
        std::cout << "Unkonwn Solver " << name << "!\n";
        return SectionStep::Fail;
    }
    r.solver = entry->create(&r.argc, &r.argv, r.probl);
    if (!r.solver->ReadConfig(e.in)) {
        std::cout << "ReadConfing for Solver failed!\n";
        r.solver.reset();
        return SectionStep::Fail;
    }
    return SectionStep::Next;
}

std::vector<std::string> SA_Initializer::ConfigKeywords()
{
    return KeywordNames(ConfigReading::keywords);
}

namespace {

// Takes "-cfg NAME" out of the arguments (into name); "-cfg" as the last
// argument ends the program with its usage.
void TakeConfigOption(int& argc, char** argv, std::string& name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-cfg") != 0) continue;
        if (i == argc - 1) {
            std::cout << "Usage: " << argv[0] << "[MPI-OPTIONS] [-cfg Filename]\n";
            std::exit(1);
        }
        std::cout << "The -cfg option can lead to trouble due to error in the mpirun-script!\n"
                  << "Check if configfilename is the same at all processors:\n";
        name = argv[i + 1];
        for (int k = i; k + 2 < argc; ++k) argv[k] = argv[k + 2];
        argc -= 2;
        argv[argc] = nullptr;
        return;
    }
}

}  // namespace

SA_Solver* SA_Initializer::ReadConfigFile(int argc, char** argv, SA_Problem& probl)
{
    std::cout << "argc " << argc << "\n";
    for (int i = 0; i < argc; ++i) std::cout << "argv[" << i << "] " << argv[i] << "\n";

    Failed = false;
    init_rand(0);
    TakeConfigOption(argc, argv, ConfigFileName);

    // A relative name is taken from the program's directory; an absolute
    // one is used as it is.
    if (argc > 0 && argv[0][0] == '/' && ConfigFileName.compare(0, 1, "/") != 0)
        ConfigFileName.insert(0, argv[0], static_cast<size_t>(filename_offset(argv[0])));
    std::cout << "ConfigFileName : " << ConfigFileName << "\n";

    std::ifstream file(ConfigFileName);
    if (!file.is_open()) {
        std::cout << "Cannot open config file " << ConfigFileName << "\n";
        Failed = true;
        return nullptr;
    }
    // Read whole, so that a run state can name the configuration it
    // belongs to.
    std::ostringstream text;
    text << file.rdbuf();
    run_state::NoteConfiguration(text.str());
    std::istringstream config(text.str());

    ConfigReading reading{argc, argv, probl};
    const SectionEnd end =
        ReadKeywordSection(config, reading, ConfigReading::texts, ConfigReading::keywords);
    if (end != SectionEnd::Closed) {
        if (end == SectionEnd::Ended)
            std::cout << "In SA_Initializer::ReadConfigFile: Config file does not end with }!\n";
        Failed = true;
        return nullptr;
    }
    // The caller owns the solver from here on.
    SA_Solver* solver = reading.solver.release();

    SA_InstallInterruptHandler(solver);

    probl.EvaluateOptions(&argc, &argv);
    return solver;
}

