#include "ResultStore.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "SA_AtomicFile.h"
#include "SA_Problem.h"
#include "constants.h"

// Set by the default SA_Problem::InputSolution(const char*, ...).
extern bool sa_default_solution_input_called;

namespace result_store {

namespace {

bool save_failed = false;
std::vector<std::string> written;

// The cost files this process has committed: a stored pair that is still
// one of them is this run's own.
struct Committed {
    std::string name;
    dev_t dev;
    ino_t ino;
};
std::vector<Committed> committed;

bool SameFile(const std::string& name, dev_t dev, ino_t ino)
{
    struct stat info;
    return stat(name.c_str(), &info) == 0 && info.st_dev == dev && info.st_ino == ino;
}

bool CommittedHere(const std::string& name)
{
    for (const Committed& c : committed)
        if (c.name == name) return SameFile(name, c.dev, c.ino);
    return false;
}

void NoteCommitted(const std::string& name)
{
    struct stat info;
    if (stat(name.c_str(), &info) != 0) return;
    for (Committed& c : committed) {
        if (c.name == name) {
            c.dev = info.st_dev;
            c.ino = info.st_ino;
            return;
        }
    }
    committed.push_back({name, info.st_dev, info.st_ino});
}

// Temporary files older than this are stale even when the directory could
// not be locked against other writers.
constexpr double kStaleSeconds = 600.0;

// Holds an exclusive lock on a directory while the pair in it is checked
// and replaced, so that processes of one job (or jobs sharing the pair)
// take turns. Where the file system has no such locks, it holds nothing.
class DirLock {
public:
    explicit DirLock(const std::string& dir)
    {
        fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~DirLock()
    {
        if (fd >= 0) {
            flock(fd, LOCK_UN);
            close(fd);
        }
    }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;
    bool held() const { return fd >= 0; }

private:
    int fd = -1;
};

std::string DirectoryOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// name is base followed by one or two temporary suffixes ".tmpXXXXXX" (the
// second one from a problem's own writer that writes aside as well).
bool IsTemporaryOf(const std::string& name, const std::string& base)
{
    if (name.compare(0, base.size(), base) != 0) return false;
    std::string rest = name.substr(base.size());
    if (rest.empty()) return false;  // the file itself
    for (int round = 0; round < 2 && !rest.empty(); ++round) {
        if (rest.size() < 10 || rest.compare(0, 4, ".tmp") != 0) return false;
        for (int k = 4; k < 10; ++k)
            if (!std::isalnum(static_cast<unsigned char>(rest[static_cast<size_t>(k)])))
                return false;
        rest = rest.substr(10);
    }
    return rest.empty();
}

// Removes the temporary files a killed writer left beside the pair. With
// the directory locked nobody else is writing, so all of them are stale.
void RemoveStaleTemporaries(const Request& r, bool locked)
{
    const std::string dir = DirectoryOf(r.solution_name);
    const std::string solbase = BaseOf(r.solution_name);
    const std::string costbase = BaseOf(r.cost_name);
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    const double now = WallNow();
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryOf(name, solbase) && !IsTemporaryOf(name, costbase)) continue;
        const std::string path = dir + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (!locked && now - static_cast<double>(info.st_mtime) < kStaleSeconds) continue;
        std::remove(path.c_str());
    }
    closedir(d);
}

// A stored file: a regular file (not a directory in its place).
bool Exists(const std::string& name)
{
    struct stat info;
    return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

enum class CostFile { MISSING, UNREADABLE, READ };

CostFile ReadCostFile(const std::string& name, double& cost)
{
    // Something else in the cost file's place (a directory) holds no cost.
    if (!Exists(name)) return CostFile::MISSING;
    std::ifstream in(name);
    if (!in.is_open()) return CostFile::MISSING;
    std::string word;
    if (!(in >> word)) return CostFile::UNREADABLE;
    char* end = nullptr;
    cost = std::strtod(word.c_str(), &end);
    if (end == word.c_str()) return CostFile::UNREADABLE;
    return CostFile::READ;
}

bool WriteCostFile(const std::string& cost_name, const std::string& solution_name,
                   const std::string& text)
{
    SA_AtomicFile file(cost_name, SA_AtomicFile::InPlace::REFUSE);
    if (!file.is_open()) return false;
    file.stream() << text << " // Cost of the Solution in " << solution_name << "\n";
    return file.Commit();
}

// Modification time of a file in seconds since the epoch; -1 without one.
double ModificationTime(const std::string& name)
{
    struct stat info;
    if (stat(name.c_str(), &info) != 0) return -1.0;
    return static_cast<double>(info.st_mtim.tv_sec) +
           static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
}

struct Stored {
    bool usable = false;  // a stored result the policy compares with
    double cost = 0.0;
    bool own = false;     // written by this run
};

const char* const kTreatedAsNone = " Treated as no stored result.\n";

// The stored pair as it stands, checked against the instance.
Stored ReadStored(const Request& r, bool exact)
{
    Stored stored;
    double filecost = 0.0;
    const CostFile costfile = ReadCostFile(r.cost_name, filecost);
    const bool solution_exists = Exists(r.solution_name);
    if (costfile == CostFile::MISSING && !solution_exists) return stored;
    stored.own = costfile != CostFile::MISSING &&
                 (CommittedHere(r.cost_name) || ModificationTime(r.cost_name) >= r.run_start);
    if (costfile == CostFile::UNREADABLE) std::cout << "Read from " << r.cost_name << " failed!\n";

    // The problem's reader tells what the stored solution really is.
    std::unique_ptr<SA_Solution> solution(r.problem->CreateSolution());
    sa_default_solution_input_called = false;
    const bool read = solution != nullptr && solution_exists &&
                      r.problem->InputSolution(r.solution_name.c_str(), *solution) != 0;
    const bool has_reader = !sa_default_solution_input_called;

    if (costfile == CostFile::MISSING) return stored;  // no earlier result
    if (read) {
        const double solcost = Cost(*r.problem, *solution);
        if (costfile == CostFile::UNREADABLE || CostText(filecost, exact) != CostText(solcost, exact)) {
            std::cout << "Stored cost in " << r.cost_name << " does not match the solution in "
                      << r.solution_name << "! Cost file made anew from the solution.\n";
            WriteCostFile(r.cost_name, r.solution_name, CostText(solcost, exact));
        }
        stored.usable = true;
        stored.cost = solcost;
        return stored;
    }
    if (has_reader && solution_exists) {
        std::cout << "Stored solution in " << r.solution_name << " does not fit the instance!"
                  << kTreatedAsNone;
        return stored;
    }
    if (!solution_exists) {
        std::cout << "Stored cost in " << r.cost_name << " has no solution file "
                  << r.solution_name << "!" << kTreatedAsNone;
        return stored;
    }
    // A problem that reads no solution files: the cost file is believed.
    if (costfile == CostFile::UNREADABLE) {
        std::cout << "Stored result in " << r.solution_name << " has no cost!" << kTreatedAsNone;
        return stored;
    }
    stored.usable = true;
    stored.cost = filecost;
    return stored;
}

// Writes both files aside, then renames the solution and then the cost
// into place, then has the problem write its companion files. False, after
// its message, when either file of the pair could not be written (unless
// the failure is in the last rename, neither file has changed) or a
// companion file could not.
bool CommitPair(const Request& r, const std::string& costtext)
{
    const auto fail = [](const std::string& message) {
        std::cout << message;
        return false;
    };
    const std::string solution_failed = "Write solution into " + r.solution_name + " failed!\n";
    const std::string cost_failed = "Cannot open file " + r.cost_name + "!\n";
    SA_AtomicFile solution(r.solution_name, SA_AtomicFile::InPlace::REFUSE);
    if (!solution.is_open())
        return fail("Cannot open file " + r.solution_name + "! Solution not written!\n");
    bool written;
    if (r.path_writer) {
        // The problem writes the file aside too; it is renamed with the rest.
        solution.Close();
        written = r.problem->OutputSolution(solution.WorkingName().c_str(), *r.best) != 0;
    } else {
        solution.stream() << *r.best;
        written = solution.Close();
    }
    if (!written) return fail(solution_failed);
    SA_AtomicFile cost(r.cost_name, SA_AtomicFile::InPlace::REFUSE);
    if (!cost.is_open()) return fail(cost_failed);
    cost.stream() << costtext << " // Cost of the Solution in " << r.solution_name << "\n";
    if (!cost.Close()) return fail(cost_failed);
    if (!solution.Commit()) return fail(solution_failed);
    if (!cost.Commit()) return fail(cost_failed);
    NoteCommitted(r.cost_name);
    NoteWritten(r.solution_name);
    NoteWritten(r.cost_name);
    if (r.verbose) std::cout << "Solution written into " << r.solution_name << "\n";
    // The problem's own files beside the pair; it reports its failures.
    return r.problem->OutputCompanionFiles(r.solution_name.c_str(), *r.best) != 0;
}

}  // namespace

double Cost(SA_Problem& problem, SA_Solution& sol, bool* exact)
{
    double value = 0.0;
    const bool has = problem.GetExactCost(sol, value);
    if (exact != nullptr) *exact = has;
    return has ? value : static_cast<double>(problem.GetCost(sol));
}

std::string CostText(double value, bool exact)
{
    // Whole costs are written with all their digits, never in the
    // exponent form of the shortest text.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        char whole[32];
        std::snprintf(whole, sizeof whole, "%.0f", value);
        return whole;
    }
    const int most = exact ? 17 : 9;
    std::string text;
    for (int digits = 6; digits <= most; ++digits) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
        text = buffer;
        const double back = std::strtod(buffer, nullptr);
        if (exact ? back == value : static_cast<float>(back) == static_cast<float>(value)) break;
    }
    return text;
}

