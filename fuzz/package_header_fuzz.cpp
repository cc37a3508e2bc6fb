// Fuzzes the package header reader and the configuration block that follows the header.

#include "package/device_adjustments.h"
#include "package/package_header.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string ScratchFile()
{
    // Each process gets its own fresh folder under the system temporary directory, so parallel
    // fuzzers do not share the file.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "korvex-header-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    return pattern + "/package.zip";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static: the folder is created once and every input overwrites the same file.
    static const std::string path = ScratchFile();
    {
        // The block closes the stream, flushing the bytes before ReadPackageHeader opens the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    korvex::PackageHeader header;
    if (korvex::ReadPackageHeader(path, &header)) {
        // An accepted header with a length below the minimum, a code over 2 bytes or an oversized
        // second text aborts, which reports the input as a finding.
        if (header.headerLength < korvex::kMinHeaderLength || header.code.size() > 2 ||
            header.secondText.size() > korvex::kSecondTextBytes) {
            std::abort();
        }
        // The configuration block is read only after the header was accepted.
        korvex::ReadConfigurationBlock(path, header);
        korvex::ConfigurationFileName(header.code);
    }
    return 0;
}
