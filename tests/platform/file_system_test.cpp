/*
 * Checks the POSIX side of the file-system layer in platform/file_system.h: folder listing,
 * case-insensitive name lookup, mapping between attribute bits and permission bits, FAT attribute
 * merging, path confinement, copying, atomic writes, whole-file reads and tree deletion. Each
 * fixture test works in a fresh TempDir, builds its files with the support helpers, calls the
 * function under test and compares the result with what std::filesystem or stat report. Several
 * tests list the folder afterwards with NamesIn to prove that a finished or failed operation left
 * no temporary or partial file behind.
 */
#include "platform/file_system.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/attribute_store.h"
#include "support/temp_dir.h"

namespace korvex::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Keeps the permission bits together with the set-user-ID, set-group-ID and sticky bits and drops
// the file type. A failed stat is recorded as a test failure, and the zeroed struct then yields 0.
mode_t PermissionsOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sorts the names ListFolder returns, so folder comparisons in the tests do not depend on the file
// system's listing order.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    ListFolder(folder, entries);
    std::vector<std::string> names;
    for (const FolderEntry& entry : entries) {
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own temporary folder; dir_ / "name" yields a path that the tests also use as
// a std::string.
class FileSystemTest : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(FileSystemTest, ListsAFolderInTheFileSystemsOrder)
{
    WriteFile(dir_ / "b.txt", "b");
    WriteFile(dir_ / "A.bin", "a");
    WriteFile(dir_ / ".hidden", "");
    fs::create_directory(dir_ / "Vehicles");
    fs::create_directory_symlink(dir_ / "Vehicles", dir_ / "link");

    std::vector<FolderEntry> entries;
    ASSERT_TRUE(ListFolder(dir_.Path().string(), entries));
    // The expected order is whatever directory_iterator yields for the same folder, so ListFolder
    // must keep the file system's order rather than sort the entries.
    std::vector<std::string> expectedOrder;
    for (const auto& entry : fs::directory_iterator(dir_.Path())) {
        expectedOrder.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(entries.size(), expectedOrder.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expectedOrder[i]);
        // Only the real folder reports isDirectory; the symlink that points at it, the dot-file
        // and the plain files must all report false.
        EXPECT_EQ(entries[i].isDirectory, entries[i].name == "Vehicles") << entries[i].name;
    }
    // The vector still holds the previous listing here, so a failed listing must also clear it.
    EXPECT_FALSE(ListFolder(dir_ / "missing", entries));
    EXPECT_TRUE(entries.empty());
}

TEST_F(FileSystemTest, FindsNamesIgnoringCase)
{
    fs::create_directory(dir_ / "Vehicles");
    WriteFile(dir_ / "abc", "");
    WriteFile(dir_ / "ABC", "");
    const std::string folder = dir_.Path().string();
    // An exact-case match wins: with both abc and ABC present, each spelling finds itself. A
    // spelling that matches neither exactly returns one of the two, checked only by its length. No
    // match, or a missing folder, gives nullopt.
    EXPECT_EQ(FindNameIgnoringCase(folder, "VEHICLES"), "Vehicles");
    EXPECT_EQ(FindNameIgnoringCase(folder, "ABC"), "ABC");
    EXPECT_EQ(FindNameIgnoringCase(folder, "abc"), "abc");
    EXPECT_EQ(FindNameIgnoringCase(folder, "Abc").value_or("").size(), 3u);
    EXPECT_EQ(FindNameIgnoringCase(folder, "vehicle"), std::nullopt);
    EXPECT_EQ(FindNameIgnoringCase(dir_ / "missing", "x"), std::nullopt);
}

TEST_F(FileSystemTest, TellsFilesFromFolders)
{
    WriteFile(dir_ / "file", "");
    EXPECT_TRUE(FileExists(dir_ / "file"));
    EXPECT_FALSE(DirectoryExists(dir_ / "file"));
    EXPECT_TRUE(DirectoryExists(dir_.Path().string()));
    EXPECT_FALSE(FileExists(dir_.Path().string()));
    EXPECT_FALSE(FileExists(dir_ / "missing"));
    EXPECT_FALSE(DirectoryExists(dir_ / "missing"));
}

TEST_F(FileSystemTest, ReadOnlyAttributeFollowsTheWritePermission)
{
    const std::string file = dir_ / "cfg.ini";
    WriteFile(file, "x");
    chmod(file.c_str(), 0644);
    // A writable regular file maps to kAttrNormal. Setting kAttrReadOnly clears every write bit,
    // so 0644 becomes 0444. Clearing it again restores at least the owner's write bit.
    EXPECT_EQ(GetFileAttributes(file), kAttrNormal);

    ASSERT_TRUE(SetFileAttributes(file, kAttrReadOnly));
    EXPECT_EQ(PermissionsOf(file), 0444u);
    EXPECT_EQ(GetFileAttributes(file), kAttrReadOnly);

    ASSERT_TRUE(SetFileAttributes(file, kAttrNormal));
    EXPECT_EQ(PermissionsOf(file) & S_IWUSR, S_IWUSR);
    EXPECT_EQ(GetFileAttributes(file), kAttrNormal);

    // Hidden, system and archive cannot be held here: they are dropped.
    ASSERT_TRUE(SetFileAttributes(file, kAttrReadOnly | kAttrHidden | kAttrArchive));
    EXPECT_EQ(GetFileAttributes(file), kAttrReadOnly);

    // A folder reports kAttrDirectory, while a missing path gives nullopt from the getter and
    // false from the setter.
    EXPECT_EQ(GetFileAttributes(dir_.Path().string()), kAttrDirectory);
    EXPECT_EQ(GetFileAttributes(dir_ / "missing"), std::nullopt);
    EXPECT_FALSE(SetFileAttributes(dir_ / "missing", kAttrNormal));
}

TEST_F(FileSystemTest, MapsAttributesToPermissionBits)
{
    // Each row gives the current mode, the requested attributes, the umask and the expected
    // permissions. Read-only removes all write bits and keeps the rest, so 0755 becomes 0555.
    // Otherwise write is added for each class that can read, unless the umask masks it: 0444
    // becomes 0644 under umask 022 but 0664 under 002. 0604 with umask 0 stays 0604 because the
    // group cannot read. A write bit that is already set stays even where the umask would refuse
    // it, as 0464 becoming 0664 under 022 shows.
    const struct {
        mode_t mode;
        std::uint32_t attributes;
        mode_t umask;
        mode_t expected;
    } cases[] = {
        {0644, kAttrReadOnly, 022, 0444}, {0666, kAttrReadOnly, 0, 0444},
        {0755, kAttrReadOnly, 022, 0555}, {0444, kAttrNormal, 022, 0644},
        {0444, kAttrNormal, 002, 0664},   {0444, kAttrArchive, 0, 0666},
        {0400, kAttrNormal, 0, 0600},     {0555, kAttrNormal, 022, 0755},
        {0664, kAttrNormal, 022, 0664},   {0604, kAttrNormal, 0, 0604},
        {0464, kAttrNormal, 022, 0664},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModeForAttributes(S_IFREG | c.mode, c.attributes, c.umask), c.expected)
            << std::oct << c.mode << " " << std::hex << c.attributes;
    }
    // In the reverse direction only the owner's write bit decides read-only, so 0466 counts as
    // read-only despite the group and other write bits. A folder gains kAttrReadOnly in the same
    // way.
    EXPECT_EQ(AttributesFromMode(S_IFREG | 0644), kAttrNormal);
    EXPECT_EQ(AttributesFromMode(S_IFREG | 0466), kAttrReadOnly);
    EXPECT_EQ(AttributesFromMode(S_IFDIR | 0755), kAttrDirectory);
    EXPECT_EQ(AttributesFromMode(S_IFDIR | 0555), kAttrDirectory | kAttrReadOnly);
}

