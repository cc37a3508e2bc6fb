#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvex {

// Texts of a language library by id; an empty text when the library has none.
using TextSource = std::function<std::string(std::uint32_t)>;

// The text with each placeholder %1 .. %9 replaced by the value in that position, in one pass,
// so that a value holding "%2" stays as it is. A placeholder without a value is kept.
std::string FillPlaceholders(const std::string& text, const std::vector<std::string>& values);

} // namespace korvex
