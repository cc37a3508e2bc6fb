/*
 * Tests UnzipToFolder from end to end. A source tree built in SetUp is archived by outside tools
 * and unpacked, and TreeOf compares the result with the source. The other tests check that the
 * working directory is left alone. They also check that refused and damaged entries are counted in
 * UnzipResult while the rest are still extracted, and that a call that cannot start creates
 * nothing.
 */
#include "zip/unzip_to_folder.h"

#include "support/random_bytes.h"
#include "support/run_command.h"
#include "zip/zip_status.h"
#include "support/temp_dir.h"
#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::RandomBytes;
using test::ReadFile;
using test::RunCommand;
using test::TempDir;
using test::WriteFile;

// Every file and folder below `root`: relative path -> contents ("/" for a folder).
std::map<std::string, std::string> TreeOf(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        // Keys are relative, so trees under different roots compare equal; the map sorts them, so
        // walk order does not matter.
        const std::string relative = fs::relative(item.path(), root).string();
        tree[relative] = item.is_directory() ? "/" : ReadFile(item.path());
    }
    return tree;
}

class UnzipToFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(source / "Vehicles/Make/V1.00/diag.bin", RandomBytes(300000, 1));
        WriteFile(source / "Vehicles/Make/V1.00/text.txt", test::Repeat("line of text\n", 20000));
        WriteFile(source / "Vehicles/Make/V1.00/sub/deep/small.dat", "small");
        // An empty file must survive the round trip too.
        WriteFile(source / "Vehicles/Make/V1.00/sub/empty.txt", "");
        // Larger than the whole-entry inflater takes: it streams through zlib.
        WriteFile(source / "Vehicles/Make/V1.00/large.txt", test::Repeat("large text\n", 900000));
        WriteFile(source / "name with spaces.txt", "spaces");
        // An empty folder exists in an archive only as a directory entry, so the tree comparison
        // checks that those are extracted.
        fs::create_directories(source / "Vehicles/Empty");
        fs::create_directories(destination);
    }

    TempDir dir;
    const fs::path source = dir.Path() / "src";
    const std::string destination = dir / "dest/";
    const std::string zipPath = dir / "test.zip";
};

TEST_F(UnzipToFolderTest, ArchivesFromRealToolsUnpackToTheSameTree)
{
    // The writer has no seek, so zipfile puts sizes after the data; [2:] strips the leading ./
    // that os.walk gives.
    const std::string pythonWriter = R"(
import os, sys, zipfile
class Pipe:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(sys.argv[1], "wb") as f, zipfile.ZipFile(Pipe(f), "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in os.walk("."):
        for name in dirs + files:
            z.write(os.path.join(folder, name)[2:])
)";
    struct Case {
        const char* tool;
        std::vector<std::string> command;
        bool keepsTimes;
    };
    const std::vector<Case> cases = {
        {"zip, deflated", {"zip", "-q", "-r", zipPath, "."}, true},
        {"zip, stored", {"zip", "-q", "-r", "-0", zipPath, "."}, true},
        {"zip, streamed with data descriptors",
         {"sh", "-c", "zip -q -r -fz- - . > '" + zipPath + "'"},
         true},
        {"bsdtar",
         {"bsdtar", "--format", "zip", "-cf", zipPath, "Vehicles", "name with spaces.txt"},
         true},
        {"python zipfile, streamed", {"python3", "-c", pythonWriter, zipPath}, false},
    };
    for (const Case& c : cases) {
        // Each tool starts with no archive and an empty destination, so nothing carries over
        // between cases.
        fs::remove(zipPath);
        fs::remove_all(destination);
        fs::create_directories(destination);
        // A missing tool fails the test instead of skipping the case.
        ASSERT_TRUE(test::HaveProgram(c.command[0])) << c.tool;
        // Run inside the source folder, so the archived paths are relative to it.
        const auto made = RunCommand(c.command, source.string());
        ASSERT_EQ(made.exitCode, 0) << c.tool << ": " << made.output;

        UnzipResult result;
        ASSERT_TRUE(UnzipToFolder(zipPath, destination, &result)) << c.tool;
        EXPECT_TRUE(result.opened);
        EXPECT_GE(result.entryCount, 9) << c.tool;
        EXPECT_EQ(result.failedEntries, 0) << c.tool << ": " << result.firstFailure;
        // Names, folder structure and every byte of content must match the source.
        EXPECT_EQ(TreeOf(destination), TreeOf(source)) << c.tool;
        const std::string file = "Vehicles/Make/V1.00/diag.bin";
        if (c.keepsTimes) {
            EXPECT_EQ(test::ModificationSeconds(destination + file),
                      test::ModificationSeconds((source / file).string()))
                << c.tool;
        }
    }
}

