// The algorithms a solver runs, by their names in the configuration
// ("algorithm"): one row per algorithm with the member that runs it, in a
// table of the solver's (SOLVER::AlgorithmTable, defined with its
// dispatch). The dispatch looks the name up there, and the solver's
// AlgorithmNames lists the table's names for the configuration reference.
// Internal to the library.
//
// Adding an algorithm is one row and the member it names; the member runs
// through the run frame (SA_Solver::BeginRun, SA_Solver::EndRun).
#ifndef QUENCHEL_CONFIG_ALGORITHMTABLE_H
#define QUENCHEL_CONFIG_ALGORITHMTABLE_H

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

template <class Solver>
struct AlgorithmEntry {
    const char* name;
    float (Solver::*run)();
    // Whether it anneals: such a run starts with the line of the seed in
    // use ("randomseed N"), the solver section's line that repeats it.
    bool anneals = true;
};

// The row of name; null when the table has none.
template <class Solver, std::size_t N>
const AlgorithmEntry<Solver>* FindAlgorithm(const AlgorithmEntry<Solver> (&table)[N],
                                            const char* name)
{
    for (const AlgorithmEntry<Solver>& entry : table)
        if (std::strcmp(entry.name, name) == 0) return &entry;
    return nullptr;
}

template <class Solver, std::size_t N>
std::vector<std::string> AlgorithmNames(const AlgorithmEntry<Solver> (&table)[N])
{
    std::vector<std::string> names;
    for (const AlgorithmEntry<Solver>& entry : table) names.push_back(entry.name);
    return names;
}

#endif
