// Feeds arbitrary bytes as an INI file to the profile read and write functions and checks
// that a write sets exactly its key: the value reads back, another key keeps its value, and
// writing the same value again changes no byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "platform/ini_file.h"

namespace {

using namespace korvex::platform;

// A folder of its own, in memory where possible: every write flushes, and flushing to a disk
// would slow the fuzzer down a hundredfold.
const std::string& WorkFolder()
{
    static const std::string folder = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/korvex-ini-fuzz-XXXXXX"
                                                            : "/tmp/korvex-ini-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return pattern;
    }();
    return folder;
}

std::string FilePath()
{
    return WorkFolder() + "/cfg.ini";
}

void RemoveWorkFolder()
{
    unlink(FilePath().c_str());
    rmdir(WorkFolder().c_str());
}

void Store(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::abort();
    }
}

std::string Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "ini_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WorkFolder();
    std::atexit(RemoveWorkFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = FilePath();
    Store(path, data, size);

    const std::string language = ReadProfileString(path, "CFG_INFO", "language", "cn");
    ReadProfileString(path, "VERSION", "SW", "V01.00");
    ReadProfileString(path, "VER_INFO", "title", "");
    ReadProfileInt(path, "VER_INFO", "area", -1);

    Check(WriteProfileString(path, "SN", "SN", "12345"), "write failed");
    Check(ReadProfileString(path, "SN", "SN", "") == "12345", "written value not read back");
    Check(ReadProfileString(path, "CFG_INFO", "language", "cn") == language, "another key changed");
    const std::string written = Load(path);
    Check(WriteProfileString(path, "SN", "SN", "12345"), "second write failed");
    Check(Load(path) == written, "writing the same value again changed the file");
    return 0;
}
