// An output file that appears complete or not at all: the text is written to
// a temporary file in the target's directory and renamed over the target by
// Commit(). A process killed at any moment leaves either the old or the new
// complete file, never a truncated one. Targets that are not regular files
// are written in place; so are targets in directories where no temporary
// file can be made, unless the file is opened with InPlace::REFUSE.
#ifndef QUENCHEL_SA_ATOMICFILE_H
#define QUENCHEL_SA_ATOMICFILE_H

#include <fstream>
#include <string>

class SA_AtomicFile {
public:
    // Whether a target that cannot get a temporary file beside it (its
    // directory is not writable) is written in place instead.
    enum class InPlace { ALLOW, REFUSE };

    // Creates the temporary file next to target; is_open() tells whether
    // that worked.
    explicit SA_AtomicFile(const std::string& target, InPlace inplace_policy = InPlace::ALLOW);
    // Removes the temporary file unless it was committed.
    ~SA_AtomicFile();
    SA_AtomicFile(const SA_AtomicFile&) = delete;
    SA_AtomicFile& operator=(const SA_AtomicFile&) = delete;

    bool is_open() const;
    std::ostream& stream();
    // The file the text goes to until the commit: the temporary file, or
    // the target itself when it is written in place.
    const std::string& WorkingName() const;
    // Closes the working file; false when writing it failed. The target is
    // not touched yet. Commit() closes it too if this was not called.
    bool Close();
    // Closes the temporary file and renames it over the target. Returns
    // false (and leaves the target as it was) when writing or renaming failed.
    bool Commit();

private:
    void OpenInPlace();

    std::string target;
    std::string tempname;
    std::ofstream out;
    bool inplace = false;  // writing the target directly, see OpenInPlace
    bool closed = false;
    bool close_ok = false;
    bool committed = false;
};

#endif
