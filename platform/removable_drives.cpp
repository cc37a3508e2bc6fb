#include "platform/removable_drives.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

namespace korvex::platform {

namespace {

struct MountInfoEntry {
    std::string device; // "major:minor"
    std::string root;   // the folder of the file system that is mounted
    std::string mountPoint;
    bool readOnly = false;
};

// Mount points in the mount table carry blanks, tabs, line feeds and backslashes as octal
// escapes such as "\040".
std::string UnescapeMountField(std::string_view field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto isOctal = [&](std::size_t at) {
            return at < field.size() && field[at] >= '0' && field[at] <= '7';
        };
        if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
            text += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

bool HasOption(const std::string& options, std::string_view option)
{
    std::istringstream in(options);
    for (std::string item; std::getline(in, item, ',');) {
        if (item == option) {
            return true;
        }
    }
    return false;
}

// One line of /proc/self/mountinfo: "id parent major:minor root mountpoint options
// [optional fields] - fstype source superoptions". False for a line that does not parse.
// A device number as the mount table writes it, "<major>:<minor>": it becomes a name below
// the device tree, so nothing else may reach the path.
bool IsDeviceNumber(std::string_view device)
{
    const std::size_t colon = device.find(':');
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.size() <= 10 &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return colon != std::string_view::npos && digits(device.substr(0, colon)) &&
           digits(device.substr(colon + 1));
}

bool ParseMountInfoLine(const std::string& line, MountInfoEntry& entry)
{
    std::istringstream in(line);
    std::string id, parent, device, root, mountPoint, options, field;
    if (!(in >> id >> parent >> device >> root >> mountPoint >> options)) {
        return false;
    }
    while (in >> field && field != "-") {
    }
    std::string fsType, source, superOptions;
    if (field != "-" || !(in >> fsType >> source >> superOptions) || !IsDeviceNumber(device)) {
        return false;
    }
    entry.device = device;
    entry.root = UnescapeMountField(root);
    entry.mountPoint = UnescapeMountField(mountPoint);
    entry.readOnly = HasOption(options, "ro") || HasOption(superOptions, "ro");
    return true;
}

bool ReadsOne(const std::filesystem::path& attribute)
{
    std::ifstream in(attribute);
    char flag = '0';
    return static_cast<bool>(in >> flag) && flag == '1';
}

// `root` is the sysfs root, made canonical.
bool IsRemovableBlockDevice(const std::filesystem::path& root, const std::string& device)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path devicePath = fs::canonical(root / "dev" / "block" / device, error);
    if (error) {
        return false; // no block device behind it: a virtual or network file system
    }
    // The bus shows in the device's place in the tree, below the root.
    const std::string place = devicePath.lexically_relative(root).generic_string();
    if (place.find("/usb") != std::string::npos || place.find("/mmc") != std::string::npos) {
        return true;
    }
    const fs::path disk =
        fs::exists(devicePath / "partition", error) ? devicePath.parent_path() : devicePath;
    return ReadsOne(disk / "removable");
}

// Every line of the mount table that parses, in the table's order.
std::vector<MountInfoEntry> ReadMountTable(const MountTableSource& source)
{
    std::vector<MountInfoEntry> entries;
    std::ifstream in(source.mountInfoPath);
    for (std::string line; std::getline(in, line);) {
        MountInfoEntry entry;
        if (ParseMountInfoLine(line, entry)) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

} // namespace

std::string WithTrailingSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::vector<RemovableDrive> ListRemovableDrives(const MountTableSource& source)
{
    std::vector<RemovableDrive> drives;
    std::error_code error;
    const std::filesystem::path sysfsRoot = std::filesystem::canonical(source.sysfsRoot, error);
    if (error) {
        return drives; // no device can be judged
    }
    std::set<std::string> devicesSeen;
    for (MountInfoEntry& entry : ReadMountTable(source)) {
        if (entry.root != "/" || devicesSeen.count(entry.device) != 0 ||
            !IsRemovableBlockDevice(sysfsRoot, entry.device)) {
            continue;
        }
        devicesSeen.insert(entry.device);
        drives.push_back({WithTrailingSlash(std::move(entry.mountPoint)), entry.readOnly});
    }
    return drives;
}

std::vector<std::string> ListMountPoints(const MountTableSource& source)
{
    std::vector<std::string> mountPoints;
    for (MountInfoEntry& entry : ReadMountTable(source)) {
        mountPoints.push_back(WithTrailingSlash(std::move(entry.mountPoint)));
    }
    return mountPoints;
}

} // namespace korvex::platform
