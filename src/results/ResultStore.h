// The stored result of a run: the solution file and its cost file, kept as
// one pair. Both are written aside and renamed into place, the solution
// first; when the solution cannot be written, neither file changes. Before
// a pair is replaced, the stored one is checked: a cost file that does not
// match its solution is made anew from the solution (when the problem can
// read its solution files), a stored solution of another instance or a cost
// file without its solution counts as no stored result, and temporary files
// left by a killed writer are removed. Every failure to save a result the
// user asked for is noted for the program's exit status.
#ifndef QUENCHEL_RESULTSTORE_H
#define QUENCHEL_RESULTSTORE_H

#include <string>
#include <vector>

class SA_Problem;
class SA_Solution;

namespace result_store {

// The cost of sol in full precision when the problem offers it
// (GetExactCost), else GetCost. exact tells which.
double Cost(SA_Problem& problem, SA_Solution& sol, bool* exact = nullptr);
// The shortest decimal text that reads back as value: as a double when
// exact, else as the float it came from.
std::string CostText(double value, bool exact);
// Strictly better in the process-wide optimisation direction; compared as
// floats unless exact.
bool Better(double a, double b, bool exact);

// Process-wide: a result the user asked for could not be saved (the
// program then ends with status 1).
void NoteSaveFailure();
bool SaveFailed();

// Process-wide: the files this process has written for the user (the
// stored pairs, the log), each named once, in the order of their first
// writing.
void NoteWritten(const std::string& name);
const std::vector<std::string>& WrittenFiles();

// Seconds of wall-clock time since the epoch, with sub-second digits.
double WallNow();

struct Request {
    SA_Problem* problem = nullptr;
    SA_Solution* best = nullptr;
    std::string solution_name;
    std::string cost_name;
    bool path_writer = false;  // the problem writes the solution file itself
    int policy = 1;            // OvwrtMode: NEVER 0, BETTER 1, ALWAYS 2
    bool verbose = false;
    // A pair this process committed, or one stored at or after this wall
    // time (by another process of the job), was written by this run itself
    // (a checkpoint, the write before an interrupt's climb): under "never"
    // the run may still improve it, under "always" a later write of the
    // same run replaces it only when better.
    double run_start = 1e300;
};

// Writes the best solution and its cost as the policy allows, with the
// messages of the overwrite policy. False when it had to be written and
// could not (noted by NoteSaveFailure).
bool SaveBest(const Request& request);

}  // namespace result_store

#endif
