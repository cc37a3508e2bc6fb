#pragma once

#include <cstdint>

namespace korvex::deletion_text {

// Ids of the language library texts a deletion shows.
inline constexpr std::uint32_t kConfirmId = 208;       // asks before the checked rows go
inline constexpr std::uint32_t kFailedId = 209;        // a version folder could not be read
inline constexpr std::uint32_t kFinishedId = 210;      // the deletion has finished
inline constexpr std::uint32_t kRowDoneSuffixId = 219; // follows the name of a deleted row
inline constexpr std::uint32_t kFilesLeftId = 1133;    // a row's files that could not be deleted

} // namespace korvex::deletion_text
