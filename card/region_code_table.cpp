/*
 * Finds the region code for a language id by scanning the fixed table in order.
 */
#include "card/region_code_table.h"

namespace korvex {

std::string RegionCodeForLanguage(std::uint16_t langId)
{
    for (const RegionCode& region : RegionCodeTable) {
        if (region.languageId == langId) {
            return std::string(region.code);
        }
    }
    return "EN";
}

} // namespace korvex
