// An output file that appears complete or not at all: the text is written to
// a temporary file in the target's directory and renamed over the target by
// Commit(). A process killed at any moment leaves either the old or the new
// complete file, never a truncated one. Targets that are not regular files,
// and targets in directories where no temporary file can be made, are
// written in place.
#ifndef QUENCHEL_SA_ATOMICFILE_H
#define QUENCHEL_SA_ATOMICFILE_H

#include <fstream>
#include <string>

class SA_AtomicFile {
public:
    // Creates the temporary file next to target; is_open() tells whether
    // that worked.
    explicit SA_AtomicFile(const std::string& target);
    // Removes the temporary file unless it was committed.
    ~SA_AtomicFile();
    SA_AtomicFile(const SA_AtomicFile&) = delete;
    SA_AtomicFile& operator=(const SA_AtomicFile&) = delete;

    bool is_open() const;
    std::ostream& stream();
    // Closes the temporary file and renames it over the target. Returns
    // false (and leaves the target as it was) when writing or renaming failed.
    bool Commit();

private:
    void OpenInPlace();

    std::string target;
    std::string tempname;
    std::ofstream out;
    bool inplace = false;  // writing the target directly, see OpenInPlace
    bool committed = false;
};

#endif
