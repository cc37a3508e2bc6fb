// Fuzzes the language library reader: the input is written to a file and opened like a .plx
// beside the program, then every kind of resource is asked for.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/plx_reader.h"

namespace {

const std::string& InputPath()
{
    static const std::string path = [] {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(folder) + "/plx-fuzz-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0) {
            std::abort();
        }
        close(fd);
        return pattern;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    const auto library = korvex::platform::PlxFile::Open(InputPath());
    if (!library) {
        return 0;
    }
    volatile std::size_t sink = library->LanguageId();
    for (std::uint32_t id = 0; id <= 2000; ++id) {
        if (const auto text = library->String(id)) {
            sink = sink + text->size();
        }
    }
    for (std::uint32_t id : {1u, 2u, 141u, 142u, 143u, 144u, 145u, 331u, 332u}) {
        if (const auto bitmap = library->Bitmap(id)) {
            sink = sink + bitmap->pixels.size();
        }
    }
    for (std::uint32_t id : {1u, 128u}) {
        if (const auto icon = library->Icon(id)) {
            sink = sink + icon->pixels.size();
        }
    }
    return 0;
}
