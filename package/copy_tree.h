#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvex {

// Copies every file and folder of `source` into `destination` (an existing folder), replacing
// files of the same name and leaving other files there alone. Each file is replaced
// atomically: a failure never leaves a truncated file under the final name. A file that
// existed keeps its attributes (a read-only file is replaced and stays read-only); a new file
// takes those of its source. After each file, `fileCopied` receives its size (low 32 bits).
// Stops at the first failure and returns false with the reason in `error` (when given): a
// removed card, a full card or a read-only card, or a source folder that cannot be listed.
bool CopyTree(const std::string& source, const std::string& destination,
              const std::function<void(std::uint32_t)>& fileCopied, std::string* error = nullptr);

// Free bytes the destination's volume needs for CopyTree to succeed: what the copied files
// add beyond the files they replace, plus room for the largest file, which exists twice
// while it replaces its old copy. File system allocation slack is not counted. The same walk
// gives `treeSize` (when given) the value FolderSize(source) has, so a caller needing both
// reads the tree once.
std::uint64_t CopySpaceNeeded(const std::string& source, const std::string& destination,
                              std::uint32_t* treeSize = nullptr);

} // namespace korvex
