// The example program with a kill that comes at a fixed point of the run,
// for the resume tests: "--kill-at N" before the other arguments ends the
// process with SIGKILL just before its N-th proposal (warming-up walks
// included), so that a run dies at the same place every time, after the
// checkpoints before it. In a job every process dies so, once all of them
// have come to their N-th proposal: none is killed by the launcher before
// it got there. "--term-at N" sends the process SIGTERM there instead (in a
// job every process at once, after a barrier), an interrupt that the
// run sees right after that proposal.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mpi.h>

#include "SA_Program.h"
#include "SA_QAPProblem.h"
#include "constants.h"

namespace {

class KilledQap : public SA_QAPProblem {
public:
    void GetNeighbor(SA_Solution& sol, float rel_temp) override
    {
        ++proposals;
        if (proposals == kill_at || proposals == term_at) {
            if (myrank >= 0) MPI_Barrier(MPI_COMM_WORLD);
            std::raise(proposals == kill_at ? SIGKILL : SIGTERM);
        }
        SA_QAPProblem::GetNeighbor(sol, rel_temp);
    }

    unsigned long kill_at = 0;
    unsigned long term_at = 0;

private:
    unsigned long proposals = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    auto problem = std::make_unique<KilledQap>();
    const bool kill = argc > 2 && std::strcmp(argv[1], "--kill-at") == 0;
    if (kill || (argc > 2 && std::strcmp(argv[1], "--term-at") == 0)) {
        (kill ? problem->kill_at : problem->term_at) = std::strtoul(argv[2], nullptr, 10);
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    return SA_RunProgram(argc, argv, *problem);
}
