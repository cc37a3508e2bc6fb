/*
 * Makes text harmless on a terminal before it is written. PrintableText round-trips through UTF-16
 * to mask control units. PrintLine and PrintErrorLine pass every line through it. Format builds
 * printf-style text in two passes.
 */
#include "cli/terminal_text.h"

#include "platform/code_page.h"

#include <cstdarg>
#include <cstdio>

namespace korvex::cli {

std::string PrintableText(std::string_view text)
{
    std::u16string units = platform::Utf8ToUtf16(text);
    for (char16_t& unit : units) {
        // Masking UTF-16 units means a C1 code point, two bytes in UTF-8, is a single unit here
        // and is caught; units above 0x9F pass unchanged.
        if (unit < 0x20 || (unit >= 0x7F && unit <= 0x9F)) {
            unit = u'?';
        }
    }
    return platform::Utf16ToUtf8(units);
}

std::string Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list counting;
    va_copy(counting, arguments);
    // A null buffer only measures. The copy is needed because a va_list can be consumed once.
    // size()+1 leaves room for the terminator that std::string already holds. A negative length
    // (an encoding error) gives empty text.
    const int length = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    }
    va_end(arguments);
    return text;
}

namespace {

void WritePrintableLine(std::FILE* stream, std::string_view text)
{
    const std::string line = PrintableText(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
}

} // namespace

void PrintLine(std::string_view text)
{
    WritePrintableLine(stdout, text);
}

void PrintErrorLine(std::string_view text)
{
    WritePrintableLine(stderr, text);
}

} // namespace korvex::cli
