// The configuration reference (docs/configuration.md) against the readers:
// every keyword a reader accepts is documented in that reader's section,
// and every documented keyword is accepted.
//
// The readers' keyword lists are taken from the library's sources, so a new
// reader or keyword is checked without changing this test (the rules are at
// ReaderKeywords below). The reference holds
// one "## ..." section per reader, named by the first `CLASS` in its
// heading, with a table of five columns whose rows begin with the
// `keyword`.
//
// The extracted lists are checked against the readers' behaviour as well,
// for the readers that can be built here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SA_Scheduler.h"
#include "SA_SeqAartsScheduler.h"
#include "SA_SeqEasyScheduler.h"
#include "SA_SeqSolver.h"
#include "solver_problems.h"

namespace {

using KeywordMap = std::map<std::string, std::set<std::string>>;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The source with comments replaced by blanks; string and character
// literals are kept as they are.
std::string StripComments(const std::string& src)
{
    std::string out;
    out.reserve(src.size());
    size_t k = 0;
    while (k < src.size()) {
        const char c = src[k];
        if (c == '"' || c == '\'') {
            const size_t start = k++;
            while (k < src.size() && src[k] != c) k += (src[k] == '\\') ? 2 : 1;
            ++k;
            out.append(src, start, k - start);
        } else if (src.compare(k, 2, "//") == 0) {
            while (k < src.size() && src[k] != '\n') ++k;
        } else if (src.compare(k, 2, "/*") == 0) {
            const size_t end = src.find("*/", k + 2);
            k = (end == std::string::npos) ? src.size() : end + 2;
            out += ' ';
        } else {
            out += c;
            ++k;
        }
    }
    return out;
}

// The text of the block that opens at src[open] ('{'), braces inside
// literals skipped.
std::string Body(const std::string& src, size_t open)
{
    int depth = 0;
    for (size_t k = open; k < src.size(); ++k) {
        const char c = src[k];
        if (c == '"' || c == '\'') {
            ++k;
            while (k < src.size() && src[k] != c) k += (src[k] == '\\') ? 2 : 1;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return src.substr(open, k - open + 1);
        }
    }
    return src.substr(open);
}

// The keywords of every reader defined in one source text, by class. A
// reader is every member function whose body holds a token variable: a
// variable compared with "}", or the one printed by the readers' message
// for an unknown keyword ("... unrecognized keyword \"" << tok << "\""; the
// messages about a keyword's value go on with " for ..."). Its keywords are
// the literals a token variable is compared with. Every CLASS::ReadConfig
// counts as a reader, with keywords or without.
KeywordMap ReaderKeywords(const std::string& source)
{
    KeywordMap readers;
    const std::string src = StripComments(source);
    // A definition names its parameter types (a blank, & or * in the list),
    // which a call does not.
    static const std::regex definition(
        R"((\w+)::(\w+)\s*\(([^;{)]*[\s&*][^;{)]*)?\)\s*(const\s*)?\{)");
    static const std::regex closing(R"((\w+)\s*==\s*"\}")");
    static const std::regex unknown(R"re(unrecognized keyword \\""\s*<<\s*(\w+)\s*<<\s*"\\"(\\n)?")re");
    static const std::regex compare(
        R"re((\w+)\s*[!=]=\s*"([^"\\]*)"|"([^"\\]*)"\s*[!=]=\s*(\w+))re");
    for (auto it = std::sregex_iterator(src.begin(), src.end(), definition);
         it != std::sregex_iterator(); ++it) {
        const std::string cls = (*it)[1];
        const std::string fn = (*it)[2];
        const std::string body = Body(src, it->position() + it->length() - 1);
        std::set<std::string> tokenvars;
        for (const std::regex* r : {&closing, &unknown})
            for (auto c = std::sregex_iterator(body.begin(), body.end(), *r);
                 c != std::sregex_iterator(); ++c)
                tokenvars.insert((*c)[1]);
        if (fn == "ReadConfig" || fn == "ReadConfigFile") readers[cls];
        if (tokenvars.empty()) continue;
        std::set<std::string>& keywords = readers[cls];
        for (auto c = std::sregex_iterator(body.begin(), body.end(), compare);
             c != std::sregex_iterator(); ++c) {
            const bool left = (*c)[1].matched;
            const std::string var = left ? (*c)[1] : (*c)[4];
            const std::string word = left ? (*c)[2] : (*c)[3];
            if (tokenvars.count(var) && word != "{" && word != "}") keywords.insert(word);
        }
    }
    return readers;
}