TEST_F(FileSystemTest, MapsFatAttributeBytes)
{
    // MergeFatAttributes starts from the attributes derived from the mode and adds the hidden,
    // system and archive bits of the FAT byte.
    EXPECT_EQ(MergeFatAttributes(kAttrNormal, 0x00), kAttrNormal);
    EXPECT_EQ(MergeFatAttributes(kAttrNormal, kAttrHidden | kAttrArchive),
              kAttrHidden | kAttrArchive);
    EXPECT_EQ(MergeFatAttributes(kAttrReadOnly, kAttrReadOnly | kAttrSystem),
              kAttrReadOnly | kAttrSystem);
    // The FAT byte's read-only and directory bits never override the POSIX view.
    EXPECT_EQ(MergeFatAttributes(kAttrNormal, kAttrReadOnly | kAttrDirectory), kAttrNormal);
    EXPECT_EQ(MergeFatAttributes(kAttrDirectory, kAttrDirectory | kAttrHidden),
              kAttrDirectory | kAttrHidden);

    // FatAttributesFor goes the other way, given the attributes and whether the entry is a folder.
    // It keeps read-only, hidden, system and archive, drops any other bits, as the 0xA1 row shows,
    // and sets the directory bit when the flag is true.
    EXPECT_EQ(FatAttributesFor(kAttrNormal, false), 0x00u);
    EXPECT_EQ(FatAttributesFor(0xA1, false), kAttrReadOnly | kAttrArchive);
    EXPECT_EQ(FatAttributesFor(kAttrReadOnly | kAttrHidden | kAttrSystem, false), 0x07u);
    EXPECT_EQ(FatAttributesFor(kAttrNormal, true), kAttrDirectory);
    EXPECT_EQ(FatAttributesFor(kAttrDirectory | kAttrHidden, true), kAttrDirectory | kAttrHidden);
}

