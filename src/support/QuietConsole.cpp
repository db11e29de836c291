/*
 * Swaps the stream buffers behind std::cout and std::cerr. Hold points both at string buffers,
 * Release puts the real ones back and writes the held text to them, and a quiet Release then
 * installs a LineFilter on each stream until End removes it. IsRemark judges held and later lines
 * alike, so both are filtered by the same rules. All state sits in one Console object, whose
 * holding flag and filter pointers tell which phase the run is in.
 */
#include "QuietConsole.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <streambuf>

namespace quiet_console {

namespace {

// Lines beginning with one of these are remarks.
const char* const kRemarkStarts[] = {
    // the banner
    "Quenchel source code information:", "Version: ", "Revision: ", "task: ", "last update: ",
    // the start-up
    "argc ", "argv[", "The -cfg option can lead to trouble", "Check if configfilename is the same",
    "ConfigFileName : ", "MPI nicht initialisiert!", "MPI erfolgreich initialisiert!",
    "Reading data file ", "Reading datafile ", "Matrix size: ", "finished!", "randomseed ",
    "SA_Output::SA_Output -> cannot open file", "SA_SeqSolver runs independently",
    "The parallel form of independent runs", "Doing AartsWarmingUp()", "Initial solution",
    "RunAnnealing ", "Barrier 1 ", "MES comm0 ", "We'll make ",
    // displays: their headings and their indented lines
    "SA Konfiguration:", "\t",
    // the hill climb's progress
    "HillClimber ", "Hill Climber started!", "Counting failures:",
};

// A line shorter than start compares unequal, because compare cuts the range at the end of the
// line.
bool StartsWith(const std::string& line, const char* start)
{
    return line.compare(0, std::char_traits<char>::length(start), start) == 0;
}

// Forwards whole lines to the stream buffer it replaces, leaving out the
// remarks.
class LineFilter : public std::streambuf {
public:
    explicit LineFilter(std::streambuf* target) : out(target) {}
    std::streambuf* target() const { return out; }
    // The rest of a line that never got its line break.
    void Finish()
    {
        // Judged as if it were complete, since no line break will come to decide it.
        if (!line.empty() && !IsRemark(line)) out->sputn(line.data(), static_cast<std::streamsize>(line.size()));
        line.clear();
        out->pubsync();
    }

protected:
    // No put area is ever set, so each character arrives here. It is collected in line until the
    // line break, because a remark can only be recognised from the whole line.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (c != '\n') {
            line += static_cast<char>(c);
            return c;
        }
        if (!IsRemark(line)) {
            line += '\n';
            out->sputn(line.data(), static_cast<std::streamsize>(line.size()));
        }
        line.clear();
        return c;
    }
    // Flushes the target only: an unfinished line stays in line until its break or Finish.
    int sync() override { return out->pubsync(); }

private:
    std::streambuf* out;
    std::string line;
};

struct Console {
    std::streambuf* out = nullptr;  // the real buffers while held or filtered
    std::streambuf* err = nullptr;
    std::stringbuf held_out;
    std::stringbuf held_err;
    // Owned here and non-null only between a quiet Release and End.
    LineFilter* filter_out = nullptr;
    LineFilter* filter_err = nullptr;
    bool holding = false;
};

// Never destroyed: the streams may be written until the very end.
Console& TheConsole()
{
    static Console* const console = new Console();
    return *console;
}

void WriteFiltered(std::streambuf* target, const std::string& text, bool quiet)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // getline reaches the end of the text only on a last line without a break, so "a\nb" is
        // written as "a\n" and "b", with no break added.
        const bool ended = !lines.eof();
        if (quiet && IsRemark(line)) continue;
        if (ended) line += '\n';
        target->sputn(line.data(), static_cast<std::streamsize>(line.size()));
    }
    target->pubsync();
}

void FinishFilters()
{
    Console& c = TheConsole();
    if (c.filter_out != nullptr) c.filter_out->Finish();
    if (c.filter_err != nullptr) c.filter_err->Finish();
}

}  // namespace

bool IsRemark(const std::string& line)
{
    if (line.find_first_not_of(" \r") == std::string::npos) return true;  // blank
    // The hill climb's dots, with or without its news.
    if (line.find_first_not_of('.') == std::string::npos) return true;
    // Cannot be npos, as a line of dots alone has returned above. For "..Solution improved!" dots
    // is 2, and the rest must match exactly.
    const std::string::size_type dots = line.find_first_not_of('.');
    if (line.compare(dots, std::string::npos, "Solution improved!") == 0) return true;
    for (const char* start : kRemarkStarts)
        if (StartsWith(line, start)) return true;
    // "Process R is alive on HOST" and the schedules' displays.
    if (StartsWith(line, "Process ") && line.find(" is alive on ") != std::string::npos) return true;
    return line.find(" Konfiguration:") != std::string::npos;
}

void Hold()
{
    Console& c = TheConsole();
    if (c.holding) return;
    // What was written earlier must reach the real buffers before they are swapped out.
    std::cout.flush();
    std::cerr.flush();
    c.out = std::cout.rdbuf(&c.held_out);
    c.err = std::cerr.rdbuf(&c.held_err);
    c.holding = true;
    // The static makes the registration happen once, however often Hold is called; std::exit then
    // still writes the held text.
    static const bool registered = std::atexit(ReleaseHeld) == 0;
    (void)registered;
}

void Release(bool quiet)
{
    Console& c = TheConsole();
    if (!c.holding) return;
    c.holding = false;
    std::cout.rdbuf(c.out);
    std::cerr.rdbuf(c.err);
    // Goes straight to the real buffers. The order between the two streams is not kept: all held
    // error text comes before the held output.
    WriteFiltered(c.err, c.held_err.str(), quiet);
    WriteFiltered(c.out, c.held_out.str(), quiet);
    c.held_out.str("");
    c.held_err.str("");
    if (!quiet) return;
    c.filter_out = new LineFilter(c.out);
    c.filter_err = new LineFilter(c.err);
    std::cout.rdbuf(c.filter_out);
    std::cerr.rdbuf(c.filter_err);
}

void End()
{
    Console& c = TheConsole();
    if (c.holding) Release(false);
    FinishFilters();
    // Null when Release was not quiet, and then the real buffers are already in place.
    if (c.filter_out == nullptr) return;
    // The streams must leave the filters before these are deleted, or the next write would go
    // through a dangling pointer.
    std::cout.rdbuf(c.out);
    std::cerr.rdbuf(c.err);
    delete c.filter_out;
    delete c.filter_err;
    c.filter_out = nullptr;
    c.filter_err = nullptr;
}

void ReleaseHeld()
{
    Console& c = TheConsole();
    if (c.holding) {
        Release(false);
        return;
    }
    // The filters stay installed, so later lines are still filtered; just their unfinished lines
    // are pushed out.
    FinishFilters();
}

}  // namespace quiet_console
