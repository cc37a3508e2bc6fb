/*
 * Parses a strings file line by line into a map from id to UTF-8 text, stopping at the first bad
 * line. Each kept line is split at its first tab. The part before the tab must be a plain decimal
 * id, and the part after is unescaped and checked as UTF-8 before it is stored.
 */
#include "strings_file.h"

#include <charconv>

#include "platform/code_page.h"

namespace korvex::tools {
namespace {

std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        // A backslash at the very end of the text is rejected.
        if (++i == text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case '\\':
            out.push_back('\\');
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text)
{
    // Text counts as valid only if converting it to UTF-16 and back gives identical bytes.
    return platform::Utf16ToUtf8(platform::Utf8ToUtf16(text)) == text;
}

} // namespace

std::optional<std::map<std::uint16_t, std::string>> ParseStringsFile(std::string_view content,
                                                                     std::string& error)
{
    std::map<std::uint16_t, std::string> texts;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    // A final newline adds no extra empty line, because the loop ends once start reaches the end.
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) {
            end = content.size();
        }
        std::string_view line = content.substr(start, end - start);
        start = end + 1;
        // Every line is counted, including the empty and comment lines that are skipped, so error
        // numbers match the file.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            // Strips the carriage return of CRLF line endings.
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        auto fail = [&](const std::string& reason) {
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            return std::nullopt;
        };
        // Only the first tab splits the line; later tabs belong to the text.
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return fail("expected <id><TAB><text>");
        }
        const std::string_view idText = line.substr(0, tab);
        std::uint16_t id = 0;
        const auto [rest, status] =
            std::from_chars(idText.data(), idText.data() + idText.size(), id);
        // from_chars rejects signs, values above 65535 and any trailing characters such as spaces.
        if (status != std::errc() || rest != idText.data() + idText.size() || idText.empty()) {
            return fail("the id is not a number from 0 to 65535");
        }
        const auto text = Unescape(line.substr(tab + 1));
        if (!text) {
            return fail("unknown escape; use \\n, \\t or \\\\");
        }
        if (!IsValidUtf8(*text)) {
            return fail("the text is not valid UTF-8");
        }
        // emplace fails for an id already present, and this rejects it.
        if (!texts.emplace(id, *text).second) {
            return fail("id " + std::to_string(id) + " is given twice");
        }
    }
    return texts;
}

} // namespace korvex::tools
