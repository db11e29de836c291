// What the readers of the schedules' sections share: the nested
// "SA_Scheduler" section and the reading of a section with it. Internal to
// the library.
//
// A schedule's reader context (Reading) is a ScheduleContext with the
// static `texts` and `Keywords()` of the reader: its texts and table.
#ifndef QUENCHEL_SCHEDULE_SCHEDULEREADING_H
#define QUENCHEL_SCHEDULE_SCHEDULEREADING_H

#include <iostream>
#include <istream>

#include "../config/KeywordTable.h"
#include "SA_Scheduler.h"

template <class S>
struct ScheduleContext {
    S& self;
    bool base_read = false;  // set once the nested base section has been read
};

struct ScheduleReading {
    // The row of the nested "SA_Scheduler" section.
    template <class Reading>
    static Keyword<Reading> BaseSection()
    {
        return {"SA_Scheduler", ValueType::None, nullptr, OnBadValue::Fail, nullptr,
                [](Reading& r, const ConfigEntry& e) {
                    if (!r.self.SA_Scheduler::ReadConfig(e.in)) {
                        std::cout << "ReadConfing for Scheduler failed!\n";
                        return SectionStep::Fail;
                    }
                    r.base_read = true;
                    return SectionStep::Next;
                }};
    }

    // Reads a schedule's section. Without a nested base section the
    // warming-up mode follows the defaults and what the section set.
    template <class Reading>
    static SectionEnd Read(std::istream& config, Configured<Reading>& schedule)
    {
        Reading reading{{schedule}};
        const SectionEnd end =
            ReadKeywordSection(config, reading, Reading::texts, Reading::Keywords());
        if (!reading.base_read) static_cast<SA_Scheduler&>(schedule).ChooseWarmingUpMode();
        return end;
    }
};

#endif