KeywordMap CodeKeywords()
{
    KeywordMap all;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUENCHEL_SOURCE_DIR) + "/src")) {
        if (entry.path().extension() != ".cpp") continue;
        for (auto& [cls, words] : ReaderKeywords(ReadFile(entry.path().string())))
            all[cls].insert(words.begin(), words.end());
    }
    return all;
}

struct Reference {
    KeywordMap keywords;
    std::vector<std::string> problems;  // malformed rows
};

Reference ParseReference(const std::string& text)
{
    Reference ref;
    std::istringstream in(text);
    std::string line, section;
    static const std::regex heading(R"(^## .*?`(\w+)`)");
    static const std::regex row(R"(^\| `([^`]+)` \|)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.rfind("## ", 0) == 0) {
            section = std::regex_search(line, m, heading) ? std::string(m[1]) : "";
            if (!section.empty()) ref.keywords[section];
            continue;
        }
        if (line.rfind("# ", 0) == 0 || line.rfind("### ", 0) == 0) {
            if (line.rfind("# ", 0) == 0) section.clear();
            continue;
        }
        if (section.empty() || !std::regex_search(line, m, row)) continue;
        // keyword, value, default, accepted, effect: five cells, none empty.
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream cut(line.substr(1));
        while (std::getline(cut, cell, '|')) cells.push_back(cell);
        bool filled = cells.size() == 5;
        for (const std::string& c : cells)
            filled = filled && c.find_first_not_of(' ') != std::string::npos;
        // Rows of other tables in a section (the picture files) are not
        // keyword rows; only five-column rows are.
        if (cells.size() != 5) continue;
        if (!filled) ref.problems.push_back(section + ": " + line);
        ref.keywords[section].insert(m[1]);
    }
    return ref;
}

std::string Join(const std::set<std::string>& words)
{
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : ", ") + w;
    return s;
}

TEST(ConfigReference, ExtractionFindsTheReadersKeywords)
{
    // The conventions the extraction relies on, on a made-up reader.
    const std::string source = R"(
        int Other::Helper(std::istream& in) { std::string tok; if (tok == "}") {} if (tok == "no") {} }
        int SA_Made::ReadConfig(std::istream& config)
        {
            std::string tok, value;
            if (!ReadConfigToken(config, tok, "r") || tok != "{") return 0;  // not "{"
            while (ReadConfigToken(config, tok, "r")) {
                if (tok == "}") break;
                // if (tok == "commented") is no keyword
                if (tok == "alpha" || "beta" == tok) { if (value == "never") {} }
                else if (tok != "SA_Base") { std::cout << "{ \" }"; }
                const char* text = "tok == \"quoted\"";
            }
            return 1;
        })";
    const std::string delegating = R"(
        int SA_Other::ReadConfig(std::istream& config) { return ReadSection(config); }
        int SA_Other::ReadSection(std::istream& config)
        {
            return Section(config, [&](const std::string& word) {
                if (word == "gamma") { if (value == "Group") {} }
                else std::cout << "In SA_Other::ReadConfig unrecognized keyword \"" << word << "\"" << std::endl;
                if (value == "odd") std::cout << "unrecognized keyword \"" << value << "\" for gamma";
            });
        })";
    const KeywordMap found = ReaderKeywords(source + delegating);
    // Other::Helper compares a token with "}": a part of Other's reader.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found.at("Other"), (std::set<std::string>{"no"}));
    ASSERT_EQ(found.count("SA_Made"), 1u);
    EXPECT_EQ(found.at("SA_Made"), (std::set<std::string>{"alpha", "beta", "SA_Base"}));
    ASSERT_EQ(found.count("SA_Other"), 1u);
    EXPECT_EQ(found.at("SA_Other"), (std::set<std::string>{"gamma"}));
}

