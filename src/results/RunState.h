// The run state of a resumable run: everything a run needs to go on
// exactly where it stood at a checkpoint, kept in one file beside the
// solution file ("checkpoint S" writes it, "StartSolution Resume" reads
// it). Internal to the library.
//
// A state holds a format version, the fingerprints of the instance (the
// bytes of the data file) and of the configuration (its tokens, without
// the start-solution entries a resumed run changes), the solver, algorithm
// and scheduler it belongs to, the job's size and the process's rank; then
// the library's random generator, the problem's own generator when it has
// one, the scheduler's fields (SA_StateFields), the solver's own fields,
// and the current and the best solution in the problem's exchange form.
// Floating-point values are written in hexadecimal, so they come back bit
// for bit.
#ifndef QUENCHEL_RUNSTATE_H
#define QUENCHEL_RUNSTATE_H

#include <functional>
#include <string>
#include <vector>

class SA_Problem;
class SA_Scheduler;
class SA_Solution;
class SA_StateFields;

namespace run_state {

// The format this program writes and reads.
constexpr int kVersion = 1;

// Notes the text of the configuration file the run reads (the start-up
// reader calls it); a run whose configuration was never noted has the
// fingerprint "none".
void NoteConfiguration(const std::string& text);
std::string ConfigurationFingerprint();
// The fingerprint of a configuration text: its tokens (comments and layout
// do not count) without "StartSolution" and "startsolutionfile" and their
// values.
std::string FingerprintOfConfiguration(const std::string& text);
// The fingerprint of a file's bytes; "unreadable" when it cannot be read.
std::string FingerprintOfFile(const std::string& path);

// The state file of a run whose solution file is solution: "<solution>.state"
// for a run of one process, "<solution>.state.<rank>" for each process of a
// job whose processes keep states of their own.
std::string StatePath(const std::string& solution, int rank, int processes);

// What a state must match to be resumed.
struct Identity {
    std::string instance;
    std::string configuration;
    std::string solver;
    std::string algorithm;
    std::string scheduler;
    int processes = 1;
    int rank = 0;
};

// A state as it is kept in the file.
struct Snapshot {
    int version = kVersion;
    Identity id;
    long seed = 0;
    std::vector<long> streams;
    int stream = 0;
    bool problem_random = false;
    std::string problem_random_text;
    std::string scheduler_fields;
    std::string solver_fields;
    std::string current;
    std::string best;
};

// The snapshot of a run as it stands now. solver_fields lists the
// solver's own fields (may be empty).
Snapshot Capture(const Identity& id, SA_Scheduler& scheduler, SA_Problem& problem,
                 SA_Solution& current, SA_Solution& best,
                 const std::function<void(SA_StateFields&)>& solver_fields);
// Puts the run back where the snapshot was taken; the refusal text when
// some part of it cannot be restored (nothing then counts as resumed).
std::string Restore(const Snapshot& snapshot, SA_Scheduler& scheduler, SA_Problem& problem,
                    SA_Solution& current, SA_Solution& best,
                    const std::function<void(SA_StateFields&)>& solver_fields);

std::string Compose(const Snapshot& snapshot);
// False, with the reason, when text is not a complete state of this format.
bool Parse(const std::string& text, Snapshot& snapshot, std::string& reason);

// Writes text to path atomically (the old state stays whole until the new
// one is complete); false when it could not be written.
bool Write(const std::string& path, const std::string& text);

// Reads and checks the state at path against the run that is to resume
// it: empty when it can be resumed, else the message that refuses it
// (naming the path and what does not match).
std::string Load(const std::string& path, const Identity& expected, Snapshot& snapshot);
// The parts of Load: the file's bytes (false when it cannot be read), the
// message for a state that is not there, and the check of a state's text
// (path names it in the messages).
bool ReadState(const std::string& path, std::string& text);
std::string Missing(const std::string& path);
std::string Check(const std::string& path, const std::string& text, const Identity& expected,
                  Snapshot& snapshot);

// The states of all processes of a job that meets as a whole, taken at the
// same meeting and kept in one file, so that a kill leaves the states of
// one moment: "Quenchel job state", the number of processes, the state of
// each process in rank order.
std::string ComposeJob(const std::vector<std::string>& states);
// False when text is not such a file, complete.
bool ParseJob(const std::string& text, std::vector<std::string>& states);

}  // namespace run_state

#endif
