// The variable tables of the trace reference (docs/trace.md) against the
// registrations in the library's sources: every AddVariable call of a
// class's trace object is listed in that class's table with its number,
// type and member, and every row is registered.
//
// Taken from src/*.cpp: a trace object member is built as
// member("IDENTIFIER", "SA_Output.rsc"); its registrations are the calls
// member.AddVariable(NUMBER, SA_TYPE, &MEMBER), or MEMBER.data() for an
// array, which is listed as MEMBER. The registrations the two classes of a
// pair share are made by STRUCT::RegisterTrace(S& s, SA_Output& out) in a
// header of src/schedule/, as out.AddVariable(NUMBER, SA_TYPE, &s.MEMBER);
// a class's file calls it as STRUCT::RegisterTrace(*this, member), which
// registers them on that trace object. The reference holds one
// "### `IDENTIFIER`" table per identifier with rows "| NUMBER | TYPE |
// `MEMBER` | meaning |".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

namespace {

using Row = std::tuple<int, std::string, std::string>;  // number, type, member
using Tables = std::map<std::string, std::set<Row>>;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Describe(const Row& r)
{
    return std::to_string(std::get<0>(r)) + " " + std::get<1>(r) + " " + std::get<2>(r);
}

// The registrations of each STRUCT::RegisterTrace, by STRUCT.
Tables SharedRegistrations()
{
    Tables shared;
    static const std::regex owner(R"(struct (\w+) \{)");
    static const std::regex helper(R"(static void RegisterTrace\(S& s, SA_Output& out\)\s*\{([^}]*)\})");
    static const std::regex add(R"(out\.AddVariable\((\d+), SA_(\w+), &s\.(\w+)\);)");
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUENCHEL_SOURCE_DIR) + "/src/schedule")) {
        const std::string src = ReadFile(entry.path().string());
        for (auto it = std::sregex_iterator(src.begin(), src.end(), helper);
             it != std::sregex_iterator(); ++it) {
            // The struct is the last one opened before the function.
            const std::string before = src.substr(0, static_cast<std::size_t>(it->position()));
            std::string name;
            for (auto o = std::sregex_iterator(before.begin(), before.end(), owner);
                 o != std::sregex_iterator(); ++o)
                name = (*o)[1];
            const std::string body = (*it)[1];
            for (auto a = std::sregex_iterator(body.begin(), body.end(), add);
                 a != std::sregex_iterator(); ++a)
                shared[name].insert(Row{std::stoi((*a)[1]), std::string((*a)[2]), std::string((*a)[3])});
        }
    }
    return shared;
}

Tables CodeTables()
{
    Tables tables;
    const Tables shared = SharedRegistrations();
    static const std::regex call(R"((\w+)::RegisterTrace\s*\(\s*\*this\s*,\s*(\w+)\s*\))");
    static const std::regex object(R"re((\w+)\s*\(\s*"(\w+)"\s*,\s*"SA_Output\.rsc"\s*\))re");
    static const std::regex add(
        R"((\w+)\s*\.\s*AddVariable\s*\(\s*(\d+)\s*,\s*SA_(\w+)\s*,\s*&?\s*([\w.\[\]]+)(?:\.data\(\))?\s*\))");
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(QUENCHEL_SOURCE_DIR) + "/src")) {
        if (entry.path().extension() != ".cpp" || entry.path().filename() == "SA_Output.cpp") continue;
        const std::string src = ReadFile(entry.path().string());
        std::map<std::string, std::string> identifiers;  // member -> identifier
        for (auto it = std::sregex_iterator(src.begin(), src.end(), object);
             it != std::sregex_iterator(); ++it)
            identifiers[(*it)[1]] = (*it)[2];
        for (auto it = std::sregex_iterator(src.begin(), src.end(), add);
             it != std::sregex_iterator(); ++it) {
            const auto id = identifiers.find((*it)[1]);
            EXPECT_NE(id, identifiers.end())
                << entry.path().filename() << ": trace object " << (*it)[1]
                << " is not built in the same file";
            if (id == identifiers.end()) continue;
            tables[id->second].insert(Row{std::stoi((*it)[2]), std::string((*it)[3]), std::string((*it)[4])});
        }
        for (auto it = std::sregex_iterator(src.begin(), src.end(), call);
             it != std::sregex_iterator(); ++it) {
            const auto id = identifiers.find((*it)[2]);
            const auto rows = shared.find((*it)[1]);
            EXPECT_NE(id, identifiers.end())
                << entry.path().filename() << ": trace object " << (*it)[2]
                << " is not built in the same file";
            EXPECT_NE(rows, shared.end())
                << entry.path().filename() << ": " << (*it)[1] << "::RegisterTrace registers nothing";
            if (id == identifiers.end() || rows == shared.end()) continue;
            tables[id->second].insert(rows->second.begin(), rows->second.end());
        }
    }
    return tables;
}

Tables DocTables(const std::string& text)
{
    Tables tables;
    std::istringstream in(text);
    std::string line, id;
    static const std::regex heading(R"(^### `(\w+)`)");
    static const std::regex row(R"(^\| (\d+) \| (\w+) \| `([^`]+)` \|)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (line.rfind("#", 0) == 0) {
            id = std::regex_search(line, m, heading) ? std::string(m[1]) : "";
            if (!id.empty()) tables[id];
        } else if (!id.empty() && std::regex_search(line, m, row)) {
            tables[id].insert(Row{std::stoi(m[1]), std::string(m[2]), std::string(m[3])});
        }
    }
    return tables;
}

TEST(TraceReference, VariableTablesMatchTheRegistrations)
{
    const Tables code = CodeTables();
    const Tables doc = DocTables(ReadFile(std::string(QUENCHEL_SOURCE_DIR) + "/docs/trace.md"));
    for (const char* id : {"SA_Solver", "SA_Scheduler", "SA_SeqEasyScheduler", "SA_SeqAartsScheduler"})
        EXPECT_EQ(code.count(id), 1u) << id << ": no registrations found in src/";
    for (const auto& [id, rows] : code) {
        const auto d = doc.find(id);
        if (d == doc.end()) {
            ADD_FAILURE() << "docs/trace.md has no table \"### `" << id << "`\"";
            continue;
        }
        for (const Row& r : rows)
            EXPECT_EQ(d->second.count(r), 1u) << id << ": registered, not documented: " << Describe(r);
        for (const Row& r : d->second)
            EXPECT_EQ(rows.count(r), 1u) << id << ": documented, not registered: " << Describe(r);
    }
    for (const auto& [id, rows] : doc)
        EXPECT_EQ(code.count(id), 1u) << "docs/trace.md documents " << id << ", which registers nothing";
}

}  // namespace
