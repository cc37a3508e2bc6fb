/*
 * Fixtures for the package tests. MakePackage writes the configuration block to a temporary file
 * beside the output, runs the package builder with the tree, the code and that file, then removes
 * the file. SmallVolume mounts a tmpfs of a given size on a folder for as long as the object
 * lives; it can then remount it read-only or with other options. Mounting needs the right to
 * mount, and when that is missing Mounted() is false so the tests can skip.
 */
#include "package_fixtures.h"

#include "platform/file_system.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/mount.h>

namespace korvex::test {

void MakePackage(const std::string& tree, const std::string& output, const std::string& code,
                 const std::string& configBlock, const std::vector<std::string>& extraArgs)
{
    const std::string configPath = output + ".cfg";
    WriteFile(configPath, configBlock);
    std::vector<std::string> command = {
        PackageBuilderPath(), "--tree", tree,   "--code", code,  "--config",
        configPath,           "--info", "Test", "-o",     output};
    command.insert(command.end(), extraArgs.begin(), extraArgs.end());
    const CommandResult result = RunCommand(command);
    // Removed before the check, so the temporary file is gone whether or not the builder
    // succeeded.
    std::filesystem::remove(configPath);
    // ASSERT_EQ returns from this helper only; the calling test is marked failed but keeps
    // running.
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

bool IsReadOnly(const std::string& path)
{
    const auto attributes = platform::GetFileAttributes(path);
    return attributes && (*attributes & platform::kAttrReadOnly) != 0;
}

SmallVolume::SmallVolume(const std::string& path, const std::string& size,
                         const std::string& options)
    : path_(path)
{
    std::filesystem::create_directories(path);
    // With size "1m" and no options this gives "size=1m,mode=0700".
    const std::string all = "size=" + size + ",mode=0700" + (options.empty() ? "" : "," + options);
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, all.c_str()) == 0;
}

SmallVolume::~SmallVolume()
{
    if (mounted_) {
        // MNT_DETACH unmounts even while files on the volume are still open.
        umount2(path_.c_str(), MNT_DETACH);
    }
}

bool SmallVolume::MakeReadOnly()
{
    // A remount keeps the volume's contents and only turns off writing.
    return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool SmallVolume::Remount(const std::string& options)
{
    return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
}

} // namespace korvex::test
