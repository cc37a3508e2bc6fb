/*
 * Fills numbered placeholders in one left-to-right pass.
 */
#include "core/text_source.h"

namespace korvex {

std::string FillPlaceholders(const std::string& text, const std::vector<std::string>& values)
{
    std::string filled;
    filled.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Example: "%1 of %2" with values {"3"} gives "3 of %2". A '%' before a non-digit, before
        // '0' or at the end is copied as it is.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto position = static_cast<std::size_t>(text[i + 1] - '1');
            if (position < values.size()) {
                filled += values[position];
                ++i;
                continue;
            }
        }
        filled += text[i];
    }
    return filled;
}

} // namespace korvex
