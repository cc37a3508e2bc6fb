/*
 * Builds paths on a card from the layout names, looking each part up inside the folder already
 * resolved, so every part takes the spelling the card stores.
 */
#include "card/card_layout.h"

#include "platform/file_system.h"

namespace korvex {

std::string JoinIgnoringCase(const std::string& folder, std::string_view name)
{
    // When no entry matches, the name is kept as given so the path can be created; nothing is
    // inserted between folder and name, so folder must end in '/'.
    const auto stored = platform::FindNameIgnoringCase(folder, name);
    return folder + (stored ? *stored : std::string(name));
}

std::string ProductFolder(const std::string& drive)
{
    return JoinIgnoringCase(drive, kProductFolderName) + "/";
}

std::string ConfigFilePath(const std::string& drive)
{
    return JoinIgnoringCase(ProductFolder(drive), kConfigFileName);
}

std::string VehiclesFolder(const std::string& drive)
{
    return JoinIgnoringCase(ProductFolder(drive), kVehiclesFolderName) + "/";
}

std::string VersionFolder(const std::string& vehiclesRoot, std::string_view make,
                          std::string_view version)
{
    // The make is resolved first and the version is then looked up inside that resolved make
    // folder.
    return JoinIgnoringCase(JoinIgnoringCase(vehiclesRoot, make) + "/", version) + "/";
}

} // namespace korvex
