// The run state of a resumable run: its fields, its file and its checks.
#include "RunState.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <type_traits>

#include "SA_AtomicFile.h"
#include "SA_Problem.h"
#include "SA_Scheduler.h"
#include "SA_StateFields.h"
#include "parrandom.h"
#include "rngs.h"

namespace run_state {

namespace {

// Compose and Parse use this text, ComposeJob and ParseJob the next one. The whole first line must
// match, so the state of one process is never taken for a job file, nor a job file for a single
// state.
const char* const kMagic = "Quenchel run state";
const char* const kJobMagic = "Quenchel job state";

// The text lives inside the function so that it is built at the first call, even one made while
// static objects of another file are being set up. NoteConfiguration assigns through the returned
// reference.
std::string& NotedConfiguration()
{
    static std::string fingerprint = "none";
    return fingerprint;
}

// FNV-1a over the bytes, as 16 hexadecimal digits.
struct Fnv {
    unsigned long long h = 1469598103934665603ULL;
    void Add(const std::string& bytes)
    {
        // The loop variable is unsigned so that a byte above 127 is not sign-extended, which would
        // flip the upper bits of h and make the result depend on the platform's char type.
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 1099511628211ULL;
        }
    }
    std::string Text() const
    {
        char buffer[32];
        // The padding with zeros keeps each fingerprint 16 characters wide, whatever the value of
        // h.
        std::snprintf(buffer, sizeof buffer, "%016llx", h);
        return buffer;
    }
};

std::string HexFloat(double value)
{
    char buffer[64];
    // "%a" writes the binary value exactly: 0.5 becomes 0x1p-1. A float widens to double without
    // loss, so strtof gets the same float back from this text.
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

// A whole token as a number of type T; false when it is none.
template <class T>
bool ParseNumber(const std::string& token, T& value)
{
    // strtoul would take a negative count and wrap it round.
    if (token.empty() || (std::is_same_v<T, unsigned long> && token[0] == '-')) return false;
    const char* begin = token.c_str();
    char* end = nullptr;
    // The strto functions set errno on a failure but do not clear it on success, so an old ERANGE
    // would make a good number look out of range.
    errno = 0;
    if constexpr (std::is_same_v<T, float>)
        value = std::strtof(begin, &end);
    else if constexpr (std::is_same_v<T, double>)
        value = std::strtod(begin, &end);
    else if constexpr (std::is_same_v<T, unsigned long>)
        value = std::strtoul(begin, &end, 10);
    else
        value = static_cast<T>(std::strtoll(begin, &end, 10));
    // A token counts only when it is used up to its end: "12x" stops at the x and is refused.
    // value may have been written even when the result is false, so a caller that must keep its
    // old value parses into a local first.
    return end != begin && *end == '\0' && errno != ERANGE;
}

// The fields as "name value" lines: written in the order the lists name
// them.
class FieldWriter : public SA_StateFields {
public:
    // The clock is read once per writer, so the clock fields of one text all refer to the same
    // moment.
    FieldWriter() : now(SA_Scheduler::ProcessorTime()) {}
    void Field(const char* name, int& v) override { Put(name, std::to_string(v)); }
    void Field(const char* name, long& v) override { Put(name, std::to_string(v)); }
    void Field(const char* name, unsigned long& v) override { Put(name, std::to_string(v)); }
    void Field(const char* name, float& v) override { Put(name, HexFloat(v)); }
    void Field(const char* name, double& v) override { Put(name, HexFloat(v)); }
    void Field(const char* name, std::vector<float>& v) override { PutList(name, v); }
    void Field(const char* name, std::vector<int>& v) override { PutList(name, v); }
    void Clock(const char* name, clock_t& ticks) override
    {
        // Processor time starts anew in each process, so the distance to now is kept instead of
        // the tick. A start at tick 1000 saved at 5000 is stored as -4000; a reader whose own
        // clock stands at 200 sets -3800, and 4000 ticks have still passed.
        Put(name, std::to_string(static_cast<long long>(ticks - now)));
    }
    void ClockSeconds(const char* name, double& seconds) override
    {
        // The same shift as in Clock, in seconds: now is divided by CLOCKS_PER_SEC before it is
        // subtracted, and FieldReader adds its own now in the same unit.
        Put(name, HexFloat(seconds - static_cast<double>(now) / CLOCKS_PER_SEC));
    }
    std::string Text() const { return out.str(); }

private:
    // The reader splits a line at its first blank, so a name must hold no blank and a value no
    // line end.
    void Put(const char* name, const std::string& value) { out << name << ' ' << value << '\n'; }
    // The count, then the values.
    template <class T>
    void PutList(const char* name, const std::vector<T>& v)
    {
        // The leading count lets the reader notice a list that was cut short. The values 5 and 7
        // become "2 5 7", an empty list becomes "0".
        std::string text = std::to_string(v.size());
        for (T x : v) text += " " + Text(x);
        Put(name, text);
    }
    // These overloads choose the notation by element type, so PutList writes floats in hexadecimal
    // and ints in decimal.
    static std::string Text(float x) { return HexFloat(x); }
    static std::string Text(int x) { return std::to_string(x); }
    const clock_t now;
    std::ostringstream out;
};

// The fields read back by name; the first field that is missing or
// malformed is kept for the refusal.
class FieldReader : public SA_StateFields {
public:
    explicit FieldReader(const std::string& text) : now(SA_Scheduler::ProcessorTime())
    {
        // The text is split into a map first, so fields are found by name whatever their order. A
        // line whose name nobody asks for has no effect, and of two lines with the same name the
        // later one counts.
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            const size_t blank = line.find(' ');
            if (blank == std::string::npos) continue;
            values[line.substr(0, blank)] = line.substr(blank + 1);
        }
    }
    void Field(const char* name, int& v) override { Get(name, v); }
    void Field(const char* name, long& v) override { Get(name, v); }
    void Field(const char* name, unsigned long& v) override { Get(name, v); }
    void Field(const char* name, float& v) override { Get(name, v); }
    void Field(const char* name, double& v) override { Get(name, v); }
    void Field(const char* name, std::vector<float>& v) override { GetList(name, v); }
    void Field(const char* name, std::vector<int>& v) override { GetList(name, v); }
    void Clock(const char* name, clock_t& ticks) override
    {
        long long offset = 0;
        // When the offset cannot be read, ticks keeps its present value and Get has already noted
        // the name.
        if (Get(name, offset)) ticks = now + static_cast<clock_t>(offset);
    }
    void ClockSeconds(const char* name, double& seconds) override
    {
        double offset = 0.0;
        if (Get(name, offset)) seconds = static_cast<double>(now) / CLOCKS_PER_SEC + offset;
    }
    // The first field that could not be read; empty when all could.
    const std::string& Failed() const { return failed; }

private:
    std::string Find(const char* name)
    {
        auto it = values.find(name);
        // A missing field comes back as an empty string, which ParseNumber refuses and from which
        // no count can be read, so missing and malformed fields end the same way.
        return it == values.end() ? std::string() : it->second;
    }
    template <class T>
    bool Get(const char* name, T& v)
    {
        // Parsing into a local leaves the caller's member untouched when the field is bad.
        T read{};
        if (!ParseNumber(Find(name), read)) {
            Bad(name);
            return false;
        }
        v = read;
        return true;
    }
    template <class T>
    void GetList(const char* name, std::vector<T>& v)
    {
        std::istringstream in(Find(name));
        size_t n = 0;
        // The list grows with the tokens found and is not sized from n, so a damaged, huge count
        // ends at the first missing token.
        std::vector<T> read;
        std::string token;
        bool ok = static_cast<bool>(in >> n);
        for (size_t k = 0; ok && k < n; ++k) {
            T x{};
            ok = (in >> token) && ParseNumber(token, x);
            read.push_back(x);
        }
        // The count must fit exactly: "2 5 7" gives 5 and 7, while "2 5" and "2 5 7 9" are both
        // refused and leave v as it was.
        if (ok && !(in >> token))
            v = read;
        else
            Bad(name);
    }
    void Bad(const char* name)
    {
        // Later failures do not replace the first name, which Restore puts into its message.
        if (failed.empty()) failed = name;
    }
    const clock_t now;
    std::map<std::string, std::string> values;
    std::string failed;
};

// Blocks of bytes: "name <length>", the bytes, a line end.
void PutBlock(std::ostream& out, const char* name, const std::string& bytes)
{
    // Because the length comes first, the bytes may hold line ends, or even a line "end", without
    // confusing the reader. An empty block is the head line with length 0 followed by an empty
    // line.
    out << name << ' ' << bytes.size() << '\n' << bytes << '\n';
}

bool GetBlock(std::istream& in, const char* name, std::string& bytes)
{
    std::string line;
    if (!std::getline(in, line)) return false;
    // The blank belongs to the comparison, so a longer name that merely begins with this one does
    // not match.
    const std::string head = std::string(name) + " ";
    unsigned long length = 0;
    if (line.compare(0, head.size(), head) != 0 || !ParseNumber(line.substr(head.size()), length))
        return false;
    bytes.assign(length, '\0');
    if (length > 0 && !in.read(&bytes[0], static_cast<std::streamsize>(length))) return false;
    // The byte after the block must be the line end that PutBlock added; a length that does not
    // fit the bytes usually shows here.
    return in.get() == '\n';
}

// Takes the rest of the line as it stands, so a value may contain blanks or be empty. The line is
// consumed even when the name differs, so callers must ask in the order in which Compose writes.
bool GetValue(std::istream& in, const char* name, std::string& value)
{
    std::string line;
    if (!std::getline(in, line)) return false;
    const std::string head = std::string(name) + " ";
    if (line.compare(0, head.size(), head) != 0) return false;
    value = line.substr(head.size());
    return true;
}

}  // namespace

