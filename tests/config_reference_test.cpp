// The configuration reference (docs/configuration.md) against the readers:
// every keyword a reader accepts is documented in that reader's section,
// and every documented keyword is accepted.
//
// Each reader lists its keywords (CLASS::ConfigKeywords, taken from its
// keyword table). The reference holds one "## ..." section per reader,
// named by the first `CLASS` in its heading, with a table of five columns
// whose rows begin with the `keyword`.
//
// The lists are checked against the readers' behaviour as well, for the
// readers that can be built here.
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

#include "SA_AartsScheduler.h"
#include "SA_BudgetScheduler.h"
#include "SA_ClusteringSolver.h"
#include "SA_EasyScheduler.h"
#include "SA_Initializer.h"
#include "SA_MIRScheduler.h"
#include "SA_MIRSolver.h"
#include "SA_Scheduler.h"
#include "SA_SeqAartsScheduler.h"
#include "SA_SeqBudgetScheduler.h"
#include "SA_SeqEasyScheduler.h"
#include "SA_SeqSolver.h"
#include "SA_Solver.h"
#include "SA_TimeScheduler.h"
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

// Every reader's keyword list, by class.
const std::map<std::string, std::vector<std::string>>& ReaderLists()
{
    static const std::map<std::string, std::vector<std::string>> lists = {
        {"SA_Initializer", SA_Initializer::ConfigKeywords()},
        {"SA_Solver", SA_Solver::ConfigKeywords()},
        {"SA_SeqSolver", SA_SeqSolver::ConfigKeywords()},
        {"SA_ClusteringSolver", SA_ClusteringSolver::ConfigKeywords()},
        {"SA_MIRSolver", SA_MIRSolver::ConfigKeywords()},
        {"SA_Scheduler", SA_Scheduler::ConfigKeywords()},
        {"SA_SeqEasyScheduler", SA_SeqEasyScheduler::ConfigKeywords()},
        {"SA_SeqAartsScheduler", SA_SeqAartsScheduler::ConfigKeywords()},
        {"SA_SeqBudgetScheduler", SA_SeqBudgetScheduler::ConfigKeywords()},
        {"SA_BudgetScheduler", SA_BudgetScheduler::ConfigKeywords()},
        {"SA_EasyScheduler", SA_EasyScheduler::ConfigKeywords()},
        {"SA_AartsScheduler", SA_AartsScheduler::ConfigKeywords()},
        {"SA_TimeScheduler", SA_TimeScheduler::ConfigKeywords()},
        {"SA_MIRScheduler", SA_MIRScheduler::ConfigKeywords()},
    };
    return lists;
}

KeywordMap CodeKeywords()
{
    KeywordMap all;
    for (const auto& [cls, words] : ReaderLists()) all[cls].insert(words.begin(), words.end());
    return all;
}

// The classes that define a reader in src/ (CLASS::ReadConfig or the
// top-level CLASS::ReadConfigFile), so that a new reader cannot be left out
// of the lists above.
std::set<std::string> ReaderClassesInSources()
{
    std::set<std::string> classes;
    static const std::regex definition(R"(^\w[\w*&<> ]*\s(\w+)::ReadConfig(File)?\s*\()");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::string(QUENCHEL_SOURCE_DIR) + "/src")) {
        if (entry.path().extension() != ".cpp") continue;
        std::istringstream in(ReadFile(entry.path().string()));
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, definition)) classes.insert(m[1]);
    }
    return classes;
}

struct Reference {
    KeywordMap keywords;
    std::vector<std::string> problems;  // malformed rows
    // Per section, the "accepted" cell of its `algorithm` row.
    std::map<std::string, std::string> algorithms;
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
        if (m[1] == "algorithm") ref.algorithms[section] = cells[3];
    }
    return ref;
}

std::string Join(const std::set<std::string>& words)
{
    std::string s;
    for (const std::string& w : words) s += (s.empty() ? "" : ", ") + w;
    return s;
}

TEST(ConfigReference, EveryReaderListsItsKeywords)
{
    for (const std::string& cls : ReaderClassesInSources())
        EXPECT_EQ(ReaderLists().count(cls), 1u)
            << cls << " reads a section but is not among the keyword lists of this test";
    for (const auto& [cls, words] : ReaderLists()) {
        EXPECT_FALSE(words.empty()) << cls << ": no keyword listed";
        EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size())
            << cls << ": a keyword listed twice";
    }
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
        EXPECT_EQ(code.count(cls), 1u) << cls << ": reader not found";

    for (const auto& [cls, words] : code) {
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
            << "), which has no reader";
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
        {"SA_SeqBudgetScheduler", [](std::istream& in) { SA_SeqBudgetScheduler s; return s.ReadConfig(in); }},
        {"SA_EasyScheduler", [](std::istream& in) { SA_EasyScheduler s; return s.ReadConfig(in); }},
        {"SA_AartsScheduler", [](std::istream& in) { SA_AartsScheduler s; return s.ReadConfig(in); }},
        {"SA_TimeScheduler", [](std::istream& in) { SA_TimeScheduler s; return s.ReadConfig(in); }},
        {"SA_MIRScheduler", [](std::istream& in) { SA_MIRScheduler s; return s.ReadConfig(in); }},
        {"SA_BudgetScheduler", [](std::istream& in) { SA_BudgetScheduler s; return s.ReadConfig(in); }},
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

// The names an "accepted" cell lists: the `NAME`s before "any other name",
// outside the parentheses that explain them.
std::set<std::string> ListedNames(const std::string& cell)
{
    std::string outside;
    int depth = 0;
    for (const char c : cell.substr(0, cell.find("any other name"))) {
        if (c == '(') ++depth;
        if (depth == 0) outside += c;
        if (c == ')' && depth > 0) --depth;
    }
    std::set<std::string> names;
    static const std::regex name("`([^`]+)`");
    for (std::sregex_iterator it(outside.begin(), outside.end(), name), end; it != end; ++it)
        names.insert((*it)[1]);
    return names;
}

TEST(ConfigReference, EverySolversAlgorithmTableIsTheDocumentedList)
{
    const Reference ref =
        ParseReference(ReadFile(std::string(QUENCHEL_SOURCE_DIR) + "/docs/configuration.md"));
    const std::map<std::string, std::vector<std::string>> tables = {
        {"SA_SeqSolver", SA_SeqSolver::AlgorithmNames()},
        {"SA_ClusteringSolver", SA_ClusteringSolver::AlgorithmNames()},
        {"SA_MIRSolver", SA_MIRSolver::AlgorithmNames()},
    };
    for (const auto& [cls, names] : tables) {
        ASSERT_EQ(ref.algorithms.count(cls), 1u) << cls << ": no algorithm row documented";
        EXPECT_EQ(Join(ListedNames(ref.algorithms.at(cls))),
                  Join(std::set<std::string>(names.begin(), names.end())))
            << cls;
    }
    // The reading of a cell, on a cell of the reference's form.
    EXPECT_EQ(Join(ListedNames(" `A` (see `B`; (`C`)), `D` and `E` (x); any other name `F` ")),
              "A, D, E");
}

TEST(ConfigReference, ListedKeywordsAreWhatTheReadersAccept)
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
