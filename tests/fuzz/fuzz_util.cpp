/*
 * Passes fuzz inputs to file-based readers through a scratch directory made on first use and kept
 * for the process, and pauses leak tracking for a scope.
 */
#include "fuzz_util.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// The leak checker's interface, present only when a sanitizer runtime is
// linked in.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace fuzz {

IgnoreLeaks::IgnoreLeaks()
{
    // An undefined weak symbol has a null address, so the test prevents a call through null
    // without the runtime.
    if (__lsan_disable)
        __lsan_disable();
}

IgnoreLeaks::~IgnoreLeaks()
{
    if (__lsan_enable)
        __lsan_enable();
}

static std::string ScratchDir()
{
    static std::string dir;
    if (dir.empty()) {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp replaces the X's in place, hence the writable string.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quenchel-fuzz-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir = pattern;
    }
    return dir;
}

std::string WriteInput(const char* name, const uint8_t* data, size_t size)
{
    std::string path = ScratchDir() + "/" + name;
    // Truncates, so a shorter input leaves no tail of the previous one.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::perror(path.c_str());
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::perror(path.c_str());
        std::abort();
    }
    std::fclose(f);
    return path;
}

}  // namespace fuzz