void NoteConfiguration(const std::string& text)
{
    // Only the fingerprint is kept, not the text, and a later call replaces the earlier one.
    NotedConfiguration() = FingerprintOfConfiguration(text);
}

std::string ConfigurationFingerprint() { return NotedConfiguration(); }

std::string FingerprintOfConfiguration(const std::string& text)
{
    // The tokens as the configuration readers see them: blank-separated,
    // "#" to the end of its line a comment.
    std::vector<std::string> tokens;
    std::string token;
    bool comment = false;
    for (char c : text) {
        if (comment) {
            comment = c != '\n';
            continue;
        }
        // A "#" ends a token even without a blank before it, so "5#x" yields the token 5. The text
        // "T 5 # hot", a line end and "L 3" gives T, 5, L and 3.
        if (c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
            comment = c == '#';
            continue;
        }
        token += c;
    }
    // A text that does not end in a blank or line end still has its last token pending here.
    if (!token.empty()) tokens.push_back(token);
    Fnv fnv;
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k] == "StartSolution" || tokens[k] == "startsolutionfile") {
            // Together with the loop's own step this passes over two tokens. If the keyword is the
            // last token, the loop simply ends.
            ++k;  // and its value
            continue;
        }
        fnv.Add(tokens[k]);
        // The zero byte marks the token's end; without it the tokens "ab" "c" and "a" "bc" would
        // have the same fingerprint.
        fnv.Add(std::string(1, '\0'));
    }
    return fnv.Text();
}

