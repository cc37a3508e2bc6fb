/*
 * Puts a zero byte after each character; for example, "ab" gives 'a', 0, 'b', 0, '\r', '\n'.
 */
#include "record_line.h"

namespace korvex::test {

std::string RecordLine(const std::string& fileName)
{
    std::string line;
    for (const char c : fileName) {
        line += c;
        line += '\0';
    }
    return line + "\r\n";
}

} // namespace korvex::test
