// The QAP example program with two observers attached, which print what
// they are told, one line each, and can stop the run:
//   observer_program [--stop chain|best|progress] [--at N] [--rank R] [program arguments]
// stops at the N-th chain end, at the N-th new best or at the N-th progress
// report of process R (default: process 0 at the third); without --stop the
// run goes to its end. The first observer is made of lambdas, the second is
// a class of its own that only counts the chain ends.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "SA_Observer.h"
#include "SA_Program.h"
#include "SA_QAPProblem.h"
#include "constants.h"

namespace {

class ChainCounter : public SA_Observer {
public:
    SA_Verdict OnChainEnd(const SA_ChainEnd&) override
    {
        ++chains;
        return SA_Verdict::Continue;
    }
    void OnEnd(const SA_RunEnd&) override { std::cout << "counter: chains " << chains << "\n"; }
    unsigned long chains = 0;
};

struct Options {
    std::string stop;
    unsigned long at = 3;
    int rank = 0;
};

// Takes this program's options out of the arguments.
Options TakeOptions(int& argc, char** argv)
{
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (valued && std::strcmp(argv[i], "--stop") == 0)
            options.stop = argv[++i];
        else if (valued && std::strcmp(argv[i], "--at") == 0)
            options.at = std::strtoul(argv[++i], nullptr, 10);
        else if (valued && std::strcmp(argv[i], "--rank") == 0)
            options.rank = std::atoi(argv[++i]);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    const Options options = TakeOptions(argc, argv);
    unsigned long bests = 0, chains = 0, reports = 0;
    // The rank is known once the solver has started MPI: asked at each call.
    auto verdict = [&options](const char* what, unsigned long count) {
        const bool mine = options.rank == (myrank < 0 ? 0 : myrank);
        return mine && options.stop == what && count == options.at ? SA_Verdict::Stop
                                                                   : SA_Verdict::Continue;
    };
    SA_Callbacks callbacks;
    callbacks.new_best = [&](float cost, SA_Solution&) {
        std::cout << "observer: best " << cost << "\n";
        return verdict("best", ++bests);
    };
    callbacks.chain_end = [&](const SA_ChainEnd& c) {
        std::cout << "observer: chain " << c.chain << " T=" << c.temperature
                  << " next=" << c.next_temperature << " best=" << c.best
                  << " proposals=" << c.proposals << " accepted=" << c.accepted
                  << " acceptance=" << c.acceptance << " total=" << c.total_proposals << "\n";
        return verdict("chain", ++chains);
    };
    callbacks.progress = [&](const SA_Progress::Figures& f) {
        std::cout << "observer: progress proposals=" << f.proposals << "\n";
        return verdict("progress", ++reports);
    };
    callbacks.end = [](const SA_RunEnd& e) {
        std::cout << "observer: end interrupted=" << e.interrupted << " stopped=" << e.stopped
                  << " status=" << e.status << " best=" << e.best
                  << " job_best_known=" << e.job_best_known;
        if (e.job_best_known) std::cout << " job_best=" << e.job_best << " on " << e.job_best_rank;
        std::cout << std::endl;
    };
    ChainCounter counter;
    auto problem = std::make_unique<SA_QAPProblem>();
    return SA_RunProgram(argc, argv, *problem, {&callbacks, &counter});
}
