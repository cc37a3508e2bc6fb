/*
 * Gives fuzz targets one scratch folder per process, created on first use and removed at exit,
 * along with helpers that write input files and abort on a failed check.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace korvex::fuzz {
namespace {

const std::string& WorkFolder()
{
    // Never destroyed: the removal at exit runs after the destructors of statics.
    static const std::string& folder = *new std::string([] {
        // /dev/shm is used when writable, else /tmp. mkdtemp replaces the XXXXXX in place, which
        // is why the buffer is passed as pattern.data().
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/korvex-fuzz-XXXXXX"
                                                            : "/tmp/korvex-fuzz-XXXXXX";
        // Without a folder no input can be stored, so the process aborts.
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        // The exit handler calls WorkFolder again; by then the static is built, so it returns the
        // same path.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(WorkFolder(), ignored);
        });
        return pattern;
    }());
    return folder;
}

} // namespace

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

std::string WorkFile(const std::string& name)
{
    return WorkFolder() + "/" + name;
}

void Store(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The check covers both failing to open the file and failing to write it.
    Check(static_cast<bool>(out), "cannot write the input file");
}

void Store(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    Store(path, std::string_view(reinterpret_cast<const char*>(data), size));
}

} // namespace korvex::fuzz
