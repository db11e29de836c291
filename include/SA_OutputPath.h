// A file or directory a run writes, which the solver checks before
// anything is annealed (SA_Solver::OutputPaths).
#ifndef QUENCHEL_SA_OUTPUTPATH_H
#define QUENCHEL_SA_OUTPUTPATH_H

#include <string>

struct SA_OutputPath {
    // How it is written: a file replaced as a whole (written aside and
    // renamed into place), a file appended to, or a directory files are
    // created in.
    enum Use { REPLACED, APPENDED, DIRECTORY };
    std::string what;  // "solution file", "log file", ...
    std::string name;
    Use use;
};

#endif
