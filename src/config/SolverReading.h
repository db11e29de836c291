// The keywords every solver's reader has beside its own: the nested
// "SA_Solver" section, the scheduler's class name with its section, and the
// algorithm. Internal to the library.
//
// The reader context R holds `self`, the solver; R::base_failed is the line
// printed when the nested section fails, R::ReadScheduler makes the named
// scheduler and reads its section.
#ifndef QUENCHEL_CONFIG_SOLVERREADING_H
#define QUENCHEL_CONFIG_SOLVERREADING_H

#include <array>
#include <cstddef>
#include <iostream>
#include <string>

#include "KeywordTable.h"
#include "SA_Solver.h"

struct SolverReading {
    template <class R>
    static std::array<Keyword<R>, 3> Rows()
    {
        return {{
            {"SA_Solver", ValueType::None, nullptr, OnBadValue::Fail, nullptr,
             [](R& r, const ConfigEntry& e) {
                 if (r.self.SA_Solver::ReadConfig(e.in)) return SectionStep::Next;
                 std::cout << R::base_failed;
                 return SectionStep::Fail;
             }},
            // The scheduler's class name, then its section.
            {"SA_Scheduler", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
             R::ReadScheduler},
            // Checked when the run starts.
            {"algorithm", ValueType::Word, nullptr, OnBadValue::Fail, nullptr,
             [](R& r, const ConfigEntry& e) {
                 static_cast<SA_Solver&>(r.self).SetAlgorithm(e.token.c_str());
                 return SectionStep::Next;
             }},
        }};
    }
};

// A schedule a solver accepts, by its class name in the configuration.
template <class Base>
struct SchedulerEntry {
    const char* name;
    Base* (*create)();
};

template <class Base, class Derived>
Base* MakeScheduler()
{
    return new Derived();
}

// The schedule whose class the entry names, made from the table, handed to
// install (which makes it the solver's), then its section read. A name the
// table lacks fails with "<unknown> Scheduler NAME!".
template <class Base, std::size_t N, class Install>
SectionStep ReadNamedScheduler(const SchedulerEntry<Base> (&table)[N], const ConfigEntry& e,
                               const char* unknown, Install install)
{
    Base* scheduler = nullptr;
    for (const SchedulerEntry<Base>& entry : table)
        if (scheduler == nullptr && e.token == entry.name) scheduler = entry.create();
    if (scheduler == nullptr) {
        std::cout << unknown << " Scheduler " << e.token << "!\n";
        return SectionStep::Fail;
    }
    install(scheduler);
    if (!scheduler->ReadConfig(e.in)) {
        std::cout << "ReadConfing for Scheduler failed!\n";
        return SectionStep::Fail;
    }
    return SectionStep::Next;
}

#endif
