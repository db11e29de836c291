// The check, before a run anneals anything, that every file and directory
// it will write can be written. Internal to the library.
#ifndef QUENCHEL_OUTPUTPATHS_H
#define QUENCHEL_OUTPUTPATHS_H

#include <string>
#include <vector>

#include "SA_OutputPath.h"

namespace output_paths {

// Why path cannot be written the way the run writes it; empty when it can.
// Nothing is left behind: a file that does not exist yet is not created,
// one that exists is not changed.
std::string Refusal(const SA_OutputPath& path);

// Checks every path of the list in this process and prints one line for
// each one that cannot be written, naming it. True when all can be.
bool AllWritable(const std::vector<SA_OutputPath>& paths);

}  // namespace output_paths

#endif
