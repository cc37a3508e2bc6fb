#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::zip {

// Longest stored name and longest output path the reader takes: 259 bytes of name, and 259
// UTF-16 code units of path, the sizes of the buffers names and paths have always fitted in.
inline constexpr std::size_t kMaxNameBytes = 259;
inline constexpr std::size_t kMaxPathUnits = 259;

// A stored name or output path as a path relative to the extraction root, with every '\'
// turned into '/' (archives made on Windows separate folders with '\'). Nothing when the path
// is empty, longer than kMaxPathUnits, holds a zero byte, is absolute ('/' or '\' first),
// starts with a drive ("C:"), or has a ".." component anywhere: such an entry would land
// outside the root, so it is refused rather than rewritten.
std::optional<std::string> SafeRelativePath(std::string_view path);

} // namespace korvex::zip