TEST_F(UnzipToFolderTest, LeavesTheCurrentDirectoryAlone)
{
    ASSERT_EQ(RunCommand({"zip", "-q", "-r", zipPath, "."}, source.string()).exitCode, 0);
    const fs::path before = fs::current_path();
    fs::create_directories(dir.Path() / "cwd");
    fs::current_path(dir.Path() / "cwd");
    // The two-argument form takes no result.
    const bool unpacked = UnzipToFolder(zipPath, destination);
    const fs::path after = fs::current_path();
    fs::current_path(before);
    EXPECT_TRUE(unpacked);
    // Checked before restoring it: the call itself must leave the working directory unchanged.
    EXPECT_EQ(after, dir.Path() / "cwd");
    EXPECT_TRUE(fs::is_empty(dir.Path() / "cwd"));
    EXPECT_EQ(TreeOf(destination), TreeOf(source));
}

TEST_F(UnzipToFolderTest, RefusedAndDamagedEntriesAreCountedAndTheOthersFollow)
{
    const std::string outside = "/tmp/korvex-outside-" + std::to_string(getpid());
    test::WriteZipWithPython(zipPath, R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("../escape"), b"bad")
    z.writestr(entry("good/one.txt"), b"one")
    z.writestr(entry(")" + outside + R"("), b"bad")
    z.writestr(entry("damaged.txt"), b"crc will be wrong " * 50)
    z.writestr(entry("a\\..\\..\\up"), b"bad")
    z.writestr(entry("good\\two.txt"), b"two")
)");
    std::string bytes = ReadFile(zipPath);
    // CRC-32 lies at 14 in the local header and 16 in the central record; setting both to 1 breaks
    // damaged.txt without making the headers disagree.
    test::PutLe32(bytes, test::LocalHeaderOffset(bytes, 3) + 14, 1);
    test::PutLe32(bytes, test::CentralRecordOffset(bytes, 3) + 16, 1);
    WriteFile(zipPath, bytes);

    UnzipResult result;
    ASSERT_TRUE(UnzipToFolder(zipPath, destination, &result));
    // Three refused names, one damaged entry and two good ones.
    EXPECT_EQ(result.entryCount, 6);
    // failedEntries includes the damaged entry; damagedEntries counts only that one.
    EXPECT_EQ(result.failedEntries, 4);
    EXPECT_EQ(result.damagedEntries, 1);
    // Only the first failure is kept, as name, colon and status text.
    EXPECT_EQ(result.firstFailure,
              "../escape: " + std::string(ZipStatusText(ZipStatus::RefusedName)));
    EXPECT_EQ(ReadFile(destination + "good/one.txt"), "one");
    // The backslash name lands beside the forward-slash one under good/.
    EXPECT_EQ(ReadFile(destination + "good/two.txt"), "two");
    EXPECT_FALSE(fs::exists(dir.Path() / "escape"));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(dir.Path() / "up"));
}

TEST_F(UnzipToFolderTest, FailsWithoutCreatingAnythingWhenItCannotStart)
{
    ASSERT_EQ(RunCommand({"zip", "-q", "-r", zipPath, "."}, source.string()).exitCode, 0);
    UnzipResult result;
    // A nonzero starting value shows that the result is reset even when the call fails.
    result.failedEntries = 9;
    // The destination does not exist, and the call fails rather than creating it.
    EXPECT_FALSE(UnzipToFolder(zipPath, dir / "missing/", &result));
    EXPECT_FALSE(result.opened);
    EXPECT_EQ(result.failedEntries, 0);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    WriteFile(dir / "not-a.zip", "plain text");
    EXPECT_FALSE(UnzipToFolder(dir / "not-a.zip", destination, &result));
    EXPECT_FALSE(UnzipToFolder(dir / "absent.zip", destination, &result));
    // Neither a non-zip file nor a missing archive writes anything into the existing destination.
    EXPECT_TRUE(fs::is_empty(destination));
}

} // namespace
} // namespace korvex
