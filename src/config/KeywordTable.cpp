#include "KeywordTable.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>

SectionTexts ReaderTexts(const std::string& reader)
{
    return {reader, "In " + reader + ": config file section does not begin with {!\n",
            "In " + reader + ": unrecognized keyword "};
}

namespace keyword_table {

bool OpenSection(std::istream& in, const SectionTexts& texts)
{
    std::string tok;
    if (ReadConfigToken(in, tok, texts.reader.c_str()) && tok == "{") return true;
    std::cout << texts.open_error;
    return false;
}

void ReportUnknown(const SectionTexts& texts, const std::string& keyword)
{
    std::cout << texts.unknown << "\"" << keyword << "\"" << std::endl;
}

namespace {

// The whole token as a whole number in [low, high].
bool ParseInteger(const std::string& tok, long low, long high, long& value)
{
    if (tok.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(tok.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < low || v > high) return false;
    value = v;
    return true;
}

// The whole token as a number; its float may be infinite (a magnitude
// beyond the float range) or not a number, which the caller refuses.
bool ParseReal(const std::string& tok, float& value)
{
    if (tok.empty()) return false;
    char* end = nullptr;
    std::strtod(tok.c_str(), &end);
    if (*end != '\0') return false;
    value = ConfigTokenToFloat(tok);
    return true;
}

}  // namespace

bool ReadValue(std::istream& in, const SectionTexts& texts, ValueType type, std::string& token,
               long& integer, float& real, bool& typed)
{
    if (!ReadConfigToken(in, token, texts.reader.c_str())) return false;
    switch (type) {
    case ValueType::Int:
        typed = ParseInteger(token, INT_MIN, INT_MAX, integer);
        break;
    case ValueType::Long:
        typed = ParseInteger(token, LONG_MIN, LONG_MAX, integer);
        break;
    case ValueType::Real:
        typed = ParseReal(token, real) && std::isfinite(real);
        break;
    default:
        typed = true;
    }
    return true;
}

void ReportBadValue(const SectionTexts& texts, ValueType type, const ConfigEntry& entry)
{
    std::cout << "In " << texts.reader << ": bad value ";
    // A number of the type is shown as the reader read it; anything else
    // (and an infinite real, shown as "inf") as written.
    float real = 0.0f;
    if (type == ValueType::Real && ParseReal(entry.token, real))
        std::cout << real;
    else if ((type == ValueType::Int || type == ValueType::Long) && entry.typed)
        std::cout << entry.integer;
    else
        std::cout << entry.token;
    std::cout << " for " << entry.keyword << " specified!\n";
}

}  // namespace keyword_table
