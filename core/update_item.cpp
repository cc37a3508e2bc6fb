/*
 * Builds package file names and queued items from a make, version and language. An item is marked
 * as device software by a make comparison that ignores letter case.
 */
#include "core/update_item.h"

#include "platform/code_page.h"

namespace korvex {

bool IsDeviceSoftware(std::string_view make)
{
    return platform::EqualsIgnoreAsciiCase(make, kDeviceSoftwareMake);
}

std::string PackageFileName(std::string_view name, std::string_view version,
                            std::string_view language)
{
    std::string fileName;
    fileName.append(name).append("_").append(version).append("_").append(language).append(".Zip");
    return fileName;
}

UpdateItem QueuedItem(std::string name, std::string version, std::string language, std::int32_t row)
{
    UpdateItem item;
    // The file name and the device-software flag are computed before name is moved from below;
    // reordering would build them from a moved-from string.
    item.fileName = PackageFileName(name, version, language);
    item.deviceSoftware = IsDeviceSoftware(name);
    item.name = std::move(name);
    item.version = std::move(version);
    item.language = std::move(language);
    item.row = row;
    return item;
}

} // namespace korvex