TEST_F(FileSystemTest, ReportsFreeSpace)
{
    const std::optional<std::uint64_t> free = FreeSpace(dir_.Path().string());
    ASSERT_TRUE(free.has_value());
    const std::uint64_t available = fs::space(dir_.Path()).available;
    // Another process may write meanwhile; the two readings stay close.
    EXPECT_LT(*free > available ? *free - available : available - *free, 64u << 20);
    EXPECT_EQ(FreeSpace(dir_ / "missing/folder"), std::nullopt);
}

TEST(PathBelowTest, JoinsOnlyNamesThatStayBelowTheFolder)
{
    struct Case {
        std::string relative;
        std::optional<std::string> path;
    };
    // A relative name is joined only if it cannot climb out of the folder. A name that goes above
    // it with .., an absolute path, an empty name, a name that resolves to the folder itself (. or
    // a/..) and a name with an embedded NUL byte all give nullopt. a/../b is accepted as written,
    // without normalising, because it stays below.
    const Case cases[] = {
        {"A_V1_EN.Zip", "/data/DownLoad/A_V1_EN.Zip"},
        {"Vehicles/A/V1", "/data/DownLoad/Vehicles/A/V1"},
        {"a/../b", "/data/DownLoad/a/../b"},
        {"..", std::nullopt},
        {"../x.Zip", std::nullopt},
        {"a/../../x.Zip", std::nullopt},
        {"../../../../tmp/x/evil_V1_EN.Zip", std::nullopt},
        {"/tmp/x.Zip", std::nullopt},
        {".", std::nullopt},
        {"a/..", std::nullopt},
        {"", std::nullopt},
        {std::string("a\0/../../x", 10), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathBelow("/data/DownLoad/", c.relative), c.path) << c.relative;
    }
    // A base without a trailing slash still gets exactly one separator.
    EXPECT_EQ(PathBelow("/data/DownLoad", "x"), "/data/DownLoad/x");
}

TEST_F(FileSystemTest, CreatesFolderChains)
{
    // A trailing slash is accepted and a chain that already exists counts as success. A plain file
    // anywhere on the path makes the call fail, whether it is the last component or a parent.
    EXPECT_TRUE(CreateFolders(dir_ / "Brindlemar/Vehicles/X/"));
    EXPECT_TRUE(DirectoryExists(dir_ / "Brindlemar/Vehicles/X"));
    EXPECT_TRUE(CreateFolders(dir_ / "Brindlemar/Vehicles"));
    WriteFile(dir_ / "file", "");
    EXPECT_FALSE(CreateFolders(dir_ / "file"));
    EXPECT_FALSE(CreateFolders(dir_ / "file/sub"));
}

