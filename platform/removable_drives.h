#pragma once

#include <string>
#include <vector>

namespace korvex::platform {

// Where the mount table and the kernel's device tree are read from. Tests point both at
// files they built; the program uses the defaults.
struct MountTableSource {
    std::string mountInfoPath = "/proc/self/mountinfo";
    std::string sysfsRoot = "/sys";
};

// A mounted removable drive: the folder it is mounted on and whether it is mounted read-only.
struct RemovableDrive {
    std::string mountPoint; // ends in '/'
    bool readOnly = false;
};

// The mounted file systems whose block device is removable: marked removable by the kernel
// (the device itself or, for a partition, its disk), or attached through a USB or MMC bus,
// which covers the built-in SD readers that report themselves as fixed. Each device is listed
// once, with the first mount of its whole file system; bind mounts of a sub-folder are left
// out. Only the mount table and the device tree are read, never a device, so a reader
// without media cannot block the listing. The order is that of the mount table.
std::vector<RemovableDrive> ListRemovableDrives(const MountTableSource& source = {});

// The folder with a '/' at its end, as drive roots and mount points are written.
std::string WithTrailingSlash(std::string folder);

// Every mount point of the mount table, each ending in '/', in the table's order (a folder
// mounted on twice is listed twice).
std::vector<std::string> ListMountPoints(const MountTableSource& source = {});

} // namespace korvex::platform
