// Start-up of a run: the banner, the command line, the top-level
// configuration file, the creation of the solver it names, and the handling
// of interrupts (SIGINT, SIGTERM, SIGUSR1, SIGUSR2) while the solver runs.
#ifndef QUENCHEL_SA_INITIALIZER_H
#define QUENCHEL_SA_INITIALIZER_H

#include <string>
#include <vector>

// The interrupt state lives in a module of its own; included here for the
// code that installs the handler through the start-up object.
#include "SA_Interrupt.h"

class SA_Problem;
class SA_Solver;

class SA_Initializer {
public:
    // Sets the default configuration file name and prints the banner on
    // standard error.
    SA_Initializer();
    ~SA_Initializer();
    SA_Initializer(const SA_Initializer&) = delete;
    SA_Initializer& operator=(const SA_Initializer&) = delete;

    // Echoes the command line, seeds the random generator, handles "-cfg",
    // reads the configuration file and returns the solver it configures
    // (owned by the caller), or null when the file cannot be used. Registers
    // the interrupt handler and lets the problem take its own options.
    SA_Solver* ReadConfigFile(int argc, char** argv, SA_Problem& probl);
    // The keywords of its configuration section, in the order of its reader.
    static std::vector<std::string> ConfigKeywords();
    // The reader's keyword table (defined with the reader).
    struct ConfigReading;
    // true when the last ReadConfigFile returned no solver because of an
    // error it reported; false after a file that simply names no solver.
    bool ConfigFailed() const { return Failed; }

private:
    std::string ConfigFileName;
    bool Failed = false;
};

#endif
