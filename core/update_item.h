#pragma once

#include <cstdint>
#include <string>

namespace korvex {

// One vehicle software package as the online update, the deletion page and their workers
// pass it around. Copied by value.
struct UpdateItem {
    std::string name;      // vehicle make; also the make folder on the card
    std::string version;   // software version; also the version folder on the card
    std::string language;  // language code, e.g. "EN"
    std::string fileName;  // package file name, "<name>_<version>_<language>.Zip"
    std::string targetDir; // destination folder on the card
    std::int32_t row = -1; // the item's row in the online page's list; -1 when it has none

    bool operator==(const UpdateItem&) const = default;
};

} // namespace korvex
