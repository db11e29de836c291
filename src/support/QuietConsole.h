// The console of a run with "quiet on": the start-up banner and the remarks
// that are neither results nor errors are left out, on standard output and
// standard error alike. Whether the run is quiet is known only once its
// configuration has been read, so everything written before is held back
// until then. Internal to the library.
#ifndef QUENCHEL_QUIETCONSOLE_H
#define QUENCHEL_QUIETCONSOLE_H

#include <string>

namespace quiet_console {

// From now on what goes to std::cout and std::cerr is held back, until
// Release. A fatal exit meanwhile writes it out first (ReleaseHeld).
void Hold();
// Ends the hold. Quiet: the remarks among the held text are dropped, and
// so is every remark written from now on. Otherwise the held text is
// written as it was and nothing is filtered.
void Release(bool quiet);
// The end of the run: the streams write unfiltered again.
void End();
// For the ways out of the program: writes whatever is still held back, as
// it was (nothing when nothing is held).
void ReleaseHeld();

// True for a line (without its line break) that quiet drops: the banner,
// the echo of the command line and of the start-up, displays and progress
// remarks, blank lines.
bool IsRemark(const std::string& line);

}  // namespace quiet_console

#endif
