/*
 * Starts programs with fork and exec, gathers their two output streams through pipes and splits
 * the output of MPI jobs into texts per rank. WaitForOutput and Finish both loop on Pump, which
 * appends to one shared result, so text collected while waiting is still in what Finish returns.
 * Finish reaps the child and sets pid to -1, after which Signal and the destructor no longer touch
 * that process. RunJob chains the job helpers: TaggedLauncher builds the command, Run executes it
 * and ReadJob sorts the tagged pieces through SplitTagged.
 */
#include "e2e.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/quenchel-e2e-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a null; dir then
    // takes the finished name.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) std::abort();
    dir = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    // With the error code passed, a failed removal is ignored instead of throwing out of the
    // destructor.
    std::filesystem::remove_all(dir, ec);
}

void TempDir::Write(const std::string& name, const std::string& content) const
{
    std::ofstream f(file(name), std::ios::out | std::ios::trunc | std::ios::binary);
    f << content;
}

std::string TempDir::Read(const std::string& name) const
{
    std::ifstream f(file(name), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool TempDir::Exists(const std::string& name) const
{
    return std::filesystem::exists(file(name));
}

void TempDir::CopyIn(const std::string& source, const std::string& name) const
{
    std::filesystem::copy_file(source, file(name),
                               std::filesystem::copy_options::overwrite_existing);
}

Process::Process(const std::vector<std::string>& argv, const std::string& cwd)
{
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) std::abort();
    pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        // The pipes must be on descriptors 1 and 2 before the exec, since the new program inherits
        // them as its standard streams; the original four ends are then surplus.
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        // The program must see the default SIGINT disposition whatever the
        // test runner set.
        signal(SIGINT, SIG_DFL);
        // Under the sanitizers: the MPI libraries have no frame pointers, and
        // only the slow unwinder reaches the frames by which their start-up
        // allocations are recognised and suppressed in the leak report.
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS"}) {
            const char* old = getenv(name);
            // Options already set are kept and the new one is joined with a colon: "a=1" becomes
            // "a=1:fast_unwind_on_malloc=0".
            std::string value = old != nullptr && *old != '\0' ? std::string(old) + ":" : "";
            value += "fast_unwind_on_malloc=0";
            setenv(name, value.c_str(), 1);
        }
        // Changing directory before execv makes a relative argv[0] such as "./SA_QAP" resolve
        // inside cwd.
        if (chdir(cwd.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv failed. _exit skips the exit handlers and stream buffers copied
        // from the parent; the caller sees status 127.
        _exit(127);
    }
    // The parent has to give up its write ends, otherwise read would never report end of file and
    // Pump would never return false.
    close(out[1]);
    close(err[1]);
    outfd = out[0];
    errfd = err[0];
}

Process::~Process()
{
    // pid is still positive only if Finish did not run; the waitpid after the kill keeps a zombie
    // from being left behind.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (outfd >= 0) close(outfd);
    if (errfd >= 0) close(errfd);
}

// Polls both pipes together, so a child that fills one is not stuck while the parent waits on the
// other. A timeout or an interrupted poll returns true, which lets the callers check their own
// deadlines.
bool Process::Pump(int timeout_ms)
{
    pollfd fds[2];
    int n = 0;
    if (outfd >= 0) fds[n++] = {outfd, POLLIN, 0};
    if (errfd >= 0) fds[n++] = {errfd, POLLIN, 0};
    if (n == 0) return false;
    int r = poll(fds, static_cast<nfds_t>(n), timeout_ms);
    if (r < 0 && errno == EINTR) return true;
    if (r <= 0) return true;
    for (int k = 0; k < n; ++k) {
        // A hang-up can come without POLLIN; the pipe is read all the same, because the read
        // returning 0 is what closes it below.
        if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        char buf[65536];
        ssize_t got = read(fds[k].fd, buf, sizeof buf);
        // Decided before the close, which sets outfd or errfd to -1. That value drops the pipe
        // from the next poll and stops the destructor closing it again.
        bool is_out = fds[k].fd == outfd;
        if (got > 0) {
            (is_out ? result.out : result.err).append(buf, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            close(fds[k].fd);
            (is_out ? outfd : errfd) = -1;
        }
    }
    return outfd >= 0 || errfd >= 0;
}

bool Process::WaitForOutput(const std::string& text, int timeout_s)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    // Searches all standard output collected so far, so a text printed before this call counts;
    // standard error is not searched.
    while (result.out.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!Pump(100)) return result.out.find(text) != std::string::npos;
    }
    return true;
}

