// The words of an enumerated setting, one table per enum: the word of the
// configuration, the word of the display and the word of the run log, for
// each value. The reader looks a word up here, the display and the log a
// value. Internal to the library.
#ifndef QUENCHEL_CONFIG_ENUMWORDS_H
#define QUENCHEL_CONFIG_ENUMWORDS_H

#include <cstddef>
#include <initializer_list>
#include <string>

template <class E>
struct EnumWord {
    E value;
    const char* word;    // in the configuration
    const char* shown;   // in the display
    const char* logged;  // in the run log
};

// The row of a configuration word; null when the table has none.
template <class E, std::size_t N>
const EnumWord<E>* RowOfWord(const EnumWord<E> (&table)[N], const std::string& word)
{
    for (const EnumWord<E>& row : table)
        if (word == row.word) return &row;
    return nullptr;
}

// The row of a value; the last row stands for a value the table lacks.
template <class E, std::size_t N>
const EnumWord<E>& RowOfValue(const EnumWord<E> (&table)[N], E value)
{
    for (const EnumWord<E>& row : table)
        if (row.value == value) return row;
    return table[N - 1];
}

#endif
