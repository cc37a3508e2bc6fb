#pragma once

#include <string>
#include <string_view>

namespace korvex {

// Names of the device card's layout. Cards are FAT, whose names compare ignoring case, so the
// program looks every one of them up ignoring ASCII case and uses the spelling the card has.
inline constexpr std::string_view kProductFolderName = "Brindlemar";
inline constexpr std::string_view kConfigFileName = "cfg.ini";
inline constexpr std::string_view kVehiclesFolderName = "Vehicles";
inline constexpr std::string_view kMakeIconName = "ICON.BMP";
inline constexpr std::string_view kDiagProgramName = "diag.bin";

// folder + name, with name spelled as the folder stores it when an entry matches it ignoring
// case, and as given otherwise (so the path can still be created). folder ends in '/'.
std::string JoinIgnoringCase(const std::string& folder, std::string_view name);

// The product folder on the card at drive (a root ending in '/'); the result ends in '/'.
std::string ProductFolder(const std::string& drive);

// The device configuration file on the card at drive.
std::string ConfigFilePath(const std::string& drive);

// The root of the installed vehicle software on the card at drive; the result ends in '/'.
std::string VehiclesFolder(const std::string& drive);

// The folder of one version of a make below vehiclesRoot (ending in '/'), with make and version
// spelled as the card stores them (the inventory keeps make names in lower case); the result
// ends in '/'.
std::string VersionFolder(const std::string& vehiclesRoot, std::string_view make,
                          std::string_view version);

} // namespace korvex