TEST_F(FileSystemTest, CopyReplacesTheTargetAndTakesTheSourcesReadOnlyBitAndTime)
{
    const std::string source = dir_ / "new.bin";
    const std::string target = dir_ / "card/old.bin";
    WriteFile(source, "new content");
    // The target starts longer than the source and read-only, so the copy must replace it despite
    // 0444 and leave no old bytes past the new end.
    WriteFile(target, "old content that is longer");
    chmod(target.c_str(), 0444);
    // Moving the source's write time 48 hours back makes the time check fail for a copy that left
    // the current time on the target.
    const auto sourceTime = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(source, sourceTime);

    std::string error;
    ASSERT_TRUE(CopyFileReplacing(source, target, &error)) << error;
    EXPECT_EQ(ReadFile(target), "new content");
    // The replaced target takes the source's read-only state, here writable, together with its
    // write time.
    EXPECT_EQ(GetFileAttributes(target), kAttrNormal);
    EXPECT_EQ(fs::last_write_time(target), sourceTime);

    // A read-only source yields a read-only new target, and the listing shows no temporary file
    // beside the two results.
    chmod(source.c_str(), 0444);
    ASSERT_TRUE(CopyFileReplacing(source, dir_ / "card/fresh.bin", &error)) << error;
    EXPECT_EQ(GetFileAttributes(dir_ / "card/fresh.bin"), kAttrReadOnly);
    EXPECT_EQ(NamesIn(dir_ / "card"), (std::vector<std::string>{"fresh.bin", "old.bin"}));
}

TEST_F(FileSystemTest, FailedCopySaysWhyAndLeavesNothingBehind)
{
    WriteFile(dir_ / "source", "data");
    WriteFile(dir_ / "plain", "not a folder");
    fs::create_directory(dir_ / "target-is-a-folder");
    const struct {
        const char* name;
        std::string source;
        std::string target;
    } cases[] = {
        {"missing source", dir_ / "missing", dir_ / "out"},
        {"source is a folder", dir_.Path().string(), dir_ / "out"},
        {"target folder is a file", dir_ / "source", dir_ / "plain/out"},
        {"target is a folder", dir_ / "source", dir_ / "target-is-a-folder"},
    };
    // Each failure must show in the error string and also in the return value alone, when no error
    // pointer is passed. Afterwards only the three entries set up first remain, so neither an out
    // file nor a temporary copy was left behind.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(CopyFileReplacing(c.source, c.target, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_FALSE(CopyFileReplacing(c.source, c.target)) << c.name;
    }
    EXPECT_EQ(NamesIn(dir_.Path().string()),
              (std::vector<std::string>{"plain", "source", "target-is-a-folder"}));
    EXPECT_TRUE(fs::is_empty(dir_ / "target-is-a-folder"));
}

TEST_F(FileSystemTest, WritesFilesAtomicallyWithTheRightPermissions)
{
    const std::string path = dir_ / "DownLoad/SoftInfo.txt";
    fs::create_directory(dir_ / "DownLoad");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(path, "first", &error)) << error;
    EXPECT_EQ(ReadFile(path), "first");
    // A newly created file gets 0666 less the process umask.
    EXPECT_EQ(PermissionsOf(path), 0666 & ~CurrentUmask());

    // An existing file keeps its permissions, even 0444, so the write does not need write access
    // to the old file. Content that begins with a NUL byte is written in full.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(path, "second", &error)) << error;
    EXPECT_EQ(ReadFile(path), "second");
    EXPECT_EQ(PermissionsOf(path), 0640u);

    chmod(path.c_str(), 0444);
    ASSERT_TRUE(WriteFileAtomically(path, std::string("\0third", 6), &error)) << error;
    EXPECT_EQ(ReadFile(path), std::string("\0third", 6));
    EXPECT_EQ(PermissionsOf(path), 0444u);

    const std::string cookie = dir_ / "DownLoad/cookie.dat";
    // An explicit mode such as 0600 applies when the file is created and is enforced again on
    // every later write, undoing the 0644 set in between.
    ASSERT_TRUE(WriteFileAtomically(cookie, "user\r\npass", &error, 0600)) << error;
    EXPECT_EQ(PermissionsOf(cookie), 0600u);
    chmod(cookie.c_str(), 0644);
    ASSERT_TRUE(WriteFileAtomically(cookie, "user\r\nnew", &error, 0600)) << error;
    EXPECT_EQ(PermissionsOf(cookie), 0600u);

    // None of the four writes left a temporary file in the folder.
    EXPECT_EQ(NamesIn(dir_ / "DownLoad"), (std::vector<std::string>{"SoftInfo.txt", "cookie.dat"}));
}

