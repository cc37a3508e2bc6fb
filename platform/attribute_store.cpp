/*
 * Converts between Windows attribute bits and what a file system can hold. The POSIX store derives
 * read-only from owner write and directory from the file type, and writes read-only back through
 * chmod. The FAT store adds hidden, system and archive through the vfat attribute ioctls on top of
 * that. AttributeStoreFor picks a store per path by the file system's magic number. The free
 * functions do the bit arithmetic, so the stores only do I/O.
 */
#include "platform/attribute_store.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/file_handle.h"
#include "platform/file_system.h"

namespace korvex::platform {
namespace {

// Bits that only the FAT ioctls carry; read-only stays with the mode bits.
constexpr std::uint32_t kFatKeptBits = kAttrHidden | kAttrSystem | kAttrArchive;
constexpr mode_t kAllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Nothing when the file cannot be opened or the ioctl fails, for instance on a file system without
// it.
std::optional<std::uint32_t> ReadFatAttributes(const std::string& path)
{
    const FileHandle file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::uint32_t fatAttributes = 0;
    if (!file.IsOpen() || ioctl(file.Get(), FAT_IOCTL_GET_ATTRIBUTES, &fatAttributes) != 0) {
        return std::nullopt;
    }
    return fatAttributes;
}

} // namespace

std::uint32_t AttributesFromMode(mode_t mode)
{
    std::uint32_t attributes = 0;
    if (S_ISDIR(mode)) {
        attributes |= kAttrDirectory;
    }
    if ((mode & S_IWUSR) == 0) {
        attributes |= kAttrReadOnly;
    }
    // The normal bit stands alone, only for a writable non-directory.
    return attributes == 0 ? kAttrNormal : attributes;
}

mode_t ModeForAttributes(mode_t mode, std::uint32_t attributes, mode_t umask)
{
    const mode_t permissions = mode & 07777;
    if ((attributes & kAttrReadOnly) != 0) {
        return permissions & ~kAllWriteBits;
    }
    if ((permissions & S_IWUSR) != 0) {
        return permissions;
    }
    // Others may write only where they may read and where the umask lets them.
    const mode_t readers = (permissions & (S_IRGRP | S_IROTH)) >> 1;
    return permissions | S_IWUSR | (readers & ~umask);
}

std::uint32_t MergeFatAttributes(std::uint32_t posixAttributes, std::uint32_t fatAttributes)
{
    // Normal is dropped before merging so it never sits beside hidden or system, and it comes back
    // only when nothing else is set.
    const std::uint32_t merged = (posixAttributes & ~kAttrNormal) | (fatAttributes & kFatKeptBits);
    return merged == 0 ? kAttrNormal : merged;
}

std::uint32_t FatAttributesFor(std::uint32_t attributes, bool isDirectory)
{
    // The directory bit comes from the file's real type, not from `attributes`; normal is not
    // stored.
    return (attributes & (kAttrReadOnly | kFatKeptBits)) | (isDirectory ? kAttrDirectory : 0);
}

mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        constexpr std::string_view kKey = "Umask:";
        if (line.starts_with(kKey)) {
            // Parsed as octal, so "Umask:\t0022" gives 022; strtoul skips the leading whitespace.
            return static_cast<mode_t>(std::strtoul(line.c_str() + kKey.size(), nullptr, 8));
        }
    }
    return 022; // the usual mask, for kernels that do not report it
}

std::optional<std::uint32_t> PosixAttributeStore::Get(const std::string& path) const
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return AttributesFromMode(info.st_mode);
}

bool PosixAttributeStore::Set(const std::string& path, std::uint32_t attributes) const
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    // Only giving write permission back to a file its owner cannot write looks at the umask;
    // reading it costs a read of /proc, once per file when a tree is copied.
    const bool givesWriteBack = (attributes & kAttrReadOnly) == 0 && (info.st_mode & S_IWUSR) == 0;
    const mode_t mask = givesWriteBack ? CurrentUmask() : 0;
    const mode_t wanted = ModeForAttributes(info.st_mode, attributes, mask);
    // chmod runs only when the mode would actually change.
    return wanted == (info.st_mode & 07777) || chmod(path.c_str(), wanted) == 0;
}

std::optional<std::uint32_t> FatAttributeStore::Get(const std::string& path) const
{
    const std::optional<std::uint32_t> attributes = posix_.Get(path);
    if (!attributes) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> fatAttributes = ReadFatAttributes(path);
    // When the ioctl fails, the POSIX-derived bits are returned alone.
    return fatAttributes ? MergeFatAttributes(*attributes, *fatAttributes) : *attributes;
}

bool FatAttributeStore::Set(const std::string& path, std::uint32_t attributes) const
{
    if (!posix_.Set(path, attributes)) {
        return false;
    }
    const FileHandle file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.IsOpen() && fstat(file.Get(), &info) == 0) {
        std::uint32_t fatAttributes = FatAttributesFor(attributes, S_ISDIR(info.st_mode));
        // The ioctl's result is not checked, so a refused FAT bit still returns true once the
        // POSIX part succeeded.
        ioctl(file.Get(), FAT_IOCTL_SET_ATTRIBUTES, &fatAttributes);
    }
    return true;
}

const AttributeStore& AttributeStoreFor(const std::string& path)
{
    static const PosixAttributeStore posixStore;
    static const FatAttributeStore fatStore;
    struct statfs volume {};
    // When statfs fails, the POSIX store is used; both stores are built once and shared.
    if (statfs(path.c_str(), &volume) == 0 && volume.f_type == MSDOS_SUPER_MAGIC) {
        return fatStore;
    }
    return posixStore;
}

} // namespace korvex::platform
