/*
 * Checks the recursive helpers in platform/folder_tree.h: a case-insensitive file search through a
 * tree, a total of file sizes, and path joining.
 */
#include "platform/folder_tree.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

TEST(FolderTreeTest, FindFileInTreeTakesTheFirstMatchDepthFirstInListingOrder)
{
    TempDir dir;
    const std::string root = dir / "tree";
    WriteFile(root + "/.hidden/cfg.ini", "hidden folder");
    WriteFile(root + "/sub/deeper/Cfg.Ini", "in a sub-folder");
    WriteFile(root + "/cfg.ini", "at the top");
    WriteFile(root + "/sub/.cfg.ini", "dotted name");

    // The file system's own listing order decides which of the two candidates comes first.
    std::string expected;
    // Stops at whichever of sub and cfg.ini the listing yields first. A search that goes
    // depth-first in listing order must return the file reached through that entry.
    for (const auto& item : fs::directory_iterator(root)) {
        const std::string name = item.path().filename().string();
        if (name == "sub" || name == "cfg.ini") {
            expected = name == "sub" ? root + "/sub/deeper/Cfg.Ini" : root + "/cfg.ini";
            break;
        }
    }
    // The name matches regardless of case, and a trailing slash on the root must not produce a
    // doubled separator in the result.
    EXPECT_EQ(FindFileInTree(root, "CFG.ini"), expected);
    EXPECT_EQ(FindFileInTree(root + "/sub", "cfg.ini"), root + "/sub/deeper/Cfg.Ini");
    EXPECT_EQ(FindFileInTree(root + "/", "cfg.ini").value_or("").find("//"), std::string::npos);
    // A folder whose name matches is not a result, and a missing root gives nullopt.
    EXPECT_EQ(FindFileInTree(root, "deeper"), std::nullopt) << "folders are not matches";
    EXPECT_EQ(FindFileInTree(root, "diag.bin"), std::nullopt);
    EXPECT_EQ(FindFileInTree(dir / "missing", "cfg.ini"), std::nullopt);
}

TEST(FolderTreeTest, FolderSizeSumsTheLow32BitsOfEveryFileSize)
{
    TempDir dir;
    const std::string root = dir / "tree";
    WriteFile(root + "/a", std::string(10, 'a'));
    WriteFile(root + "/sub/b", std::string(20, 'b'));
    WriteFile(root + "/sub/.c", std::string(30, 'c'));
    WriteFile(root + "/sub/empty", "");
    // Every file counts, dot-files included, and the empty file adds nothing: 10 + 20 + 30 = 60.
    EXPECT_EQ(FolderSize(root), 60u);

    // A file of 4 GiB + 5 bytes adds 5 (sparse, so it takes no space).
    fs::resize_file(root + "/a", (std::uint64_t{1} << 32) + 5);
    // Only the low 32 bits of each size are summed, so a now adds 5 and the total is 5 + 20 + 30 =
    // 55. A missing folder totals 0.
    EXPECT_EQ(FolderSize(root), 55u);
    EXPECT_EQ(FolderSize(dir / "missing"), 0u);
}

TEST(FolderTreeTest, JoinPathNeverDoublesTheSeparator)
{
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    // A separator is added only when the folder does not already end in one.
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
}

} // namespace
} // namespace korvex
