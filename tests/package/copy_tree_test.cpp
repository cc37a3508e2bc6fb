/*
 * Tests CopyTree and CopySpaceNeeded on folders in a temporary directory. The checks are that a
 * copy replaces card files the source also has, leaves card files the source lacks, and keeps
 * files read-only. They also check that the size of each written file reaches the callback. Runs
 * onto a missing, read-only or full card must fail with an error text, and on the full card no
 * copied file may be left cut short.
 */
#include "package/copy_tree.h"

#include "platform/folder_tree.h"
#include "package_fixtures.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::IsReadOnly;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Only the write bits are cleared. The read bits stay, so IsReadOnly reports the file as read-only
// and it can still be read.
void MakeReadOnly(const std::string& path)
{
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

class CopyTreeTest : public ::testing::Test {
protected:
    TempDir dir;
    // The trailing slash lets file paths be built by plain string concatenation.
    const std::string source = dir / "source/";
    const std::string card = dir / "card/";
};

TEST_F(CopyTreeTest, ReplacesFilesLeavesOthersAndKeepsReadOnlyFiles)
{
    WriteFile(source + "a.txt", "new a");
    WriteFile(source + "ro.txt", "new read-only");
    WriteFile(source + "new-ro.txt", "new and read-only");
    WriteFile(source + "sub/deep/new.bin", std::string(5000, 'n'));
    MakeReadOnly(source + "new-ro.txt");
    WriteFile(card + "a.txt", "old a, longer than the new one");
    WriteFile(card + "ro.txt", "old read-only");
    WriteFile(card + "keep.txt", "not in the package");
    MakeReadOnly(card + "ro.txt");

    // The callback pushes one entry per written file. The order is not assumed, so the list is
    // sorted before it is compared.
    std::vector<std::uint32_t> sizes;
    std::string error;
    ASSERT_TRUE(CopyTree(
        source, card, [&](std::uint32_t size) { sizes.push_back(size); }, &error))
        << error;
    EXPECT_EQ(ReadFile(card + "a.txt"), "new a");
    EXPECT_EQ(ReadFile(card + "ro.txt"), "new read-only");
    EXPECT_TRUE(IsReadOnly(card + "ro.txt"));
    EXPECT_TRUE(IsReadOnly(card + "new-ro.txt"));
    EXPECT_FALSE(IsReadOnly(card + "a.txt"));
    EXPECT_EQ(ReadFile(card + "keep.txt"), "not in the package");
    EXPECT_EQ(ReadFile(card + "sub/deep/new.bin"), std::string(5000, 'n'));

    std::sort(sizes.begin(), sizes.end());
    // These are the lengths of "new a", "new read-only", "new and read-only" and the 5000-byte
    // file.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{5, 13, 17, 5000}));
    // The reported sizes add up to the whole source tree, so every byte is accounted for.
    EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0u), FolderSize(source));
}

TEST_F(CopyTreeTest, SpaceNeededCountsGrowthAndTheLargestFile)
{
    WriteFile(source + "a", std::string(100, 'a'));
    WriteFile(source + "sub/b", std::string(50, 'b'));
    WriteFile(source + "c", std::string(10, 'c'));
    WriteFile(card + "a", std::string(30, 'a'));
    WriteFile(card + "c", std::string(40, 'c')); // shrinks: frees nothing that is counted
    // a grows from 30 to 100 (70), sub/b is new (50), and c shrinks (0). Room for the largest
    // file, 100, is added on top, which gives 220.
    EXPECT_EQ(CopySpaceNeeded(source, card), 70u + 50u + 100u);

    std::uint32_t treeSize = 0;
    // The optional third argument receives the total size of the source tree.
    CopySpaceNeeded(source, card, &treeSize);
    EXPECT_EQ(treeSize, FolderSize(source));
}

TEST_F(CopyTreeTest, ReportsACardThatIsGoneReadOnlyOrFull)
{
    for (int i = 0; i < 40; ++i) {
        WriteFile(source + "f" + std::to_string(i), "file " + std::to_string(i));
    }
    WriteFile(source + "sub/x", "x");
    std::string error;
    // The card root does not exist, so the copy must fail rather than create it.
    EXPECT_FALSE(CopyTree(source, dir / "gone/Brindlemar/", {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir / "gone")) << "no folder is made where the card was";

    test::SmallVolume readOnly(dir / "ro-card", "1m");
    if (!readOnly.Mounted() || !readOnly.MakeReadOnly()) {
        GTEST_SKIP() << "needs the right to mount a small volume";
    }
    error.clear();
    EXPECT_FALSE(CopyTree(source, dir / "ro-card/", {}, &error));
    EXPECT_FALSE(error.empty());

    // 16 pages of 4 KB: the card fills up part-way through the 41 files.
    test::SmallVolume full(dir / "full-card", "64k");
    ASSERT_TRUE(full.Mounted());
    error.clear();
    int copied = 0;
    EXPECT_FALSE(CopyTree(
        source, dir / "full-card/", [&](std::uint32_t) { ++copied; }, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_GT(copied, 0);
    EXPECT_LT(copied, 41);
    // Each regular top-level file that also exists in the source must match it byte for byte, so
    // no file is left half-written.
    for (const auto& item : fs::directory_iterator(dir / "full-card")) {
        const std::string name = item.path().filename().string();
        if (item.is_regular_file() && fs::exists(source + name)) {
            EXPECT_EQ(ReadFile(item.path()), ReadFile(source + name)) << name << " is whole";
        }
    }
}

} // namespace
} // namespace korvex
