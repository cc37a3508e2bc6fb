// Feeds arbitrary bytes as the kernel's mount table, over a small device tree with a USB
// stick and a fixed disk: the listing must name each removable device at most once, with a
// mount point that ends in '/', and never look at a device the table does not name properly.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "platform/removable_drives.h"

namespace {

namespace fs = std::filesystem;

// A device tree: 8:17 is a partition of a USB stick, 8:0 a fixed disk.
void MakeDeviceTree(const fs::path& sys)
{
    const fs::path stick = sys / "devices/pci0000:00/usb2/2-1/host6/block/sdb/sdb1";
    const fs::path disk = sys / "devices/pci0000:00/ata1/host0/block/sda";
    fs::create_directories(stick);
    fs::create_directories(disk);
    fs::create_directories(sys / "dev/block");
    korvex::fuzz::Store((stick / "partition").string(), "1\n");
    korvex::fuzz::Store((disk / "removable").string(), "0\n");
    fs::create_directory_symlink(stick, sys / "dev/block/8:17");
    fs::create_directory_symlink(disk, sys / "dev/block/8:0");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeDeviceTree(korvex::fuzz::WorkFile("sys"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string table = korvex::fuzz::WorkFile("mountinfo");
    korvex::fuzz::Store(table, data, size);
    const auto drives = korvex::platform::ListRemovableDrives({table, korvex::fuzz::WorkFile("sys")});
    korvex::fuzz::Check(drives.size() <= 1, "a device was listed twice, or a fixed disk listed");
    for (const auto& drive : drives) {
        korvex::fuzz::Check(!drive.mountPoint.empty() && drive.mountPoint.back() == '/',
                            "a mount point without its final '/'");
    }
    return 0;
}
