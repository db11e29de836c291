// Helpers shared by the benchmark programs: a silent standard output, a
// private working directory, the configuration of a fixed amount of
// annealing work for the sequential solver, a hand-written annealing loop
// for the QAP example, and the table rows every program prints.
//
// A fixed amount of work: an explicit start temperature (no warming-up
// walk), chains of subchainlength + 1 proposals, and a frozen rule that
// counts every chain (a minimum acceptance ratio no chain can reach), so
// that a run ends after exactly `chains` chains. The hand loop follows the
// same rules: the same swap positions and acceptance draws from the
// library's generator, the same float comparisons, hence the same trajectory.
#ifndef QUENCHEL_BENCH_SUPPORT_H
#define QUENCHEL_BENCH_SUPPORT_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "SA_Observer.h"
#include "SA_Problem.h"
#include "SA_SeqSolver.h"
#include "parrandom.h"

namespace bench {

// ------------------------------------------------------------------ output

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Standard output and error go nowhere while an object of this class lives.
class Silence {
public:
    Silence() : out(std::cout.rdbuf(&null)), err(std::cerr.rdbuf(&null)) {}
    ~Silence()
    {
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
    }
    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;

private:
    NullBuffer null;
    std::streambuf* out;
    std::streambuf* err;
};

inline double Now()
{
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// Processor time of the calling thread (user and system), in seconds: on
// a loaded machine it leaves out the time the thread waits for a core.
inline double ThreadCpuNow()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One row of the common table: benchmark, instance, what, figure, unit.
inline void Row(const std::string& name, const std::string& instance, const std::string& what,
                double value, const std::string& unit)
{
    std::ostringstream v;
    if (value >= 1000.0)
        v << std::fixed << std::setprecision(0) << value;
    else
        v << std::fixed << std::setprecision(3) << value;
    std::cout << "| " << std::left << std::setw(14) << name << " | " << std::setw(8) << instance
              << " | " << std::setw(40) << what << " | " << std::right << std::setw(12) << v.str()
              << " | " << std::left << std::setw(12) << unit << " |" << std::endl;
}

// A check line: printed after the rows, "ok" or "MISMATCH".
inline void Check(const std::string& what, bool ok)
{
    std::cout << "check: " << what << ": " << (ok ? "ok" : "MISMATCH") << std::endl;
}

// --------------------------------------------------------- working directory

// A fresh directory under /tmp made the working directory for the object's
// life: the solver's log goes there, and its resource file gives every
// trace object of the chain a block whose only line prints at the end of a
// run, so that the per-step events meet non-empty but silent trace objects.
class WorkDir {
public:
    WorkDir()
    {
        char name[] = "/tmp/quenchel-bench-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        dir = name;
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr)
            old = cwd;
        if (chdir(dir.c_str()) != 0) {
            std::perror("chdir");
            std::exit(1);
        }
        std::ofstream rsc("SA_Output.rsc");
        for (const char* id : {"SA_Scheduler", "SA_SeqEasyScheduler", "SA_Solver"})
            rsc << id << "\nSA_OUT_FROZYES\n1 end of run, T=#3 \n" << id << " END\n";
    }
    ~WorkDir()
    {
        std::remove("SA_Output.rsc");
        std::remove(LogName());
        if (!old.empty() && chdir(old.c_str()) != 0)
            std::perror("chdir");
        rmdir(dir.c_str());
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    static const char* LogName() { return "bench.log"; }

private:
    std::string dir;
    std::string old;
};

inline std::string Qaplib(const std::string& name)
{
    return std::string(QUENCHEL_QAPLIB_DIR) + "/" + name + ".dat";
}

// ------------------------------------------------------------ fixed work

struct Schedule {
    float t0 = 1.0f;
    float ratio = 0.9f;
    unsigned long subchainlength = 100;  // a chain has one proposal more
    unsigned long chains = 10;
    long timelimit = -1;  // seconds of processor time; negative: none
    std::string picturedirectory;  // empty: no picture files

    unsigned long Proposals() const { return chains * (subchainlength + 1); }
};

// The "SA_SeqSolver" section for a run of exactly s.chains chains.
inline std::string SolverConfig(const std::string& datafile, const Schedule& s)
{
    std::ostringstream c;
    c << std::setprecision(9);
    c << "{\n"
      << "  SA_Solver { datafilename " << datafile << " outputfilename " << WorkDir::LogName()
      << " }\n"
      << "  SA_Scheduler SA_SeqEasyScheduler {\n"
      << "    SA_Scheduler { initialtemperature " << s.t0;
    if (s.timelimit >= 0)
        c << " timelimit " << s.timelimit;
    if (!s.picturedirectory.empty())
        c << " picturedirectory " << s.picturedirectory;
    c << " }\n"
      << "    coolingratio " << s.ratio << "\n"
      << "    subchainlength " << s.subchainlength << "\n"
      << "    minaccratio 0.999999\n"
      << "    frozenlimit " << s.chains << "\n"
      << "  }\n"
      << "  algorithm SeqAlg\n"
      << "}\n";
    return c.str();
}

// Library generator seed and rand() seed of every run.
constexpr int kSeed = 4711;

struct RunResult {
    float best = 0.0f;
    double seconds = 0.0;
    double cpu_seconds = 0.0;      // processor time of the run's thread, system time included
    unsigned long iterations = 0;  // proposals of the annealing loop
    unsigned long accepted = 0;    // of them accepted (library runs)
};

// The value of key (" I=") in the last line of the run log; 0 when absent.
inline unsigned long LogValue(const std::string& key)
{
    std::ifstream log(WorkDir::LogName());
    std::string line, last;
    while (std::getline(log, line))
        if (!line.empty())
            last = line;
    const std::size_t at = last.find(key);
    if (at == std::string::npos)
        return 0;
    return std::strtoul(last.c_str() + at + key.size(), nullptr, 10);
}

// One run of the sequential solver; only RunAnnealing is timed.
// observer, when given, is attached to the solver.
inline RunResult RunLibrary(SA_Problem& problem, const std::string& datafile, const Schedule& s,
                            SA_Observer* observer = nullptr)
{
    RunResult r;
    std::remove(WorkDir::LogName());
    bool configured = false;
    {
        Silence quiet;
        SA_SeqSolver solver(problem);
        std::istringstream config(SolverConfig(datafile, s));
        configured = solver.ReadConfig(config) != 0;
        if (observer != nullptr) solver.AddObserver(*observer);
        if (configured) {
            init_rand(kSeed);
            std::srand(1);
            const double start = Now();
            const double cpu_start = ThreadCpuNow();
            r.best = solver.RunAnnealing();
            r.cpu_seconds = ThreadCpuNow() - cpu_start;
            r.seconds = Now() - start;
        }
    }
    if (!configured) {
        std::cerr << "the solver refused the configuration for " << datafile << ":\n"
                  << SolverConfig(datafile, s);
        std::exit(1);
    }
    // The start energy counts as one iteration of the scheduler.
    const unsigned long all = LogValue(" I=");
    r.iterations = all > 0 ? all - 1 : 0;
    r.accepted = LogValue(" N_acc=");
    return r;
}

template <class Run>
RunResult BestOf(int repetitions, Run run)
{
    RunResult best;
    for (int k = 0; k < repetitions; k++) {
        RunResult r = run();
        if (k == 0 || r.seconds < best.seconds)
            best = r;
    }
    return best;
}

// ------------------------------------------------------------- hand loop

// A QAP instance in plain arrays, read without the example's reader.
struct HandQAP {
    int n = 0;
    std::vector<int> a, b;  // row-major, n x n

    explicit HandQAP(const std::string& path)
    {
        std::ifstream in(path);
        in >> n;
        a.resize(static_cast<size_t>(n) * n);
        b.resize(static_cast<size_t>(n) * n);
        for (int& v : a)
            in >> v;
        for (int& v : b)
            in >> v;
        if (!in) {
            std::cerr << "cannot read " << path << std::endl;
            std::exit(1);
        }
    }

    long Cost(const int* p) const
    {
        long c = 0;
        for (int k = 0; k < n; k++)
            for (int l = 0; l < n; l++)
                c += static_cast<long>(a[k * n + l]) * b[p[k] * n + p[l]];
        return c;
    }

    // Cost change of swapping p[r] and p[s], r != s: only the terms of
    // rows and columns r and s change.
    long Delta(const int* p, int r, int s) const
    {
        const int pr = p[r], ps = p[s];
        const int* ar = &a[r * n];
        const int* as = &a[s * n];
        const int* bpr = &b[pr * n];
        const int* bps = &b[ps * n];
        long d = static_cast<long>(ar[r] - as[s]) * (bps[ps] - bpr[pr]) +
                 static_cast<long>(ar[s] - as[r]) * (bps[pr] - bpr[ps]);
        for (int k = 0; k < n; k++) {
            if (k == r || k == s)
                continue;
            const int pk = p[k];
            const int* ak = &a[k * n];
            const int* bk = &b[pk * n];
            d += static_cast<long>(ak[r] - ak[s]) * (bk[ps] - bk[pr]) +
                 static_cast<long>(ar[k] - as[k]) * (bps[pk] - bpr[pk]);
        }
        return d;
    }
};

// A start temperature at which about a third of the worsening swaps of a
// random permutation are accepted, from a private generator (no rand()).
inline float StartTemperature(const HandQAP& q)
{
    std::mt19937 gen(12345);
    std::vector<int> p(q.n);
    for (int k = 0; k < q.n; k++)
        p[k] = k;
    std::shuffle(p.begin(), p.end(), gen);
    double sum = 0.0;
    int worse = 0;
    for (int t = 0; t < 2000; t++) {
        const int r = static_cast<int>(gen() % q.n), s = static_cast<int>(gen() % q.n);
        if (r == s)
            continue;
        const long d = q.Delta(p.data(), r, s);
        if (d > 0) {
            sum += static_cast<double>(d);
            worse++;
        }
    }
    const double mean = worse > 0 ? sum / worse : 1.0;
    return static_cast<float>(mean / std::log(3.0));
}

// Cooling from t0 to t0 / 100 over the chains of a schedule.
inline float CoolingRatio(unsigned long chains)
{
    return chains > 1 ? static_cast<float>(std::pow(0.01, 1.0 / static_cast<double>(chains - 1)))
                      : 1.0f;
}

// The annealing loop written directly: identity start, swaps of two
// distinct positions from the library's generator, acceptance of a worsening swap when exp(-d / T) beats one
// draw of the library's generator. Costs are compared as the floats the
// library sees. Returns the best cost accepted, as the library reports it.
inline RunResult RunHand(const HandQAP& q, const Schedule& s)
{
    init_rand(kSeed);
    std::srand(1);
    const double start = Now();
    const int n = q.n;
    std::vector<int> perm(n);
    int* p = perm.data();
    for (int k = 0; k < n; k++)
        p[k] = k;
    long cost = q.Cost(p);
    float e = static_cast<float>(cost);
    float best = 1e38f;
    float t = s.t0;
    unsigned long steps = 0;
    for (unsigned long c = 0; c < s.chains; c++) {
        for (unsigned long k = 0; k <= s.subchainlength; k++) {
            // Two distinct positions, drawn as the example draws them.
            const int i = rand_int(n);
            int j = rand_int(n - 1);
            if (j >= i)
                j++;
            const long d = q.Delta(p, i, j);
            const float f = static_cast<float>(cost + d);
            bool accept = f < e;
            if (!accept)
                accept = std::exp(-static_cast<double>(f - e) / t) > rand_float();
            if (accept) {
                std::swap(p[i], p[j]);
                cost += d;
                e = f;
                if (f < best)
                    best = f;
            }
        }
        steps += s.subchainlength + 1;
        t *= s.ratio;
    }
    RunResult r;
    r.seconds = Now() - start;
    r.best = best;
    r.iterations = steps;
    return r;
}

}  // namespace bench

#endif
