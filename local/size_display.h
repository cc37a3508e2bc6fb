#pragma once

#include <cstdint>
#include <string>

namespace korvex {

// The two size values the local-update page shows beside its labels.
struct SizeDisplay {
    std::string selectedText;    // the checked packages' total: "<n> KB", "<n.n> MB" or "<n.n> GB"
    std::string remainingText;   // what is left on the card after them, or "---" without a card
    bool notEnoughSpace = false; // the total exceeds the free space; remainingText is then empty
};

// Describes the total against the free space of the volume holding `drive` (a card root, or
// empty when no device is chosen). A volume whose free space cannot be read counts as no card.
SizeDisplay DescribeSizes(std::uint64_t selectedTotal, const std::string& drive);

} // namespace korvex
