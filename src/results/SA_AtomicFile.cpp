#include "SA_AtomicFile.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

SA_AtomicFile::SA_AtomicFile(const std::string& target_name, InPlace inplace_policy)
    : target(target_name)
{
    // A target that is not a regular file (a terminal, a pipe, /dev/null) is
    // written in place: renaming over it would replace the device by a file.
    struct stat info;
    if (stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        OpenInPlace();
        return;
    }
    // mkstemp makes a name nobody else uses, in the same directory so that
    // the rename stays within one file system.
    std::string name = target + ".tmpXXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        // No temporary file in that directory (no write permission there):
        // writing the target itself is the best left to do, unless the
        // caller needs the old content kept until the commit.
        if (inplace_policy == InPlace::ALLOW) OpenInPlace();
        return;
    }
    // mkstemp creates the file for its owner only; give it the permissions
    // an ordinary new file would have.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    tempname = name;
    out.open(tempname, std::ios::out | std::ios::trunc);
    if (!out.is_open()) {
        std::remove(tempname.c_str());
        tempname.clear();
    }
}

void SA_AtomicFile::OpenInPlace()
{
    inplace = true;
    out.open(target, std::ios::out | std::ios::trunc);
}

SA_AtomicFile::~SA_AtomicFile()
{
    if (!committed && !tempname.empty()) {
        out.close();
        std::remove(tempname.c_str());
    }
}

bool SA_AtomicFile::is_open() const
{
    if (closed) return close_ok;
    return out.is_open() && (inplace || !tempname.empty());
}

std::ostream& SA_AtomicFile::stream()
{
    return out;
}

const std::string& SA_AtomicFile::WorkingName() const
{
    return inplace ? target : tempname;
}

bool SA_AtomicFile::Close()
{
    if (closed) return close_ok;
    if (!is_open()) return false;
    closed = true;
    out.close();
    close_ok = !out.fail();
    return close_ok;
}

bool SA_AtomicFile::Commit()
{
    if (committed || (!closed && !is_open())) return false;
    if (!Close()) return false;
    if (inplace) {
        committed = true;
        return true;
    }
    if (std::rename(tempname.c_str(), target.c_str()) != 0) return false;
    committed = true;
    return true;
}
