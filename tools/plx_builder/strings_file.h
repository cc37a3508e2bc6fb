#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::tools {

// Parses the texts of a language: one text per line as "<id><TAB><text>" in UTF-8. Empty
// lines and lines starting with '#' are skipped. In the text, "\n" stands for a line break,
// "\t" for a tab and "\\" for a backslash. Nothing, with "line N: reason" in `error`, for a
// line without a tab, an id that is not a number from 0 to 65535, an id given twice, an
// unknown escape or text that is not valid UTF-8.
std::optional<std::map<std::uint16_t, std::string>> ParseStringsFile(std::string_view content,
                                                                     std::string& error);

} // namespace korvex::tools
