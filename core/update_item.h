#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
    // The device's own software rather than a vehicle's: decided from the make when the item
    // is made (QueuedItem), and handed to the installer as it is.
    bool deviceSoftware = false;

    bool operator==(const UpdateItem&) const = default;
};

// The make under which the device's own software is listed and packaged.
inline constexpr std::string_view kDeviceSoftwareMake = "ViriruRira";

// Whether a package of this make is the device's own software (letter case ignored).
bool IsDeviceSoftware(std::string_view make);

// "<name>_<version>_<language>.Zip": the package's name on the wire and in the download folder.
std::string PackageFileName(std::string_view name, std::string_view version,
                            std::string_view language);

// An item to download and install: its file name made from the three fields and whether it is
// the device software decided from its make.
UpdateItem QueuedItem(std::string name, std::string version, std::string language,
                      std::int32_t row);

} // namespace korvex
