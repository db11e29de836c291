#include "OutputPaths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "SA_AtomicFile.h"

namespace output_paths {

namespace {

std::string Reason(int error)
{
    return error != 0 ? std::strerror(error) : "cannot be created";
}

// A file replaced as a whole: its writer makes a temporary file beside it
// and renames it into place, so that is what is tried (and removed again).
std::string ReplacedRefusal(const std::string& name)
{
    errno = 0;
    SA_AtomicFile probe(name, SA_AtomicFile::InPlace::REFUSE);
    return probe.is_open() ? std::string() : Reason(errno);
}

// A file appended to: an existing one must open for appending; a new one
// must be creatable, which the probe of a replaced file shows.
std::string AppendedRefusal(const std::string& name)
{
    struct stat info;
    if (stat(name.c_str(), &info) != 0) return ReplacedRefusal(name);
    if (S_ISDIR(info.st_mode)) return Reason(EISDIR);
    const int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return Reason(errno);
    close(fd);
    return std::string();
}

// A directory files are created in.
std::string DirectoryRefusal(const std::string& name)
{
    struct stat info;
    if (stat(name.c_str(), &info) != 0) return Reason(errno);
    if (!S_ISDIR(info.st_mode)) return Reason(ENOTDIR);
    return ReplacedRefusal(name + "/.write-check");
}

}  // namespace

std::string Refusal(const SA_OutputPath& path)
{
    switch (path.use) {
    case SA_OutputPath::REPLACED:
        return ReplacedRefusal(path.name);
    case SA_OutputPath::APPENDED:
        return AppendedRefusal(path.name);
    case SA_OutputPath::DIRECTORY:
        return DirectoryRefusal(path.name);
    }
    return std::string();
}

bool AllWritable(const std::vector<SA_OutputPath>& paths)
{
    bool all = true;
    for (const SA_OutputPath& path : paths) {
        const std::string refusal = Refusal(path);
        if (refusal.empty()) continue;
        std::cout << "Cannot write the " << path.what << " " << path.name << " (" << refusal
                  << ")! The run is not started.\n";
        all = false;
    }
    return all;
}

}  // namespace output_paths
