/*
 * Tests for choosing and deleting the files of one language. IsLanguageFile decides from a file
 * name and an upper-case language code alone. DeleteLanguageFiles applies that test to the entries
 * of one folder and leaves the other entries in place. The tests cover read-only files, symbolic
 * links, folders that cannot be listed, and a volume where nothing can be removed.
 */
#include "deletion/language_files.h"

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "package_fixtures.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// Collects the bare entry names directly inside the folder, without recursing, so a set comparison
// shows exactly what survived.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The cases show the rule. The code must start after the first character, so "EN.DAT" is kept but
// "OPEN.DAT" and "ENEN.DAT" match. It may be followed by .ini, .dat or .cab in any letter case,
// and further suffixes such as ".bak" may follow. A code given in lower case ("en") matches
// nothing.
TEST(LanguageFilesTest, FileBelongsToLanguageWhenCodeAndExtensionFollowTheFirstCharacter)
{
    struct Case {
        const char* name;
        const char* language;
        bool deleted;
    };
    const Case cases[] = {
        {"cfg_en.ini", "EN", true},  {"OPEN.DAT", "EN", true},     {"XEN.CAB", "EN", true},
        {"help_EN.Dat", "EN", true}, {"a.en.ini.bak", "EN", true}, {"EN.DAT", "EN", false},
        {"en.cab", "EN", false},     {"cfg_cn.ini", "EN", false},  {"cfg_en.txt", "EN", false},
        {"diag.bin", "EN", false},   {"ICON.BMP", "EN", false},    {"cfg_en.ini", "en", false},
        {"ENEN.DAT", "EN", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLanguageFile(c.name, c.language), c.deleted) << c.name << " / " << c.language;
    }
}

TEST(LanguageFilesTest, DeletesOnlyTheLanguagesFilesOfTheFolder)
{
    TempDir temp;
    const std::string folder = temp / "alpha/V10.20/";
    // ".hidden_en.ini" would match by name but is expected to stay: a name starting with a dot is
    // kept.
    for (const char* name : {"cfg_en.ini", "OPEN.DAT", "EN.DAT", "XEN.CAB", "cfg_cn.ini", "CN.DAT",
                             "diag.bin", "ICON.BMP", ".hidden_en.ini"}) {
        WriteFile(folder + name, "x");
    }
    // A folder whose name matches is left alone; only files are deleted.
    fs::create_directories(folder + "maps_en.dat");
    WriteFile(folder + "help_en.dat", "read-only");
    // Marking the file read-only checks that the read-only attribute does not stop its deletion.
    ASSERT_TRUE(platform::SetFileAttributes(folder + "help_en.dat", platform::kAttrReadOnly));

    EXPECT_EQ(DeleteLanguageFiles(folder, "EN"), 0);

    EXPECT_EQ(Names(folder), (std::set<std::string>{"EN.DAT", "cfg_cn.ini", "CN.DAT", "diag.bin",
                                                    "ICON.BMP", ".hidden_en.ini", "maps_en.dat"}));
}

TEST(LanguageFilesTest, LinkIsRemovedWithoutMakingItsTargetWritable)
{
    TempDir temp;
    const std::string outside = temp / "outside_en.dat";
    WriteFile(outside, "keep");
    ASSERT_TRUE(platform::SetFileAttributes(outside, platform::kAttrReadOnly));
    const std::string folder = temp / "alpha/V1/";
    fs::create_directories(folder);
    // The link lies in the folder but its target lies outside, read-only, and must keep that
    // attribute after the link is removed.
    fs::create_symlink(outside, folder + "link_en.dat");

    EXPECT_TRUE(DeleteLanguageFiles(folder, "EN"));

    EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "link_en.dat")));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(platform::GetFileAttributes(outside).value_or(0) & platform::kAttrReadOnly,
              platform::kAttrReadOnly);
}

TEST(LanguageFilesTest, FolderThatCannotBeListedDeletesNothing)
{
    TempDir temp;
    EXPECT_FALSE(DeleteLanguageFiles(temp / "missing/", "EN"));
}

TEST(LanguageFilesTest, FilesThatCannotBeDeletedAreCountedAndNotSaidToBeGone)
{
    TempDir temp;
    // A one-megabyte volume mounted under the temporary folder. It can be made read-only after the
    // files are written, so that deletion fails for real.
    test::SmallVolume volume(temp / "card", "1m");
    if (!volume.Mounted()) {
        GTEST_SKIP() << "needs the right to mount a small volume";
    }
    const std::string folder = temp / "card/alpha/V1/";
    for (const char* name : {"cfg_en.ini", "ROADEN.DAT", "diag.bin"}) {
        WriteFile(folder + name, "x");
    }
    ASSERT_TRUE(volume.MakeReadOnly());

    // Two of the three names match English, and both deletions fail, so the count is 2. All three
    // files remain, because a failed deletion is not reported as gone.
    EXPECT_EQ(DeleteLanguageFiles(folder, "EN"), 2);
    EXPECT_EQ(Names(folder), (std::set<std::string>{"cfg_en.ini", "ROADEN.DAT", "diag.bin"}));
}

} // namespace
} // namespace korvex
