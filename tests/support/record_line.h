#pragma once

#include <string>

namespace korvex::test {

// One line of a list file in UTF-16LE: each character of the ASCII `fileName` as a 16-bit
// unit, then "\r\n" (as single bytes, the way the list files hold it).
std::string RecordLine(const std::string& fileName);

} // namespace korvex::test
