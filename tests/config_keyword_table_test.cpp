// The reading shared by every configuration section: tokens and comments,
// the number types of the values, and the routine that reads a section from
// a table of keywords (its texts and how a section ends).
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ConfigTokens.h"
#include "config/KeywordTable.h"

namespace {

// Collects tokens until ReadConfigToken returns false, as it does at the end of the text. "Test"
// is the reader name handed over for messages.
std::vector<std::string> Tokens(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> tokens;
    std::string tok;
    while (ReadConfigToken(in, tok, "Test")) tokens.push_back(tok);
    return tokens;
}

TEST(ConfigTokens, CommentsRunToTheEndOfTheLine)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // A "#" needs no blank before it: "a#b c\nd" gives a and d, since the comment swallows "b c"
    // and the line break ends it. In the third row the first "}" lies within a comment and is
    // lost, so the closing one has to come from the next line. Form feed and vertical tab separate
    // tokens like blanks do.
    const Case cases[] = {
        {"{ a 1 }", {"{", "a", "1", "}"}},
        {"# only a comment", {}},
        {"# first\n{ a # a comment } b\n}", {"{", "a", "}"}},
        {"{ a 0.95#ratio\n}", {"{", "a", "0.95", "}"}},
        {"{#\n#\n}", {"{", "}"}},
        {"a#b c\nd", {"a", "d"}},
        {"\t\r\n a \f\v", {"a"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

// A reader of two numbers and a word, to see the routine's rules.
struct Probe {
    // The defaults are part of the tests: a refused number must leave its member at 0, so a row
    // that expects 0 proves that nothing was stored.
    long count = 0;
    float ratio = 0.0f;
    std::string mode = "a";
};

// In order: the reader's name, which appears between "In " and ": bad value"; the full message for
// a missing "{"; and the text put before the quoted unknown keyword.
const SectionTexts kTexts = {"Probe::ReadConfig", "Probe: no {!\n",
                             "In Probe::ReadConfig unrecognized keyword "};

// Each entry gives the keyword, its type, a rule on the value, what a broken rule leads to, a
// message of its own, and the step that stores the value. A nullptr rule accepts whatever the type
// allows; a nullptr message means the common "bad value" text. The type is checked before the
// rule: 7x is no Int and fails there, -1 is one and fails by the rule. The three keywords with a
// rule cover Fail, Warn and FailLater.
const Keyword<Probe> kKeywords[] = {
    {"count", ValueType::Int, [](const Probe&, const ConfigEntry& e) { return e.integer >= 0; },
     OnBadValue::Fail, nullptr,
     [](Probe& p, const ConfigEntry& e) {
         p.count = e.integer;
         return SectionStep::Next;
     }},
    {"long", ValueType::Long, nullptr, OnBadValue::Fail, nullptr,
     [](Probe& p, const ConfigEntry& e) {
         // Stores into the same member as "count", so one table of cases can check both integer
         // types.
         p.count = e.integer;
         return SectionStep::Next;
     }},
    {"ratio", ValueType::Real, [](const Probe&, const ConfigEntry& e) { return e.real <= 1.0f; },
     OnBadValue::Warn, nullptr,
     [](Probe& p, const ConfigEntry& e) {
         p.ratio = e.real;
         return SectionStep::Next;
     }},
    {"mode", ValueType::Word, [](const Probe&, const ConfigEntry& e) { return OneOf(e.token, {"a", "b"}); },
     OnBadValue::FailLater,
     [](const Probe&, const ConfigEntry& e) { std::cout << "mode " << e.token << "?\n"; },
     [](Probe& p, const ConfigEntry& e) {
         p.mode = e.token;
         return SectionStep::Next;
     }},
};

struct Outcome {
    SectionEnd end;
    std::string out;
};

// Runs the routine on a text and returns how the section ended together with all it printed. The
// messages go to std::cout, so its buffer is exchanged for the duration of the call.
Outcome Read(Probe& p, const std::string& text)
{
    std::istringstream in(text);
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    const SectionEnd end = ReadKeywordSection(in, p, kTexts, kKeywords);
    // Has to happen before the function returns: out is local, and std::cout would otherwise keep
    // writing into a destroyed buffer.
    std::cout.rdbuf(old);
    return {end, out.str()};
}

TEST(KeywordTable, NumbersOfTheKeywordsType)
{
    struct Case {
        const char* section;
        SectionEnd end;
        const char* out;
        long count;
    };
    // 2147483647 is the largest 32-bit int and passes; one more is refused for Int, while Long
    // takes 99999999999 and refuses twenty nines, which exceed 64 bits. Only decimal digits with a
    // sign count, so 0x10 and 7.0 fail. In "{ count } }" the first brace is taken as the value,
    // just as in the configuration files.
    const Case cases[] = {
        {"{ count 7 }", SectionEnd::Closed, "", 7},
        {"{ count +7 }", SectionEnd::Closed, "", 7},
        {"{ count 2147483647 }", SectionEnd::Closed, "", 2147483647L},
        {"{ count 2147483648 }", SectionEnd::Failed,
         "In Probe::ReadConfig: bad value 2147483648 for count specified!\n", 0},
        {"{ count -1 }", SectionEnd::Failed, "In Probe::ReadConfig: bad value -1 for count specified!\n", 0},
        {"{ count 7x }", SectionEnd::Failed, "In Probe::ReadConfig: bad value 7x for count specified!\n", 0},
        {"{ count 7.0 }", SectionEnd::Failed, "In Probe::ReadConfig: bad value 7.0 for count specified!\n", 0},
        {"{ count 0x10 }", SectionEnd::Failed, "In Probe::ReadConfig: bad value 0x10 for count specified!\n", 0},
        {"{ count } }", SectionEnd::Failed, "In Probe::ReadConfig: bad value } for count specified!\n", 0},
        {"{ long 99999999999 }", SectionEnd::Closed, "", 99999999999L},
        {"{ long 99999999999999999999 }", SectionEnd::Failed,
         "In Probe::ReadConfig: bad value 99999999999999999999 for long specified!\n", 0},
    };
    for (const Case& c : cases) {
        // A new Probe per row, so that a value stored by one row can't pass for the result of the
        // next.
        Probe p;
        const Outcome o = Read(p, c.section);
        EXPECT_EQ(o.end, c.end) << c.section;
        EXPECT_EQ(o.out, c.out) << c.section;
        EXPECT_EQ(p.count, c.count) << c.section;
    }
}

TEST(KeywordTable, RealsAreFiniteFloats)
{
    struct Case {
        const char* section;
        SectionEnd end;
        const char* out;
        float ratio;
    };
    // The rule sets an upper bound of 1 and no lower one, so -2 is stored. In the row with two
    // ratios, 2 breaks the rule and is reported, then 0.25 is stored and the section still counts
    // as Closed. 1e39 overflows a float and is shown as inf.
    const Case cases[] = {
        {"{ ratio 0.5 }", SectionEnd::Closed, "", 0.5f},
        {"{ ratio 1e-3 }", SectionEnd::Closed, "", 1e-3f},
        {"{ ratio -2 }", SectionEnd::Closed, "", -2.0f},
        // The rule refuses with Warn: reported, nothing set, reading goes on.
        {"{ ratio 2 ratio 0.25 }", SectionEnd::Closed,
         "In Probe::ReadConfig: bad value 2 for ratio specified!\n", 0.25f},
        // No number of the type fails the section even so.
        {"{ ratio abc }", SectionEnd::Failed, "In Probe::ReadConfig: bad value abc for ratio specified!\n", 0.0f},
        {"{ ratio 0.5x }", SectionEnd::Failed, "In Probe::ReadConfig: bad value 0.5x for ratio specified!\n", 0.0f},
        {"{ ratio inf }", SectionEnd::Failed, "In Probe::ReadConfig: bad value inf for ratio specified!\n", 0.0f},
        {"{ ratio 1e39 }", SectionEnd::Failed, "In Probe::ReadConfig: bad value inf for ratio specified!\n", 0.0f},
        {"{ ratio nan }", SectionEnd::Failed, "In Probe::ReadConfig: bad value nan for ratio specified!\n", 0.0f},
    };
    for (const Case& c : cases) {
        Probe p;
        const Outcome o = Read(p, c.section);
        EXPECT_EQ(o.end, c.end) << c.section;
        EXPECT_EQ(o.out, c.out) << c.section;
        // An exact comparison: 1e-3 must yield the same float as the literal in the table.
        EXPECT_EQ(p.ratio, c.ratio) << c.section;
    }
}

TEST(KeywordTable, HowASectionEnds)
{
    struct Case {
        const char* section;
        SectionEnd end;
        const char* out;
    };
    // Ended means that the text ran out, before or after a value, and it prints nothing itself.
    // Refused needs the closing brace: "{ mode x }" would give it, but a later Fail turns the
    // result into Failed and a missing "}" into Ended, with the message for x already printed in
    // both cases.
    const Case cases[] = {
        {"{ }", SectionEnd::Closed, ""},
        {"count 1 }", SectionEnd::Failed, "Probe: no {!\n"},
        {"", SectionEnd::Failed, "Probe: no {!\n"},
        {"{ count 1", SectionEnd::Ended, ""},
        {"{ count", SectionEnd::Ended, ""},
        // An unknown keyword ends the reading at once; its value is not read.
        {"{ cuont 1 mode x }", SectionEnd::Failed, "In Probe::ReadConfig unrecognized keyword \"cuont\"\n"},
        // FailLater: every refusal reported, the section closed but refused.
        {"{ mode x count 3 mode y }", SectionEnd::Refused, "mode x?\nmode y?\n"},
        {"{ mode x count -1 }", SectionEnd::Failed,
         "mode x?\nIn Probe::ReadConfig: bad value -1 for count specified!\n"},
        {"{ mode x", SectionEnd::Ended, "mode x?\n"},
    };
    for (const Case& c : cases) {
        Probe p;
        const Outcome o = Read(p, c.section);
        EXPECT_EQ(o.end, c.end) << c.section;
        EXPECT_EQ(o.out, c.out) << c.section;
    }
    // The names come in the order of the table, not sorted.
    EXPECT_EQ(KeywordNames(kKeywords), (std::vector<std::string>{"count", "long", "ratio", "mode"}));
}

}  // namespace
