// Configuration sections read from a table of keywords. Internal to the
// library.
//
// Each reader declares its keywords as data: the name, how the value after
// it is read, the keyword's own rule on that value, what a refused value
// does, and what the keyword sets. One routine (ReadKeywordSection) reads a
// section from such a table and prints the reader's own texts:
//
//   - a section that does not begin with "{" prints the reader's open error;
//   - a keyword the table lacks prints the reader's unknown-keyword text, the
//     keyword between double quotes and a line end, and fails the section;
//   - a value that is not a number of the keyword's type (or lies outside
//     that type's range) is refused like a value its rule refuses;
//   - the end of the input inside the section ends it without a message.
//
// A failed section makes its reader return 0, and so every enclosing one:
// the configuration is refused as a whole and nothing is annealed.
#ifndef QUENCHEL_CONFIG_KEYWORDTABLE_H
#define QUENCHEL_CONFIG_KEYWORDTABLE_H

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <istream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ConfigTokens.h"

// How the token after a keyword is read.
enum class ValueType {
    None,  // no value token is read: the keyword's handler reads on (a nested
           // section, or a class name and its section)
    Word,  // one token, as written
    Int,   // a whole number within the range of int
    Long,  // a whole number within the range of long
    Real   // a finite number within the range of float
};

// What a value its keyword's rule refuses does to the section. A value that
// is no number of the keyword's type fails the section whatever this says
// (at its end with FailLater).
enum class OnBadValue {
    Fail,       // the section fails at once
    FailLater,  // reading goes on, so that every fault of the section is
                // reported; the section fails at its end
    Warn        // the message is printed, nothing is set, reading goes on
};

// A keyword and its value as the handlers see them.
struct ConfigEntry {
    const std::string& keyword;
    const std::string& token;  // the value as written (empty for ValueType::None)
    long integer;              // ValueType::Int and ValueType::Long
    float real;                // ValueType::Real
    bool typed;                // false: the token is no value of the keyword's type
    std::istream& in;          // the stream, positioned after the value
};

// One row of a reader's table. Context is what the handlers work on: the
// object being configured, with whatever the reader keeps while it reads.
template <class Context>
struct Keyword {
    const char* name;
    ValueType type;
    // The keyword's rule on a value of its type; nullptr accepts them all.
    bool (*accepts)(const Context&, const ConfigEntry&);
    OnBadValue on_bad;
    // Prints why a value is refused (by its rule, or as no number of the
    // type: entry.typed false); nullptr prints "In READER: bad value V for
    // KEYWORD specified!".
    void (*refuse)(const Context&, const ConfigEntry&);
    // Applies an accepted value. It may still refuse (after its message) by
    // returning SectionStep::Fail.
    SectionStep (*set)(Context&, const ConfigEntry&);
};

// The texts of one reader.
struct SectionTexts {
    std::string reader;      // e.g. "SA_Scheduler::ReadConfig"
    std::string open_error;  // the whole line for a section without "{"
    std::string unknown;     // printed before "\"KEYWORD\"" for a keyword the table lacks
};

// The texts of a reader that says where it is at the start of each message:
// "In READER: config file section does not begin with {!" and "In READER:
// unrecognized keyword ".
SectionTexts ReaderTexts(const std::string& reader);

// How a section ended.
enum class SectionEnd {
    Closed,   // by its "}"
    Refused,  // by its "}", after values refused with OnBadValue::FailLater
    Failed,   // a refusal (its message printed)
    Ended    // the input ended inside the section (nothing printed)
};

namespace keyword_table {

// The parts of the routine that do not depend on the table's type.
bool OpenSection(std::istream& in, const SectionTexts& texts);
void ReportUnknown(const SectionTexts& texts, const std::string& keyword);
// Reads the value of a keyword of the given type into entry. Returns false
// at the end of the input; a token that is no value of the type leaves
// typed = false.
bool ReadValue(std::istream& in, const SectionTexts& texts, ValueType type, std::string& token,
               long& integer, float& real, bool& typed);
// "In READER: bad value V for KEYWORD specified!".
void ReportBadValue(const SectionTexts& texts, ValueType type, const ConfigEntry& entry);

}  // namespace keyword_table