TEST(ConfigReference, EveryReaderKeywordIsDocumentedAndEveryDocumentedOneAccepted)
{
    const KeywordMap code = CodeKeywords();
    const Reference ref =
        ParseReference(ReadFile(std::string(QUENCHEL_SOURCE_DIR) + "/docs/configuration.md"));
    ASSERT_FALSE(code.empty());
    // The readers that exist today, at least.
    for (const char* cls : {"SA_Initializer", "SA_Solver", "SA_SeqSolver", "SA_Scheduler",
                            "SA_SeqEasyScheduler", "SA_SeqAartsScheduler"})
        EXPECT_EQ(code.count(cls), 1u) << cls << ": reader not found in src/";

    for (const auto& [cls, words] : code) {
        EXPECT_FALSE(words.empty())
            << cls << "'s reader: no keyword found. Compare the token (the variable compared "
                      "with \"}\") with each keyword literal, as the other readers do.";
        auto doc = ref.keywords.find(cls);
        if (doc == ref.keywords.end()) {
            ADD_FAILURE() << "docs/configuration.md has no section for " << cls
                          << " (a \"## Section `" << cls << "`\" heading); its keywords: "
                          << Join(words);
            continue;
        }
        std::set<std::string> undocumented, unknown;
        for (const std::string& w : words)
            if (!doc->second.count(w)) undocumented.insert(w);
        for (const std::string& w : doc->second)
            if (!words.count(w)) unknown.insert(w);
        EXPECT_TRUE(undocumented.empty())
            << cls << ": accepted but not in docs/configuration.md: " << Join(undocumented);
        EXPECT_TRUE(unknown.empty())
            << cls << ": documented but not accepted by the reader: " << Join(unknown);
    }
    for (const auto& [cls, words] : ref.keywords)
        EXPECT_EQ(code.count(cls), 1u)
            << "docs/configuration.md documents " << cls << " (" << Join(words)
            << "), which has no reader in src/";
    for (const std::string& p : ref.problems)
        ADD_FAILURE() << "a keyword row needs keyword, value, default, accepted and effect: " << p;
}

// The readers this test can build, each with a fresh object per section.
const std::map<std::string, std::function<int(std::istream&)>>& Readers()
{
    static ToyProblem problem;
    static const std::map<std::string, std::function<int(std::istream&)>> readers = {
        {"SA_Solver", [](std::istream& in) { SA_SeqSolver s(problem); return s.SA_Solver::ReadConfig(in); }},
        {"SA_SeqSolver", [](std::istream& in) { SA_SeqSolver s(problem); return s.ReadConfig(in); }},
        {"SA_Scheduler", [](std::istream& in) { SA_SeqEasyScheduler s; return s.SA_Scheduler::ReadConfig(in); }},
        {"SA_SeqEasyScheduler", [](std::istream& in) { SA_SeqEasyScheduler s; return s.ReadConfig(in); }},
        {"SA_SeqAartsScheduler", [](std::istream& in) { SA_SeqAartsScheduler s; return s.ReadConfig(in); }},
    };
    return readers;
}

// What a reader prints for a section holding one entry.
std::string ReaderOutput(const std::string& cls, const std::string& section)
{
    std::istringstream in(section);
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    Readers().at(cls)(in);
    std::cout.rdbuf(old);
    return out.str();
}

TEST(ConfigReference, ExtractedKeywordsAreWhatTheReadersAccept)
{
    const KeywordMap code = CodeKeywords();
    const int direction = OptType;  // "OptType MAX" must not outlive the probe
    for (const auto& [cls, reader] : Readers()) {
        ASSERT_EQ(code.count(cls), 1u) << cls;
        // The probe tells accepted from refused words.
        EXPECT_NE(ReaderOutput(cls, "{ noSuchKeyword x }").find("unrecognized keyword \"noSuchKeyword\""),
                  std::string::npos)
            << cls;
        for (const std::string& word : code.at(cls)) {
            // A value that names no existing file or directory.
            const std::string out = ReaderOutput(cls, "{ " + word + " /nonexistent/q }");
            EXPECT_EQ(out.find("unrecognized keyword \"" + word + "\""), std::string::npos)
                << cls << " refuses " << word << ":\n" << out;
        }
    }
    OptType = direction;
}

}  // namespace
