// Helpers shared by the fuzz targets.
#ifndef QUENCHEL_FUZZ_UTIL_H
#define QUENCHEL_FUZZ_UTIL_H

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>

namespace fuzz {

// Swallows everything written to it.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Sends std::cout and std::cerr to nowhere while it lives: the readers print
// a message for every bad token, and the fuzzer runs millions of inputs.
class SilenceStreams {
public:
    SilenceStreams() : out(std::cout.rdbuf(&null)), err(std::cerr.rdbuf(&null)) {}
    ~SilenceStreams()
    {
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
        std::cout.clear();
        std::cerr.clear();
    }
    SilenceStreams(const SilenceStreams&) = delete;
    SilenceStreams& operator=(const SilenceStreams&) = delete;

private:
    NullBuffer null;
    std::streambuf* out;
    std::streambuf* err;
};

// While it lives, what this thread allocates is not reported as a leak
// (by the leak checker of a sanitizer build; elsewhere it does nothing).
class IgnoreLeaks {
public:
    IgnoreLeaks();
    ~IgnoreLeaks();
    IgnoreLeaks(const IgnoreLeaks&) = delete;
    IgnoreLeaks& operator=(const IgnoreLeaks&) = delete;
};

// Writes the input to a file of this process's own scratch directory and
// returns its path.
std::string WriteInput(const char* name, const uint8_t* data, size_t size);

}  // namespace fuzz

#endif