std::string FingerprintOfFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return "unreadable";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Fnv fnv;
    fnv.Add(bytes.str());
    return fnv.Text();
}

std::string StatePath(const std::string& solution, int rank, int processes)
{
    if (processes <= 1) return solution + ".state";
    return solution + ".state." + std::to_string(rank);
}

// The scheduler and solver list their fields through the same calls here and in Restore, with a
// writer or a reader behind them. A field added to such a list is therefore both saved and
// demanded on reading, and a state written without it is refused.
Snapshot Capture(const Identity& id, SA_Scheduler& scheduler, SA_Problem& problem,
                 SA_Solution& current, SA_Solution& best,
                 const std::function<void(SA_StateFields&)>& solver_fields)
{
    Snapshot s;
    s.id = id;
    s.seed = rand_seed_in_use();
    // Get_Streams fills a plain array, so the vector must have its full size beforehand.
    s.streams.assign(static_cast<size_t>(Streams_Count()), 0);
    Get_Streams(s.streams.data(), &s.stream);
    std::ostringstream own;
    // The return value tells whether the problem has a generator of its own; when it is false,
    // whatever was written to own is dropped.
    s.problem_random = problem.SaveRandomState(own);
    if (s.problem_random) s.problem_random_text = own.str();
    FieldWriter fields;
    scheduler.StateFields(fields);
    s.scheduler_fields = fields.Text();
    // A second writer keeps the solver's fields in a text of their own, so they may share names
    // with the scheduler's.
    FieldWriter solver;
    if (solver_fields) solver_fields(solver);
    s.solver_fields = solver.Text();
    std::ostringstream cur, bst;
    problem.OutputSolution(cur, current);
    problem.OutputSolution(bst, best);
    s.current = cur.str();
    s.best = bst.str();
    return s;
}

