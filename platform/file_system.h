#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::platform {

// Windows file-attribute bits, as packages, the card and the installer speak of them.
inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrSystem = 0x04;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrNormal = 0x80;

struct FolderEntry {
    std::string name;
    bool isDirectory = false;
};

// Lists a folder in the order the file system returns its entries, without "." and "..".
// Names beginning with "." are listed; the callers skip them where they must. Returns false
// when the folder cannot be listed.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// The name as stored in the folder of the first entry whose name equals `name` ignoring
// ASCII case, or nothing. Lets the card's FAT-style names be found in any case.
std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name);

bool FileExists(const std::string& path);      // a regular file
bool DirectoryExists(const std::string& path); // a folder

// Attribute bits of a file or folder: the read-only bit from the write permission bits, the
// directory bit from the file type, 0x80 for a plain file without other bits. Nothing when
// the path does not exist.
std::optional<std::uint32_t> GetFileAttributes(const std::string& path);
// Applies the bits the file system can hold: read-only clears or restores the write bits.
bool SetFileAttributes(const std::string& path, std::uint32_t attributes);

// Free bytes for the user on the volume holding the path.
std::optional<std::uint64_t> FreeSpace(const std::string& path);

// Creates the folder and its parents; an existing folder is no error.
bool CreateFolders(const std::string& path);

// Copies a file over another, atomically: the bytes go to a temporary name in the target's
// folder, are flushed to the medium, and the temporary file is renamed over the target, so a
// failure never leaves a truncated file under the final name. On failure `error` (when given)
// says why.
bool CopyFileReplacing(const std::string& source, const std::string& target,
                       std::string* error = nullptr);

// Writes bytes to a file atomically in the same way.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

// Flushes a written file to its medium.
bool SyncFile(const std::string& path);

// Removes a folder with everything in it, read-only files included. True when the folder is
// gone afterwards (also when it did not exist).
bool DeleteTree(const std::string& path);

} // namespace korvex::platform
