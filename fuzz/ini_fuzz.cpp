// Feeds arbitrary bytes as an INI file to the profile read and write functions and checks
// that a write sets exactly its key: the value reads back, another key keeps its value, and
// writing the same value again changes no byte.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "platform/ini_file.h"

namespace {

using namespace korvex::platform;
using korvex::fuzz::Check;

std::string Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = korvex::fuzz::WorkFile("cfg.ini");
    korvex::fuzz::Store(path, data, size);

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
