#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvex {

// One region of the fixed table: a Windows language id, the two-letter code the card's
// per-version language files use ("cfg_CN.ini"), and the region's name in Chinese.
struct RegionCode {
    std::uint32_t languageId;
    std::string_view code;
    std::string_view name;
};

// Searched in this order. Note the codes that are not country codes: 0x0409 gives "EN",
// Danish "DA" and Persian "FA".
inline constexpr std::array<RegionCode, 18> RegionCodeTable = {{
    {0x0804, "CN", "中国大陆"},
    {0x0404, "TW", "中国台湾"},
    {0x0C04, "HK", "中国香港"},
    {0x0409, "EN", "英国"},
    {0x0411, "JP", "日本"},
    {0x040C, "FR", "法国"},
    {0x0419, "RU", "俄罗斯"},
    {0x0407, "DE", "德国"},
    {0x0405, "CZ", "捷克"},
    {0x0406, "DA", "丹麦"},
    {0x0413, "NL", "荷兰"},
    {0x3801, "AE", "阿拉伯联合酋长国"},
    {0x0401, "SA", "沙特阿拉伯"},
    {0x0429, "FA", "波斯"},
    {0x0410, "IT", "意大利"},
    {0x040A, "ES", "西班牙"},
    {0x042A, "VI", "越南"},
    {0x0415, "PL", "波兰"},
}};

// The code of the first table entry for the language id, or "EN" when there is none.
std::string RegionCodeForLanguage(std::uint16_t langId);

} // namespace korvex