// Reads one section with the keywords of table[0..count).
template <class Context>
SectionEnd ReadKeywordSection(std::istream& in, Context& context, const SectionTexts& texts,
                              const Keyword<Context>* table, std::size_t count)
{
    using namespace keyword_table;
    if (!OpenSection(in, texts)) return SectionEnd::Failed;
    bool refused = false;
    std::string keyword, token;
    while (ReadConfigToken(in, keyword, texts.reader.c_str())) {
        if (keyword == "}") return refused ? SectionEnd::Refused : SectionEnd::Closed;
        const Keyword<Context>* row = nullptr;
        for (std::size_t k = 0; k < count && row == nullptr; ++k)
            if (keyword == table[k].name) row = &table[k];
        if (row == nullptr) {
            ReportUnknown(texts, keyword);
            return SectionEnd::Failed;
        }
        long integer = 0;
        float real = 0.0f;
        bool typed = true;
        token.clear();
        if (row->type != ValueType::None &&
            !ReadValue(in, texts, row->type, token, integer, real, typed))
            return SectionEnd::Ended;
        const ConfigEntry entry{keyword, token, integer, real, typed, in};
        if (!typed || (row->accepts != nullptr && !row->accepts(context, entry))) {
            if (row->refuse != nullptr)
                row->refuse(context, entry);
            else
                ReportBadValue(texts, row->type, entry);
            if (row->on_bad == OnBadValue::Warn && typed) continue;
            if (row->on_bad != OnBadValue::FailLater) return SectionEnd::Failed;
            refused = true;
            continue;
        }
        if (row->set(context, entry) == SectionStep::Fail) return SectionEnd::Failed;
    }
    return SectionEnd::Ended;
}

// Reads one section with the keywords of a table (an array or std::array).
template <class Context, class Table>
SectionEnd ReadKeywordSection(std::istream& in, Context& context, const SectionTexts& texts,
                              const Table& table)
{
    return ReadKeywordSection(in, context, texts, std::data(table), std::size(table));
}

// The handler that stores the value in a member of the object being
// configured (the context's `self`): the real value in a floating-point
// member, the whole number in any other.
template <auto Member>
inline constexpr auto StoreValue = [](auto& context, const ConfigEntry& e) {
    using Target = std::remove_reference_t<decltype(context.self.*Member)>;
    if constexpr (std::is_floating_point_v<Target>)
        context.self.*Member = e.real;
    else
        context.self.*Member = static_cast<Target>(e.integer);
    return SectionStep::Next;
};

// The class of the object a reader's context configures (its `self`).
template <class Context>
using Configured = std::remove_reference_t<decltype(std::declval<Context&>().self)>;

// A row whose effect is to store its value in a member of the object being
// configured: StoreRow<Context, &Class::member>("name", ValueType::Real).
template <class Context, auto Member>
constexpr Keyword<Context> StoreRow(const char* name, ValueType type,
                                    bool (*accepts)(const Context&, const ConfigEntry&) = nullptr,
                                    OnBadValue on_bad = OnBadValue::Fail,
                                    void (*refuse)(const Context&, const ConfigEntry&) = nullptr)
{
    return {name, type, accepts, on_bad, refuse, StoreValue<Member>};
}

// The rows of a shared list followed by a reader's own rows, as one table.
template <class Context, std::size_t N, std::size_t M>
constexpr std::array<Keyword<Context>, N + M> JoinRows(
    const std::array<Keyword<Context>, N>& shared, const Keyword<Context> (&own)[M])
{
    std::array<Keyword<Context>, N + M> table{};
    for (std::size_t k = 0; k < N; ++k) table[k] = shared[k];
    for (std::size_t k = 0; k < M; ++k) table[N + k] = own[k];
    return table;
}

// The table Build() makes, made once (at the first call).
template <auto Build>
const auto& BuiltOnce()
{
    static const auto table = Build();
    return table;
}

// Whether a word is one of an enumerated set.
inline bool OneOf(const std::string& word, std::initializer_list<const char*> set)
{
    for (const char* w : set)
        if (word == w) return true;
    return false;
}

// The names of a table, in its order.
template <class Table>
std::vector<std::string> KeywordNames(const Table& table)
{
    std::vector<std::string> names;
    for (const auto& row : table) names.push_back(row.name);
    return names;
}

#endif