TEST_F(FileSystemTest, FailedAtomicWriteSaysWhyAndLeavesNothingBehind)
{
    WriteFile(dir_ / "plain", "not a folder");
    fs::create_directory(dir_ / "folder");
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir_ / "plain/file", "x", &error));
    // The message must mention the component that is not a folder.
    EXPECT_NE(error.find("plain"), std::string::npos) << error;
    error.clear();
    // Writing onto a folder fails as well. The listing and the untouched plain file then show that
    // nothing was left behind or changed.
    EXPECT_FALSE(WriteFileAtomically(dir_ / "folder", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(NamesIn(dir_.Path().string()), (std::vector<std::string>{"folder", "plain"}));
    EXPECT_EQ(ReadFile(dir_ / "plain"), "not a folder");
}

TEST_F(FileSystemTest, ReadsWholeFilesAndTellsMissingFromUnreadable)
{
    const std::string big(600 * 1024, 'x'); // more than one read
    WriteFile(dir_ / "big", big + "end");
    // bytes starts with stale content, so a read must replace it rather than append, and a missing
    // file must leave it empty.
    std::string bytes = "stale";
    EXPECT_EQ(ReadWholeFile(dir_ / "big", bytes), ReadStatus::Read);
    EXPECT_EQ(bytes, big + "end");
    EXPECT_EQ(ReadWholeFile(dir_ / "missing", bytes), ReadStatus::Missing);
    EXPECT_TRUE(bytes.empty());
    // Missing is reserved for a path that does not exist; a folder, or a path that runs through a
    // plain file, gives Failed.
    EXPECT_EQ(ReadWholeFile(dir_.Path().string(), bytes), ReadStatus::Failed);
    WriteFile(dir_ / "plain", "");
    EXPECT_EQ(ReadWholeFile(dir_ / "plain/x", bytes), ReadStatus::Failed);
}

TEST_F(FileSystemTest, SyncsExistingFilesOnly)
{
    WriteFile(dir_ / "file", "x");
    // Syncing succeeds for an existing file and fails when the file is missing.
    EXPECT_TRUE(SyncFile(dir_ / "file"));
    EXPECT_FALSE(SyncFile(dir_ / "missing"));
}

TEST_F(FileSystemTest, DeletesTreesWithReadOnlyContentButNeverFollowsLinks)
{
    TempDir outside;
    WriteFile(outside / "keep.txt", "keep");
    const std::string root = dir_ / "unpack";
    WriteFile(root + "/Vehicles/X/diag.bin", "d");
    WriteFile(root + "/Vehicles/X/cfg_EN.ini", "c");
    WriteFile(root + "/locked/inner/file", "f");
    WriteFile(root + "/closed/file", "f");
    // The tree holds a read-only file, read-only folders and a folder with no permissions at all,
    // and the deletion must get past each of them.
    chmod((root + "/Vehicles/X/cfg_EN.ini").c_str(), 0444);
    chmod((root + "/locked/inner").c_str(), 0555);
    chmod((root + "/locked").c_str(), 0555);
    chmod((root + "/closed").c_str(), 0000);
    // Links to a folder and to a file outside the tree must be removed as links, so keep.txt is
    // not touched.
    fs::create_directory_symlink(outside.Path(), root + "/link");
    fs::create_symlink(outside / "keep.txt", root + "/Vehicles/file-link");

    EXPECT_TRUE(DeleteTree(root + "/"));
    // symlink_status checks the root itself without following it, so even a leftover link at that
    // name would fail the test.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");
    // Deleting a tree that is already gone still reports success.
    EXPECT_TRUE(DeleteTree(root));
}

TEST_F(FileSystemTest, DeleteTreeLeavesWhatIsNotAFolder)
{
    TempDir outside;
    WriteFile(outside / "keep.txt", "keep");
    WriteFile(dir_ / "file", "f");
    fs::create_directory_symlink(outside.Path(), dir_ / "link");
    // DeleteTree refuses a plain file, and a symlink to a folder even with a trailing slash, and
    // leaves both the file and the link's target in place.
    EXPECT_FALSE(DeleteTree(dir_ / "file"));
    EXPECT_FALSE(DeleteTree(dir_ / "link/"));
    EXPECT_TRUE(FileExists(dir_ / "file"));
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");
}

} // namespace
} // namespace korvex::platform
