#pragma once

#include <string>
#include <vector>

namespace korvex::test {

// Builds a package of `tree` with korvex-make-package. `configBlock` becomes the
// configuration block. Fails the calling test when the builder fails.
void MakePackage(const std::string& tree, const std::string& output, const std::string& code,
                 const std::string& configBlock, const std::vector<std::string>& extraArgs = {});

// True when the file's attributes carry the read-only bit.
bool IsReadOnly(const std::string& path);

// A tmpfs of the given size mounted on `path` for the life of the object, standing for a small
// or read-only card. Needs the right to mount (root); Mounted() says whether it worked.
class SmallVolume {
public:
    // `options` are further tmpfs mount options ("nr_inodes=100").
    SmallVolume(const std::string& path, const std::string& size, const std::string& options = {});
    ~SmallVolume();
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool Mounted() const { return mounted_; }
    // Makes the volume read-only; false when that fails.
    bool MakeReadOnly();
    // Mounts it again writable with the given tmpfs options; false when that fails.
    bool Remount(const std::string& options);

private:
    std::string path_;
    bool mounted_ = false;
};

} // namespace korvex::test
