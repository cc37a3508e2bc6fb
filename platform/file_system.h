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
// Names beginning with "." are listed; the callers skip them where they must. A symbolic link
// is listed as a file even when it points to a folder, so that a walk over the tree never
// loops or leaves it. Returns false when the folder cannot be listed.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries);

// The name as stored in the folder of the entry whose name equals `name` ignoring ASCII case,
// or nothing. Lets the card's FAT-style names be found in any case. When several entries
// match (possible on case-sensitive file systems) the one spelled exactly as `name` wins, else
// the first in listing order.
std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name);

bool FileExists(const std::string& path);      // a regular file
bool DirectoryExists(const std::string& path); // a folder

// Attribute bits of a file or folder: read-only when its owner may not write, the directory
// bit from the file type, 0x80 for a plain file without other bits. Hidden, system and archive
// are kept only on FAT mounts (through the FAT driver); other file systems cannot hold them,
// so they are dropped when set and never reported. Nothing when the path does not exist.
std::optional<std::uint32_t> GetFileAttributes(const std::string& path);
// Applies the bits the file system can hold. Setting read-only clears every write permission
// bit; clearing it gives owner write back (and group and other write where they may read and
// the umask allows). False when the path does not exist or cannot be changed.
bool SetFileAttributes(const std::string& path, std::uint32_t attributes);

// Free bytes for the user on the volume holding the path.
std::optional<std::uint64_t> FreeSpace(const std::string& path);

// `folder` followed by `relative` when that path lies below the folder, judged on the names
// alone: `relative` is not empty, not absolute, holds no zero byte, and no ".." component
// leads out of the folder, nor does it name the folder itself. Nothing otherwise. Paths made
// of names from outside (a server's list) go through this before anything is opened, in
// addition to the checks of the names themselves.
std::optional<std::string> PathBelow(const std::string& folder, std::string_view relative);

// Creates the folder and its parents; an existing folder is no error.
bool CreateFolders(const std::string& path);

// Copies a file over another, atomically: the bytes go to a temporary name in the target's
// folder, are flushed to the medium, and the temporary file is renamed over the target (and
// the folder flushed), so a failure never leaves a truncated file under the final name; the
// temporary file is removed on failure. A read-only target is replaced. Like a Windows copy,
// the new file takes the source's read-only bit and modification time; setting other
// attributes is the caller's business. On failure `error` (when given) says why.
bool CopyFileReplacing(const std::string& source, const std::string& target,
                       std::string* error = nullptr);

// Writes bytes to a file atomically in the same way. With `permissions` the file gets exactly
// those permission bits (0600 for a file only its owner may read); without, a replaced file
// keeps its permission bits (read-only included) and a new one gets 0666 less the umask. A
// symbolic link at the path is replaced by the file, not followed.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr,
                         std::optional<unsigned> permissions = std::nullopt);

enum class ReadStatus { Read, Missing, Failed };

// Reads a whole file into `bytes` (emptied first). Missing when there is no such file; Failed
// when it cannot be opened or read (a folder, no permission, an I/O error).
ReadStatus ReadWholeFile(const std::string& path, std::string& bytes);

// Flushes a written file to its medium.
bool SyncFile(const std::string& path);

// Removes a folder with everything in it, read-only files and folders included; symbolic links
// inside are removed, never followed. True when the folder is gone afterwards (also when it
// did not exist); false, touching nothing, when the path is not a folder.
bool DeleteTree(const std::string& path);

} // namespace korvex::platform
