// Fuzzes the language library reader: the input is written to a file and opened like a .plx
// beside the program, then every kind of resource is asked for.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/plx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = korvex::fuzz::WorkFile("input.plx");
    korvex::fuzz::Store(path, data, size);
    const auto library = korvex::platform::PlxFile::Open(path);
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
