// Fuzzes the zip reader: opens the input as an archive, describes every entry and extracts it
// into a scratch folder, then checks that nothing was written beside that folder.

#include "zip/extract_entry.h"
#include "zip/zip_archive.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path jail;    // holds only the extraction root, unless an entry escaped it
    std::string root; // where entries are extracted
    std::string archive;

    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "korvex-zip-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        jail = fs::path(pattern) / "jail";
        root = (jail / "root").string() + "/";
        archive = pattern + "/input.zip";
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Scratch scratch;
    {
        std::ofstream out(scratch.archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::error_code error;
    fs::remove_all(scratch.jail, error);
    fs::create_directories(scratch.root, error);

    auto archive = korvex::OpenArchive(scratch.archive, scratch.root);
    if (archive) {
        archive->UnpackedSize();
        korvex::ZipEntryInfo info;
        korvex::GetEntry(*archive, -1, info);
        const std::int32_t count = info.index;
        for (std::int32_t i = 0; i < count; ++i) {
            if (korvex::GetEntry(*archive, i, info) == korvex::ZipStatus::Ok) {
                korvex::ExtractEntry(*archive, i, info.name);
            }
        }
        korvex::CloseArchive(archive);
    }
    for (const auto& item : fs::directory_iterator(scratch.jail)) {
        if (item.path().filename() != "root") {
            std::abort(); // an entry was written outside the extraction root
        }
    }
    return 0;
}
