// The single-process solver: one Markov chain under a sequential schedule,
// or a self-test of the application's problem implementation.
#ifndef QUENCHEL_SA_SEQSOLVER_H
#define QUENCHEL_SA_SEQSOLVER_H

#include <iosfwd>

#include "SA_Solver.h"

class SA_SeqSolver : public SA_Solver {
public:
    // Starts with a default SA_SeqEasyScheduler.
    explicit SA_SeqSolver(SA_Problem& prb);
    ~SA_SeqSolver() override;

    SA_Output* GetSolverOutput() override;
    // Reads the "SA_SeqSolver" section: the base section, the scheduler
    // ("SA_SeqEasyScheduler", "SA_SeqAartsScheduler" or
    // "SA_SeqBudgetScheduler") and "algorithm".
    int ReadConfig(std::istream& config) override;
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    void ShowConfig() override;
    // "SeqAlg": SeqSimAnn, the best cost; "TestProblem": the self-test,
    // 1 or 0; anything else: -1.
    float RunAnnealing() override;
    // The names of its algorithms, in the order of its table.
    static std::vector<std::string> AlgorithmNames();
    // The algorithm table (defined with the dispatch).
    struct AlgorithmTable;

    // Creates the two solutions if needed and restarts the chain from a
    // fresh start solution.
    void InitStates() override;
    // One annealing run: warming-up, chains until frozen, log and solution.
    float SeqSimAnn();
    // Checks that undo and commit of the problem's moves keep the costs
    // consistent and, when the problem provides RecomputeCost, that the
    // cost it reports after every step is the cost computed from scratch;
    // 1 when all checks passed.
    int TestProblemImplementation();

private:
    // "TestProblem": the self-test; a failed one is a failed run.
    float RunSelfTest();
};

#endif
