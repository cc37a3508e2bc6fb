#include "platform/ini_file.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/code_page.h"
#include "platform/file_system.h"

namespace korvex::platform {
namespace {

constexpr std::string_view kBlanks = " \t\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// One line of the file: its text without the line ending, and where it lies in the file.
struct Line {
    std::string_view text;
    std::size_t begin = 0; // offset of the first byte
    std::size_t end = 0;   // offset after the line ending
};

// Splits at LF, CR LF and a lone CR.
std::vector<Line> SplitLines(std::string_view bytes)
{
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t stop = bytes.find_first_of("\r\n", begin);
        std::size_t end = stop;
        if (stop == std::string_view::npos) {
            stop = end = bytes.size();
        } else if (bytes[stop] == '\r' && stop + 1 < bytes.size() && bytes[stop + 1] == '\n') {
            end = stop + 2;
        } else {
            end = stop + 1;
        }
        lines.push_back({bytes.substr(begin, stop - begin), begin, end});
        begin = end;
    }
    if (!lines.empty() && lines.front().text.starts_with(kUtf8Bom)) {
        lines.front().text.remove_prefix(kUtf8Bom.size());
    }
    return lines;
}

// A section header "[name]" (text after the last ']' is ignored): the trimmed name.
std::optional<std::string_view> SectionName(std::string_view line)
{
    const std::string_view text = Trim(line);
    const std::size_t close = text.rfind(']');
    if (!text.starts_with('[') || close == std::string_view::npos) {
        return std::nullopt;
    }
    return Trim(text.substr(1, close - 1));
}

struct KeyLine {
    std::string_view name;  // trimmed
    std::string_view value; // trimmed, quotes kept
};

// A "key=value" line; comment lines (';') and lines without '=' hold no key.
std::optional<KeyLine> ParseKey(std::string_view line)
{
    const std::string_view text = Trim(line);
    const std::size_t equals = text.find('=');
    if (text.starts_with(';') || equals == std::string_view::npos) {
        return std::nullopt;
    }
    return KeyLine{Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
}

// Where a section and a key were found among the lines.
struct Location {
    std::optional<std::size_t> section; // index of the section header line
    std::optional<std::size_t> key;     // index of the key line
    std::size_t lastContentLine = 0;    // last non-blank line of the section
};

// Only the first section of a name is looked at, and in it the first key of a name.
Location Find(const std::vector<Line>& lines, std::string_view section, std::string_view key)
{
    Location location;
    section = Trim(section);
    key = Trim(key);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::string_view> name = SectionName(lines[i].text);
        if (location.section) {
            if (name) {
                break;
            }
            if (!Trim(lines[i].text).empty()) {
                location.lastContentLine = i;
            }
            const std::optional<KeyLine> keyLine = ParseKey(lines[i].text);
            if (keyLine && EqualsIgnoreAsciiCase(keyLine->name, key)) {
                location.key = i;
                break;
            }
        } else if (name && EqualsIgnoreAsciiCase(*name, section)) {
            location.section = i;
            location.lastContentLine = i;
        }
    }
    return location;
}

// Drops one pair of matching quotes around the value.
std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The value of the key, or nothing when the file, the section or the key is absent.
std::optional<std::string> FindValue(const std::string& path, std::string_view section,
                                     std::string_view key)
{
    std::string bytes;
    if (ReadWholeFile(path, bytes) != ReadStatus::Read) {
        return std::nullopt;
    }
    const std::vector<Line> lines = SplitLines(bytes);
    const Location location = Find(lines, section, key);
    if (!location.key) {
        return std::nullopt;
    }
    return std::string(Unquote(ParseKey(lines[*location.key].text)->value));
}

// The line ending the file already uses; CR LF for a file without one.
std::string_view LineEndingOf(std::string_view bytes)
{
    const std::size_t stop = bytes.find_first_of("\r\n");
    if (stop == std::string_view::npos) {
        return "\r\n";
    }
    if (bytes[stop] == '\n') {
        return "\n";
    }
    return stop + 1 < bytes.size() && bytes[stop + 1] == '\n' ? "\r\n" : "\r";
}

bool EndsWithLineEnding(std::string_view bytes)
{
    return bytes.ends_with('\n') || bytes.ends_with('\r');
}

// Names and values that would change the file's structure when written as they are.
bool IsWritable(std::string_view section, std::string_view key, std::string_view value)
{
    const auto hasLineBreak = [](std::string_view text) {
        return text.find_first_of("\r\n") != std::string_view::npos;
    };
    if (section.empty() || key.empty() || hasLineBreak(section) || hasLineBreak(key) ||
        hasLineBreak(value)) {
        return false;
    }
    return section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           !key.starts_with('[') && !key.starts_with(';');
}

// The file's bytes with the key set: the key's line rewritten, or a new key line after the
// section's last non-blank line, or a new section at the end.
std::string WithKeySet(std::string_view bytes, std::string_view section, std::string_view key,
                       std::string_view value)
{
    const std::vector<Line> lines = SplitLines(bytes);
    const Location location = Find(lines, section, key);
    const std::string_view eol = LineEndingOf(bytes);
    std::string result;
    if (location.key) {
        const Line& line = lines[*location.key];
        const std::size_t nameOffset =
            static_cast<std::size_t>(ParseKey(line.text)->name.data() - bytes.data());
        const std::size_t textEnd =
            static_cast<std::size_t>(line.text.data() - bytes.data()) + line.text.size();
        result.append(bytes.substr(0, nameOffset));
        result.append(ParseKey(line.text)->name).append("=").append(value);
        result.append(bytes.substr(textEnd));
    } else if (location.section) {
        const std::size_t insertAt = lines[location.lastContentLine].end;
        const std::string_view before = bytes.substr(0, insertAt);
        result.append(before);
        if (!EndsWithLineEnding(before)) {
            result.append(eol);
        }
        result.append(key).append("=").append(value).append(eol);
        result.append(bytes.substr(insertAt));
    } else {
        result.append(bytes);
        if (!bytes.empty() && !EndsWithLineEnding(bytes)) {
            result.append(eol);
        }
        result.append("[").append(section).append("]").append(eol);
        result.append(key).append("=").append(value).append(eol);
    }
    return result;
}

// Parses like the Windows profile functions: blanks, a sign, then decimal digits or "0x" and
// hex digits, up to the first other character. Overflow wraps around as it does there.
int ParseProfileInt(std::string_view text)
{
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            break;
        }
        value = value * base + digit;
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<int>(value);
}

} // namespace

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view defaultValue)
{
    return FindValue(path, section, key).value_or(std::string(defaultValue));
}

int ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                   int defaultValue)
{
    const std::optional<std::string> value = FindValue(path, section, key);
    return value ? ParseProfileInt(*value) : defaultValue;
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    if (!IsWritable(section, key, value)) {
        return false;
    }
    std::string bytes;
    if (ReadWholeFile(path, bytes) == ReadStatus::Failed) {
        return false;
    }
    return WriteFileAtomically(path, WithKeySet(bytes, section, key, value));
}

} // namespace korvex::platform