// The steps change the live objects as they go and a refusal does not undo the earlier ones, so
// after a non-empty result the caller must not go on with these objects.
std::string Restore(const Snapshot& s, SA_Scheduler& scheduler, SA_Problem& problem,
                    SA_Solution& current, SA_Solution& best,
                    const std::function<void(SA_StateFields&)>& solver_fields)
{
    // The solutions are read before the random streams are put back, so numbers drawn from the
    // library's generator while reading them do not shift the resumed sequence.
    std::istringstream cur(s.current), bst(s.best);
    if (!problem.InputSolution(cur, current) || !problem.InputSolution(bst, best))
        return "its solutions cannot be read by this problem";
    if (s.problem_random) {
        std::istringstream own(s.problem_random_text);
        if (!problem.RestoreRandomState(own))
            return "the problem cannot restore the state of its own random generator";
    }
    // Put_Streams gets a bare pointer without a length, so the count is compared first.
    if (static_cast<int>(s.streams.size()) != Streams_Count() ||
        !Put_Streams(s.streams.data(), s.stream))
        return "its random generator state is damaged";
    resume_rand_seed(s.seed);
    FieldReader fields(s.scheduler_fields);
    scheduler.StateFields(fields);
    if (!fields.Failed().empty())
        return "the scheduler's field " + fields.Failed() + " is missing or damaged";
    // This comes after both solutions and the scheduler's fields are in place, since the call is
    // handed the solutions and works on the restored scheduler.
    scheduler.Resumed(problem, current, best);
    FieldReader solver(s.solver_fields);
    if (solver_fields) solver_fields(solver);
    if (!solver.Failed().empty())
        return "the solver's field " + solver.Failed() + " is missing or damaged";
    return "";
}

// The order of the lines is the format: Parse reads them in this same order, so a change here
// needs the same change there and a new kVersion.
std::string Compose(const Snapshot& s)
{
    std::ostringstream out;
    out << kMagic << '\n'
        << "version " << s.version << '\n'
        << "instance " << s.id.instance << '\n'
        << "configuration " << s.id.configuration << '\n'
        << "solver " << s.id.solver << '\n'
        << "algorithm " << s.id.algorithm << '\n'
        << "scheduler " << s.id.scheduler << '\n'
        << "processes " << s.id.processes << '\n'
        << "rank " << s.id.rank << '\n'
        << "seed " << s.seed << '\n'
        << "stream " << s.stream << '\n'
        << "streams " << s.streams.size();
    for (long x : s.streams) out << ' ' << x;
    out << '\n';
    // The block's name carries the flag problem_random, and the block is present in both cases.
    PutBlock(out, s.problem_random ? "problemrandom" : "noproblemrandom", s.problem_random_text);
    PutBlock(out, "schedulerfields", s.scheduler_fields);
    PutBlock(out, "solverfields", s.solver_fields);
    PutBlock(out, "current", s.current);
    PutBlock(out, "best", s.best);
    // The closing line lets Parse notice a file that was cut off after its last block.
    out << "end\n";
    return out.str();
}

// A state of another version also gives true, with only s.version filled in, so the caller must
// compare the version before using any other member, as Check does.
bool Parse(const std::string& text, Snapshot& s, std::string& reason)
{
    std::istringstream in(text);
    std::string line, value;
    if (!std::getline(in, line) || line != kMagic) {
        reason = "it does not begin with \"" + std::string(kMagic) + "\"";
        return false;
    }
    if (!GetValue(in, "version", value) || !ParseNumber(value, s.version)) {
        reason = "it names no format version";
        return false;
    }
    // A state of another format is not read further: its layout may differ.
    if (s.version != kVersion) return true;
    std::string processes, rank, seed, stream, streams;
    // The chain stops at the first line that is missing, misnamed or not a number, and later
    // members then keep what they held.
    bool ok = GetValue(in, "instance", s.id.instance) &&
              GetValue(in, "configuration", s.id.configuration) &&
              GetValue(in, "solver", s.id.solver) && GetValue(in, "algorithm", s.id.algorithm) &&
              GetValue(in, "scheduler", s.id.scheduler) && GetValue(in, "processes", processes) &&
              ParseNumber(processes, s.id.processes) && GetValue(in, "rank", rank) &&
              ParseNumber(rank, s.id.rank) && GetValue(in, "seed", seed) &&
              ParseNumber(seed, s.seed) && GetValue(in, "stream", stream) &&
              ParseNumber(stream, s.stream) && GetValue(in, "streams", streams);
    if (ok) {
        std::istringstream list(streams);
        size_t n = 0;
        ok = static_cast<bool>(list >> n);
        s.streams.assign(ok ? n : 0, 0);
        for (size_t k = 0; ok && k < n; ++k) ok = static_cast<bool>(list >> s.streams[k]);
    }
    // The problem's own generator comes first, under one of two names.
    if (ok) {
        // A failed GetBlock has already consumed the head line, so the position is kept for the
        // second try. With "noproblemrandom 0" the first name does not match, the stream goes
        // back, and the second call reads the block.
        const std::streampos at = in.tellg();
        s.problem_random = GetBlock(in, "problemrandom", s.problem_random_text);
        if (!s.problem_random) {
            // The failed try may have left the stream in a failed state, in which seekg would do
            // nothing.
            in.clear();
            in.seekg(at);
            ok = GetBlock(in, "noproblemrandom", s.problem_random_text);
        }
    }
    ok = ok && GetBlock(in, "schedulerfields", s.scheduler_fields) &&
         GetBlock(in, "solverfields", s.solver_fields) && GetBlock(in, "current", s.current) &&
         GetBlock(in, "best", s.best) && std::getline(in, line) && line == "end";
    if (!ok) reason = "it is incomplete or damaged";
    return ok;
}

