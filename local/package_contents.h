#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex {

class ZipArchive;

// What a full extraction of an archive would leave on disk, learnt from its directory and
// local headers alone, without reading any entry's data.
class PackageContents {
public:
    // One file the extraction would write.
    struct File {
        std::string path;       // relative path below the extraction folder, '/'-separated
        std::int32_t entry = 0; // the entry whose bytes end up in the file
        std::uint32_t size = 0; // its uncompressed size
        bool readOnly = false;  // extracted read-only, so a later entry cannot replace it
    };

    // Walks every entry. Left out, as the extraction leaves them out: directory entries,
    // entries that cannot be described (damaged headers, refused or overlong names, 64-bit
    // sizes), encrypted entries, and names that point outside the extraction folder. A later
    // entry of the same path replaces the earlier one unless that one is read-only.
    explicit PackageContents(ZipArchive& archive);

    // Sum of the files' sizes in 32-bit arithmetic (it wraps, as a folder's measured size does).
    std::uint32_t UnpackedSize() const;

    // The first file, in directory order, named `name` (ASCII case ignored) in any folder;
    // paths with a component beginning with "." are skipped, as a search of the unpacked tree
    // skips such files and folders. Nothing when no file matches.
    std::optional<File> FindFile(const std::string& name) const;

    const std::vector<File>& Files() const { return files_; }

private:
    std::vector<File> files_; // in the order their paths first appear in the directory
};

} // namespace korvex
