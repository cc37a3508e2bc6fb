#pragma once

#include <cstdint>

namespace korvex::local_update_text {

// Ids of the language library texts a local install shows.
inline constexpr std::uint32_t kNothingCheckedId = 154;  // the install found no checked package
inline constexpr std::uint32_t kFinishedId = 157;        // the run has ended
inline constexpr std::uint32_t kNoDeviceId = 170;        // no device card is chosen or present
inline constexpr std::uint32_t kNotEnoughSpaceId = 1130; // the checked packages do not fit
inline constexpr std::uint32_t kScanningId = 1131;       // a package folder is being scanned
inline constexpr std::uint32_t kVerifyingId = 1162;      // a package is being read back

} // namespace korvex::local_update_text
