/*
 * Tests that RegionCodeForLanguage maps a language id in its table to a two-letter code and gives
 * EN for any other id, including 0.
 */
#include "card/region_code_table.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(RegionCodeForLanguage, TableEntriesAndEnglishForEverythingElse)
{
    struct Case {
        std::uint16_t language;
        const char* code;
    };
    const Case cases[] = {{0x0804, "CN"}, {0x0409, "EN"}, {0x0406, "DA"},
                          {0x0429, "FA"}, {0x3801, "AE"}, {0x0415, "PL"},
                          {0x0809, "EN"}, {0x0000, "EN"}, {0x1004, "EN"}};
    for (const Case& c : cases) {
        EXPECT_EQ(RegionCodeForLanguage(c.language), c.code) << std::hex << c.language;
    }
}

} // namespace
} // namespace korvex
