// The examples' data files: why one cannot be read.
#ifndef QUENCHEL_EXAMPLE_DATAFILE_H
#define QUENCHEL_EXAMPLE_DATAFILE_H

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Why the file cannot be read, in the system's words ("No such file or
// directory"); empty when it opens for reading and is no directory.
inline std::string UnreadableReason(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return std::strerror(errno);
    struct stat st;
    const bool directory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    close(fd);
    return directory ? std::strerror(EISDIR) : "";
}

#endif
