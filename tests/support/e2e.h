// Helpers of the end-to-end tests: a fresh temporary directory per test and
// running the real program in it with its standard output, standard error
// and exit status captured.
#ifndef QUENCHEL_TESTS_E2E_H
#define QUENCHEL_TESTS_E2E_H

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

// A new empty directory, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    void Write(const std::string& name, const std::string& content) const;
    // The whole file; empty when it does not exist.
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // Copies a file into the directory under name.
    void CopyIn(const std::string& source, const std::string& name) const;

private:
    std::string dir;
};

struct Result {
    std::string out;
    std::string err;
    bool exited = false;   // ended by exit (not by a signal)
    int status = -1;       // exit status when exited
    int termsig = 0;       // signal number otherwise
};

// A started program; its output is collected while it runs.
class Process {
public:
    // argv[0] is the file executed; the program runs in cwd.
    Process(const std::vector<std::string>& argv, const std::string& cwd);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Collects output until the standard output holds text; false when the
    // program ended or timeout_s seconds passed first.
    bool WaitForOutput(const std::string& text, int timeout_s);
    void Signal(int signumber);
    pid_t Pid() const { return pid; }
    // Collects the rest of the output and waits for the end (killing the
    // program after timeout_s seconds).
    Result Finish(int timeout_s);

private:
    // Reads what is available within timeout_ms; false once both pipes
    // are closed.
    bool Pump(int timeout_ms);

    pid_t pid = -1;
    int outfd = -1;
    int errfd = -1;
    Result result;
};

// Every process started by pid (its children, theirs, ...), found through
// /proc, deepest first.
std::vector<pid_t> Descendants(pid_t pid);
// True once the process catches the signal (its handler is registered).
bool Catches(pid_t pid, int signumber);

// Runs the program to its end.
Result Run(const std::vector<std::string>& argv, const std::string& cwd, int timeout_s = 120);

// Runs the program in dir as "./SA_QAP" (a link to the built program made
// there), so that no directory prefix is put before the configuration name.
Result RunHere(const TempDir& dir, const std::vector<std::string>& args, int timeout_s = 120);
// Makes dir/SA_QAP a link to the built program; its absolute path.
std::string LinkProgram(const TempDir& dir);

// The start of a command that runs a job of np processes under the MPI
// launcher (oversubscribed, as root where the tests run as root), the
// launcher's own options after it; the program and its arguments follow.
std::vector<std::string> Launcher(int np, const std::vector<std::string>& options = {});

// The example program; a shared QAP instance by name (for example
// "nug12.dat"); a file of the source tree.
std::string Program();
std::string Qaplib(const std::string& name);
std::string SourceFile(const std::string& relpath);

// A cost file's text holds the cost as the library's float keeps it (costs
// above 2^24 are rounded to the float's spacing) and the fixed comment
// naming the solution file.
bool CostFileHolds(const std::string& text, long long cost, const std::string& solution);

// The lines of a text, without their line breaks.
std::vector<std::string> Lines(const std::string& text);
// The first line that begins with prefix; empty when there is none.
std::string LineStartingWith(const std::string& text, const std::string& prefix);

// The standard output (or error output) of each rank from the launcher's
// tagged output ("[1,r]<stdout>:text", "[1,r]<stderr>:text"). The launcher tags what it reads from a process,
// and what it reads need not end at a line break: the rest of such a line
// follows later under the same rank's tag, possibly after other ranks'
// pieces, and is joined to it here. Untagged lines are left out.
std::map<int, std::string> OutputByRank(const std::string& out,
                                        const std::string& stream = "stdout");
// The launcher's own lines in its tagged output: whatever is not a piece of
// a rank's stream.
std::string Untagged(const std::string& out);

// A job of several processes read per process: a multi-process test looks
// for a text in one rank's joined lines (or in all of them), never in the
// launcher's raw stream, where a line can be split by other ranks' pieces.
struct Job {
    Result result;                   // out and err: the launcher's tagged streams
    std::map<int, std::string> out;  // each rank's standard output
    std::map<int, std::string> err;  // each rank's error output
    // Every rank's output one after the other, rank 0's first: for texts
    // that any process may print, counted over the whole job.
    std::string AllOut() const;
    std::string AllErr() const;
    // The launcher's own lines of both streams (its notes on aborted jobs).
    std::string Launcher() const;
    // Rank r's output; empty when it printed nothing.
    std::string Out(int r) const;
    std::string Err(int r) const;
};

// The launcher's start (as Launcher) with each line tagged by its rank.
std::vector<std::string> TaggedLauncher(int np, const std::vector<std::string>& options = {});
// Reads the tagged output of a job started with TaggedLauncher.
Job ReadJob(const Result& result);
// Runs program (the program and its arguments) in np processes under the
// launcher, in cwd, and reads the output per process.
Job RunJob(int np, const std::vector<std::string>& program, const std::string& cwd,
           int timeout_s = 120, const std::vector<std::string>& options = {});

}  // namespace e2e

#endif
