/*
 * Tests how the program picks its executable, data, temporary and runtime folders from the XDG
 * variables, HOME, TMPDIR and the effective user id. Created folders get mode 0700 and are
 * returned with a trailing slash, and an empty string means refusal. A data folder open to others
 * is tightened to 0700. A per-user temporary folder that is open to others, a symlink, a file or
 * owned by someone else is refused and left as it is. Set changes variables and the fixture's
 * destructor restores them, so no test leaks settings into another.
 */
#include "platform/user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Owner the root-only tests give folders to, so they belong to a user other than the one running.
constexpr uid_t kOtherUser = 54321;

// Giving a folder to another user needs root; the tests that do so are skipped otherwise.
bool CanGiveAway()
{
    return geteuid() == 0;
}

// Sets environment variables for one test and puts the old values back afterwards.
class UserFoldersTest : public ::testing::Test {
protected:
    // Restores every variable Set touched, unsetting those that were unset before the test.
    ~UserFoldersTest() override
    {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    void Set(const std::string& name, const std::optional<std::string>& value)
    {
        // Only the first change to a name records its value, so later calls still restore what was
        // there before the test.
        if (saved_.find(name) == saved_.end()) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

    static mode_t PermissionsOf(const std::string& path)
    {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        // lstat reads a symlink's own mode, not its target's; the mask keeps permission, set-id
        // and sticky bits.
        return info.st_mode & 07777;
    }

    // Points the cache folder below a file, where no folder can be made, and the temporary
    // folder at the test's folder.
    void MakeCacheUnusable()
    {
        test::WriteFile(dir_ / "a-file", "not a folder");
        // The path runs through a regular file, so no folder can be created along it.
        Set("XDG_CACHE_HOME", dir_ / "a-file/cache");
        Set("TMPDIR", dir_.Path().string());
    }

    TempDir dir_;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(UserFoldersTest, ExecutableFolderHoldsTheRunningProgram)
{
    const std::string folder = ExecutableFolder();
    ASSERT_TRUE(folder.ends_with('/'));
    // The trailing '/' lets the test binary's name be appended directly.
    EXPECT_TRUE(FileExists(folder + "platform_tests"));
}

TEST_F(UserFoldersTest, DataFolderFollowsTheXdgRules)
{
    Set("XDG_DATA_HOME", dir_ / "data");
    EXPECT_EQ(UserDataFolder(), dir_ / "data/korvex-updater/");
    EXPECT_EQ(PermissionsOf(dir_ / "data/korvex-updater"), 0700u);

    Set("HOME", dir_ / "home");
    // An unset, empty or relative XDG_DATA_HOME is passed over for HOME/.local/share.
    for (const std::optional<std::string>& ignored :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative/data")}) {
        Set("XDG_DATA_HOME", ignored);
        EXPECT_EQ(UserDataFolder(), dir_ / "home/.local/share/korvex-updater/");
    }
    EXPECT_EQ(PermissionsOf(dir_ / "home/.local/share/korvex-updater"), 0700u);
}

TEST_F(UserFoldersTest, DataFolderOpenToOthersIsMadePrivate)
{
    Set("XDG_DATA_HOME", dir_.Path().string());
    fs::create_directory(dir_ / "korvex-updater");
    // The existing folder is opened to others first; the call must still return it and bring it
    // back to 0700.
    chmod((dir_ / "korvex-updater").c_str(), 0755);
    EXPECT_EQ(UserDataFolder(), dir_ / "korvex-updater/");
    EXPECT_EQ(PermissionsOf(dir_ / "korvex-updater"), 0700u);
}

TEST_F(UserFoldersTest, DataFolderOfAnotherUserIsRefused)
{
    if (!CanGiveAway()) {
        GTEST_SKIP() << "needs root to give a folder away";
    }
    Set("XDG_DATA_HOME", dir_.Path().string());
    fs::create_directory(dir_ / "korvex-updater");
    ASSERT_EQ(chown((dir_ / "korvex-updater").c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_EQ(UserDataFolder(), "");
}

TEST_F(UserFoldersTest, TempFolderIsPrivateAndLiesInTheUsersCache)
{
    Set("XDG_CACHE_HOME", dir_ / "cache");
    EXPECT_EQ(PrivateTempFolder(), dir_ / "cache/korvex-updater/");
    EXPECT_EQ(PermissionsOf(dir_ / "cache/korvex-updater"), 0700u);
    // A second call finds the existing folder and returns the same path.
    EXPECT_EQ(PrivateTempFolder(), dir_ / "cache/korvex-updater/");

    Set("HOME", dir_ / "home");
    Set("XDG_CACHE_HOME", "relative/cache");
    // A relative XDG_CACHE_HOME is passed over for HOME/.cache.
    EXPECT_EQ(PrivateTempFolder(), dir_ / "home/.cache/korvex-updater/");

    // Without a cache folder that can be made, a private folder in the temporary folder.
    MakeCacheUnusable();
    // The fallback name carries the effective user id, for example korvex-updater-1000/ for user
    // 1000.
    EXPECT_EQ(PrivateTempFolder(), dir_ / ("korvex-updater-" + std::to_string(geteuid()) + "/"));
    EXPECT_EQ(PermissionsOf(dir_ / ("korvex-updater-" + std::to_string(geteuid()))), 0700u);
}

TEST_F(UserFoldersTest, RuntimeFolderIsTheSessionsOrThePrivateTemporaryOne)
{
    Set("TMPDIR", dir_.Path().string());
    const std::string shared = dir_ / ("korvex-updater-" + std::to_string(geteuid()) + "/");
    fs::create_directory(dir_ / "run");
    chmod((dir_ / "run").c_str(), 0700);
    Set("XDG_RUNTIME_DIR", dir_ / "run");
    EXPECT_EQ(UserRuntimeFolder(), dir_ / "run/korvex-updater/");
    EXPECT_EQ(PermissionsOf(dir_ / "run/korvex-updater"), 0700u);

    // A runtime folder others may enter, a missing or a relative one is not used.
    chmod((dir_ / "run").c_str(), 0755);
    // Falls back to the same per-user TMPDIR folder that PrivateTempFolder uses when no cache
    // folder can be made.
    EXPECT_EQ(UserRuntimeFolder(), shared);
    for (const std::optional<std::string>& ignored :
         {std::optional<std::string>(), std::optional<std::string>(dir_ / "missing"),
          std::optional<std::string>("relative/run")}) {
        Set("XDG_RUNTIME_DIR", ignored);
        EXPECT_EQ(UserRuntimeFolder(), shared);
    }
    // Dropping the trailing slash gives the folder itself, which must have been made 0700.
    EXPECT_EQ(PermissionsOf(shared.substr(0, shared.size() - 1)), 0700u);
}

TEST_F(UserFoldersTest, CacheFolderOfAnotherUserIsPassedOver)
{
    if (!CanGiveAway()) {
        GTEST_SKIP() << "needs root to give a folder away";
    }
    fs::create_directories(dir_ / "foreign-cache/korvex-updater");
    ASSERT_EQ(chown((dir_ / "foreign-cache/korvex-updater").c_str(), kOtherUser, kOtherUser), 0);
    Set("XDG_CACHE_HOME", dir_ / "foreign-cache");
    Set("TMPDIR", dir_.Path().string());
    // The search moves on to TMPDIR, and nothing is written into the foreign folder.
    EXPECT_EQ(PrivateTempFolder(), dir_ / ("korvex-updater-" + std::to_string(geteuid()) + "/"));
    EXPECT_TRUE(fs::is_empty(dir_ / "foreign-cache/korvex-updater"));
}

TEST_F(UserFoldersTest, TempFolderPreparedBySomeoneElseIsRefused)
{
    MakeCacheUnusable();
    const std::string folder = dir_ / ("korvex-updater-" + std::to_string(geteuid()));
    TempDir target;
    chmod(target.Path().c_str(), 0700);

    // Refused even though the link's target is a 0700 folder.
    fs::create_directory_symlink(target.Path(), folder);
    EXPECT_EQ(PrivateTempFolder(), "");
    fs::remove(folder);

    fs::create_directory(folder);
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(PrivateTempFolder(), "");
    // Unlike the data folder, an open temporary folder is not tightened; its mode stays 0755.
    EXPECT_EQ(PermissionsOf(folder), 0755u);
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(PrivateTempFolder(), folder + "/");

    fs::remove(folder);
    test::WriteFile(folder, "a file in the way");
    // A regular file with the folder's name also makes the call fail.
    EXPECT_EQ(PrivateTempFolder(), "");
}

TEST_F(UserFoldersTest, TempFolderOfAnotherUserIsRefused)
{
    if (!CanGiveAway()) {
        GTEST_SKIP() << "needs root to give a folder away";
    }
    MakeCacheUnusable();
    const std::string folder = dir_ / ("korvex-updater-" + std::to_string(geteuid()));
    fs::create_directory(folder);
    chmod(folder.c_str(), 0700);
    ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
    // Refused even with mode 0700, because another user owns it.
    EXPECT_EQ(PrivateTempFolder(), "");
}

} // namespace
} // namespace korvex::platform
