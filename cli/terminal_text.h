#pragma once

#include <string>
#include <string_view>

namespace korvex::cli {

// korvex-cli prints names and texts that came from a server, a package or a card. A terminal
// acts on the control characters in them (an escape sequence clears or recolours the screen,
// a carriage return overwrites a line), so everything the program prints, on stdout and
// stderr alike, is made printable here first.

// The text with every control character (C0, DEL and C1) replaced by '?', so that an escape
// sequence shows as plain characters; bytes that are not UTF-8 become U+FFFD.
std::string PrintableText(std::string_view text);

// printf-style formatting into a text, for lines with aligned columns.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);

// Writes the text, made printable, and a line end to stdout (PrintLine) or stderr
// (PrintErrorLine).
void PrintLine(std::string_view text);
void PrintErrorLine(std::string_view text);

} // namespace korvex::cli