bool Write(const std::string& path, const std::string& text)
{
    // With REFUSE, a directory where no temporary file can be made leaves the file unopened,
    // rather than truncating the old state in place.
    SA_AtomicFile file(path, SA_AtomicFile::InPlace::REFUSE);
    if (!file.is_open()) return false;
    file.stream() << text;
    // Commit closes the stream and checks it before renaming, so an error while writing also gives
    // false; the destructor then removes the temporary file.
    return file.Commit();
}

bool ReadState(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    // An empty file also counts as read: text becomes empty, and Parse then refuses it for its
    // missing first line.
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

std::string Missing(const std::string& path)
{
    return "Cannot resume: there is no run state " + path +
           " (a run with \"checkpoint S\" and this solutionfilename writes it)!\n";
}

std::string Load(const std::string& path, const Identity& expected, Snapshot& s)
{
    std::string text;
    if (!ReadState(path, text)) return Missing(path);
    return Check(path, text, expected, s);
}

// The tests run from the format to the job's shape and the first mismatch alone is reported. s is
// filled on the way, so after a refusal its content must not be used.
std::string Check(const std::string& path, const std::string& text, const Identity& expected,
                  Snapshot& s)
{
    const std::string cannot = "Cannot resume from " + path + ": ";
    std::string reason;
    if (!Parse(text, s, reason)) return cannot + "not a run state: " + reason + "!\n";
    // This must come before the comparisons below, because Parse does not fill in the identity for
    // another version.
    if (s.version != kVersion)
        return cannot + "its format version is " + std::to_string(s.version) +
               ", this program reads version " + std::to_string(kVersion) + "!\n";
    if (s.id.instance != expected.instance)
        return cannot + "it is the state of another instance (the data file is another one or "
                        "has changed)!\n";
    if (s.id.configuration != expected.configuration)
        return cannot + "it is the state of another configuration (only StartSolution may "
                        "change for a resumed run)!\n";
    if (s.id.solver != expected.solver || s.id.algorithm != expected.algorithm ||
        s.id.scheduler != expected.scheduler)
        return cannot + "it is the state of a run of " + s.id.solver + " with " + s.id.algorithm +
               " and " + s.id.scheduler + ", not of " + expected.solver + " with " +
               expected.algorithm + " and " + expected.scheduler + "!\n";
    // The rank counts as well as the size: the state of process 1 of 4 is refused for process 2 of
    // 4.
    if (s.id.processes != expected.processes || s.id.rank != expected.rank)
        return cannot + "it is the state of process " + std::to_string(s.id.rank) + " of a job of " +
               std::to_string(s.id.processes) + ", not of process " +
               std::to_string(expected.rank) + " of " + std::to_string(expected.processes) + "!\n";
    return "";
}

std::string ComposeJob(const std::vector<std::string>& states)
{
    std::ostringstream out;
    out << kJobMagic << '\n' << "processes " << states.size() << '\n';
    // Each state is a complete text with its own "end" line; the length in front keeps that line
    // from being taken for the end of the job file.
    for (const std::string& state : states) PutBlock(out, "process", state);
    out << "end\n";
    return out.str();
}

// Only the outer frame is examined here, so each state still has to go through Check. states may
// be partly filled when the result is false.
bool ParseJob(const std::string& text, std::vector<std::string>& states)
{
    std::istringstream in(text);
    std::string line, value;
    unsigned long processes = 0;
    if (!std::getline(in, line) || line != kJobMagic || !GetValue(in, "processes", value) ||
        !ParseNumber(value, processes))
        return false;
    states.assign(processes, std::string());
    for (std::string& state : states)
        if (!GetBlock(in, "process", state)) return false;
    return std::getline(in, line) && line == "end";
}

}  // namespace run_state