void Process::Signal(int signumber)
{
    if (pid > 0) kill(pid, signumber);
}

Result Process::Finish(int timeout_s)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    // The loop ends when both pipes are closed, not when the child exits, so a descendant holding
    // an inherited pipe keeps it going.
    while (Pump(100)) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            // A new deadline leaves time to drain the pipes after the kill; if they are still open
            // ten seconds later, the kill is repeated.
            end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The system may reuse a reaped pid, so it must not be signalled again.
    pid = -1;
    // A program killed at the timeout ends in the second branch: exited stays false, status stays
    // -1 and termsig is SIGKILL.
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.termsig = WTERMSIG(status);
    }
    return result;
}

namespace {

// The kernel lists children per thread, hence the walk over all tasks. Recursing before the push
// gives the order: if 10 started 11 and 11 started 12, found becomes 12, 11.
void AddDescendants(pid_t pid, std::vector<pid_t>& found)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    std::vector<pid_t> children;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "children");
        pid_t child;
        while (in >> child) children.push_back(child);
    }
    for (pid_t child : children) {
        AddDescendants(child, found);
        found.push_back(child);
    }
}

}  // namespace

std::vector<pid_t> Descendants(pid_t pid)
{
    std::vector<pid_t> found;
    AddDescendants(pid, found);
    return found;
}

bool Catches(pid_t pid, int signumber)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            // The mask is hexadecimal with signal s at bit s - 1: for SIGINT (2) a mask of 2 is
            // shifted by one and gives 1. stoull skips the blank after the colon.
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return ((mask >> (signumber - 1)) & 1ULL) != 0;
        }
    }
    return false;
}

Result Run(const std::vector<std::string>& argv, const std::string& cwd, int timeout_s)
{
    Process p(argv, cwd);
    return p.Finish(timeout_s);
}

std::string LinkProgram(const TempDir& dir)
{
    const std::string link = dir.file("SA_QAP");
    // create_symlink fails on an existing name, so repeated runs in one directory reuse the link.
    if (!std::filesystem::exists(link)) std::filesystem::create_symlink(Program(), link);
    return link;
}

Result RunHere(const TempDir& dir, const std::vector<std::string>& args, int timeout_s)
{
    LinkProgram(dir);
    std::vector<std::string> argv{"./SA_QAP"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, dir.path(), timeout_s);
}

