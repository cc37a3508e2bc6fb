#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvex {

// Helpers over a folder tree on disk, used to adjust and measure an unpacked package.

// The full path of the first file named `name` (ASCII case ignored) in the tree, searching
// depth-first in the order the file system lists each folder: a sub-folder is searched
// completely when it is met. Names beginning with "." are skipped, folders and files alike.
// The result keeps the file's own case. Nothing when no file matches.
std::optional<std::string> FindFileInTree(const std::string& folder, const std::string& name);

// Sum of the low 32 bits of every file's size in the tree, in 32-bit arithmetic (it wraps).
// 0 for a folder that cannot be listed.
std::uint32_t FolderSize(const std::string& folder);

// `folder` + '/' + `name`, with no doubled separator.
std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace korvex
