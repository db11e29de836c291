// Runs a job under the launcher with tagged output and prints what each
// process wrote with its lines joined, rank by rank: first every rank's
// standard output, then every rank's error output, then the launcher's own
// lines. The launcher splits a line that a process writes in pieces among
// the other processes' output; the tests of ctest match their patterns
// against this output instead, where no line of one process is broken by
// another's. The exit status is the launcher's (128 + the signal when a
// signal ended it).
//   usage: job_output LAUNCHER --tag-output [OPTIONS] PROGRAM [ARGS...]
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

void Print(const std::map<int, std::string>& ranks, const char* stream)
{
    for (const auto& [rank, text] : ranks) {
        std::printf("==== rank %d %s\n%s", rank, stream, text.c_str());
        if (!text.empty() && text.back() != '\n') std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: job_output LAUNCHER --tag-output [OPTIONS] PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::vector<std::string> command(argv + 1, argv + argc);
    // ctest's own timeout ends a job that hangs.
    const e2e::Job job = e2e::ReadJob(e2e::Run(command, ".", 24 * 3600));
    Print(job.out, "stdout");
    Print(job.err, "stderr");
    const std::string rest = job.Launcher();
    if (!rest.empty()) std::printf("==== launcher\n%s", rest.c_str());
    std::fflush(stdout);
    if (job.result.exited) return job.result.status;
    return 128 + job.result.termsig;
}