bool Better(double a, double b, bool exact)
{
    if (!exact) {
        const float fa = static_cast<float>(a);
        const float fb = static_cast<float>(b);
        return OptType == Opt::MIN ? fa < fb : fa > fb;
    }
    return OptType == Opt::MIN ? a < b : a > b;
}

void NoteSaveFailure()
{
    save_failed = true;
}

bool SaveFailed()
{
    return save_failed;
}

void NoteWritten(const std::string& name)
{
    for (const std::string& w : written)
        if (w == name) return;
    written.push_back(name);
}

const std::vector<std::string>& WrittenFiles()
{
    return written;
}

double WallNow()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool SaveBest(const Request& r)
{
    bool exact = false;
    const double cost = Cost(*r.problem, *r.best, &exact);

    DirLock lock(DirectoryOf(r.solution_name));
    RemoveStaleTemporaries(r, lock.held());
    const Stored stored = ReadStored(r, exact);

    bool write = true;
    if (stored.usable) {
        const bool better = Better(cost, stored.cost, exact);
        if (r.policy == 2) {  // ALWAYS
            write = !stored.own || better;
        } else if (r.policy == 0) {  // NEVER
            write = stored.own && better;
        } else {
            write = better;
            if (r.verbose)
                std::cout << (better ? "Solution better than known found. "
                                     : "Best found solution is not better than known!\n");
        }
    }
    if (!write) return true;
    if (CommitPair(r, CostText(cost, exact))) return true;
    NoteSaveFailure();
    return false;
}

}  // namespace result_store