std::vector<std::string> Launcher(int np, const std::vector<std::string>& options)
{
    std::vector<std::string> argv{QUENCHEL_MPIEXEC, QUENCHEL_MPIEXEC_NUMPROC_FLAG, std::to_string(np),
                                  "--oversubscribe"};
    // Open MPI's launcher refuses to run as root without this option.
    if (geteuid() == 0) argv.push_back("--allow-run-as-root");
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

std::string Program() { return QUENCHEL_SA_QAP; }
std::string Qaplib(const std::string& name) { return std::string(QUENCHEL_QAPLIB_DIR) + "/" + name; }
std::string SourceFile(const std::string& relpath)
{
    return std::string(QUENCHEL_SOURCE_DIR) + "/" + relpath;
}

std::vector<std::string> Lines(const std::string& text)
{
    // A final line break adds no empty line, but inner ones are kept: "a\n\nb\n" gives "a", "",
    // "b".
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

namespace {

// Calls piece(rank, stream, text) for every tagged piece of the launcher's
// output and untagged(text) for the rest, in the order of the output.
template <class Piece, class Rest>
void SplitTagged(const std::string& out, Piece piece, Rest untagged)
{
    // Group 1 is the rank, group 2 the stream.
    // "[1,0]<stdout>:ab[1,1]<stdout>:cd\n[1,0]<stdout>:e\nbye\n" yields "ab" for rank 0, "cd\n"
    // for rank 1, "e\n" for rank 0, and "bye\n" untagged.
    static const std::regex tag(R"(\[[0-9]+,([0-9]+)\]<(stdout|stderr|stddiag)>:)");
    size_t done = 0;
    const std::sregex_iterator end;
    for (std::sregex_iterator it(out.begin(), out.end(), tag); it != end;) {
        const size_t at = static_cast<size_t>(it->position());
        if (at > done) untagged(out.substr(done, at - done));
        const int rank = std::stoi((*it)[1]);
        const std::string stream = (*it)[2];
        const size_t from = at + static_cast<size_t>(it->length());
        // The iterator moves on here because the piece can reach at most to the next tag;
        // position, rank and stream of the current match must be read before this.
        ++it;
        const size_t to = it == end ? out.size() : static_cast<size_t>(it->position());
        // Whatever follows the piece's line break untagged is the launcher's.
        const size_t newline = out.find('\n', from);
        // The piece ends just after its first line break or at the next tag, whichever comes
        // first, and keeps the line break.
        done = newline != std::string::npos && newline < to ? newline + 1 : to;
        piece(rank, stream, out.substr(from, done - from));
    }
    if (done < out.size()) untagged(out.substr(done));
}

std::string Joined(const std::map<int, std::string>& ranks)
{
    std::string all;
    for (const auto& entry : ranks) all += entry.second;
    return all;
}

std::string At(const std::map<int, std::string>& ranks, int r)
{
    // find works on the const map, and a silent rank, which has no entry, gives an empty string.
    const auto it = ranks.find(r);
    return it == ranks.end() ? "" : it->second;
}

}  // namespace

std::map<int, std::string> OutputByRank(const std::string& out, const std::string& stream)
{
    std::map<int, std::string> ranks;
    SplitTagged(
        out,
        [&](int rank, const std::string& s, const std::string& text) {
            // The entry is created by a rank's first piece; later pieces are appended, which
            // rejoins split lines.
            if (s == stream) ranks[rank] += text;
        },
        [](const std::string&) {});
    return ranks;
}

std::string Untagged(const std::string& out)
{
    std::string rest;
    SplitTagged(
        out, [](int, const std::string&, const std::string&) {},
        [&](const std::string& text) { rest += text; });
    return rest;
}

std::string Job::AllOut() const { return Joined(out); }
std::string Job::AllErr() const { return Joined(err); }
std::string Job::Launcher() const { return Untagged(result.out) + Untagged(result.err); }
std::string Job::Out(int r) const { return At(out, r); }
std::string Job::Err(int r) const { return At(err, r); }

std::vector<std::string> TaggedLauncher(int np, const std::vector<std::string>& options)
{
    std::vector<std::string> all{"--tag-output"};
    all.insert(all.end(), options.begin(), options.end());
    return Launcher(np, all);
}

Job ReadJob(const Result& result)
{
    Job job;
    job.result = result;
    // Each stream is searched only for its own tag; pieces with another tag remain only in
    // job.result.
    job.out = OutputByRank(result.out, "stdout");
    job.err = OutputByRank(result.err, "stderr");
    return job;
}

Job RunJob(int np, const std::vector<std::string>& program, const std::string& cwd, int timeout_s,
           const std::vector<std::string>& options)
{
    std::vector<std::string> argv = TaggedLauncher(np, options);
    // The program goes last, since the launcher takes what follows it as the program's arguments.
    argv.insert(argv.end(), program.begin(), program.end());
    return ReadJob(Run(argv, cwd, timeout_s));
}

std::string LineStartingWith(const std::string& text, const std::string& prefix)
{
    for (const std::string& line : Lines(text))
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
    return "";
}

bool CostFileHolds(const std::string& text, long long cost, const std::string& solution)
{
    std::istringstream in(text);
    double stored = 0;
    std::string rest;
    if (!(in >> stored)) return false;
    // Reading up to a null character takes the whole remainder, line breaks included, so extra
    // text after the comment makes the comparison fail.
    std::getline(in, rest, '\0');
    // Both sides are rounded to float: a cost of 16777217 matches a stored 16777216.
    return static_cast<float>(stored) == static_cast<float>(cost) &&
           rest == " // Cost of the Solution in " + solution + "\n";
}

}  // namespace e2e
