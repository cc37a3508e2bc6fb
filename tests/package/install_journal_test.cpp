/*
 * Tests recovery of a product folder after an interrupted install. Each test lays out a card in
 * SetUp and then builds the state an interruption would leave: a staging folder, a journal written
 * by WriteJournal, or stray ".korvex" temporary files. It then calls RecoverCard and compares
 * every file against the expected tree through Files. WriteJournal takes a staging folder name
 * relative to the product folder and a list of version folders, and UnfinishedVersions reports the
 * listed versions that pass its checks. The cases cover four outcomes: named versions take the
 * staged files and keep the others, leftovers before placing are removed, a journal whose staging
 * is gone is dropped, and journal names pointing outside a version folder are ignored.
 */
#include "package/install_journal.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Every file below `root` with its contents.
std::map<std::string, std::string> Files(const std::string& root)
{
    // Keys are paths relative to `root`, made by cutting its length off, so `root` must end in '/'
    // for keys such as "cfg.ini". Only regular files are listed, so an empty folder left behind
    // does not show here; the tests check that with fs::exists.
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) {
            files[item.path().string().substr(root.size())] = ReadFile(item.path());
        }
    }
    return files;
}

// A card holding the device cfg.ini, a make icon and two versions, with V2 holding both an EN and
// an FR configuration, so the tests can show what placing replaces and what it keeps.
class RecoverCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(product + "cfg.ini", "[SN]\r\nSN=1\r\n");
        WriteFile(product + "Vehicles/Make/ICON.BMP", "icon");
        WriteFile(product + "Vehicles/Make/V1/diag.bin", "v1");
        WriteFile(product + "Vehicles/Make/V2/diag.bin", "old diag");
        WriteFile(product + "Vehicles/Make/V2/cfg_EN.ini", "old EN");
        // No staged package carries cfg_FR.ini, so its surviving recovery shows that files missing
        // from the staged copy are kept.
        WriteFile(product + "Vehicles/Make/V2/cfg_FR.ini", "FR from its own package");
    }

    test::TempDir dir;
    // The members are initialised in declaration order, so `dir` exists before `product` is built
    // from it and `product` before `staging`.
    const std::string product = dir / "card/Brindlemar/";
    const std::string staging = product + ".korvex-staging-7-7-0/";
};

TEST_F(RecoverCardTest, FinishesThePlacingAJournalNamesKeepingOtherLanguages)
{
    // Interrupted after the package was staged and the journal written, while the old copy's
    // other files were being moved into the staged copy.
    WriteFile(staging + "Vehicles/Make/V2/diag.bin", "new diag");
    WriteFile(staging + "Vehicles/Make/V2/cfg_EN.ini", "new EN");
    WriteFile(staging + "Vehicles/Make/V2/sub/more.dat", "more");
    // Spelled in upper case at the top of the staging folder; the expected result has it replacing
    // the card's cfg.ini under the card's own lower-case name.
    WriteFile(staging + "CFG.INI", "[SN]\r\nSN=1\r\nnew=1\r\n");
    // The journal names the staging folder relative to the product folder and lists the one
    // version being placed.
    ASSERT_TRUE(WriteJournal(product, ".korvex-staging-7-7-0", {"Vehicles/Make/V2"}));
    EXPECT_EQ(UnfinishedVersions(product), std::vector<std::string>{"Vehicles/Make/V2"});

    ASSERT_TRUE(RecoverCard(product));
    // In V2 the staged files win, cfg_FR.ini stays and sub/more.dat is added, while V1 and the
    // icon are untouched.
    EXPECT_EQ(Files(product), (std::map<std::string, std::string>{
                                  {"cfg.ini", "[SN]\r\nSN=1\r\nnew=1\r\n"},
                                  {"Vehicles/Make/ICON.BMP", "icon"},
                                  {"Vehicles/Make/V1/diag.bin", "v1"},
                                  {"Vehicles/Make/V2/diag.bin", "new diag"},
                                  {"Vehicles/Make/V2/cfg_EN.ini", "new EN"},
                                  {"Vehicles/Make/V2/cfg_FR.ini", "FR from its own package"},
                                  {"Vehicles/Make/V2/sub/more.dat", "more"},
                              }));
    // Finishing the placing also removes the journal, so nothing is left unfinished.
    EXPECT_TRUE(UnfinishedVersions(product).empty());
}

TEST_F(RecoverCardTest, RemovesStagingFoldersAndTemporaryFilesLeftBeforePlacing)
{
    // Taken before the leftovers are added, so equality afterwards means recovery removed exactly
    // what was added.
    const auto before = Files(product);
    WriteFile(staging + "Vehicles/Make/V2/diag.bin", "half-unpacked");
    // A temporary file deep inside a version folder is removed as well as one at the top.
    WriteFile(product + "Vehicles/Make/V2/.korvex-12-34-5.tmp", "a half-copied file");
    WriteFile(product + ".korvex-9-9-9.tmp", "a half-written file");
    ASSERT_TRUE(RecoverCard(product));
    EXPECT_EQ(Files(product), before);
    EXPECT_FALSE(fs::exists(staging));
}

TEST_F(RecoverCardTest, AJournalWithoutItsStagingFolderKeepsTheVersionsItNames)
{
    // The staging folder goes only after its placing was flushed: the versions are complete,
    // and only the journal's removal did not reach the card.
    const auto before = Files(product);
    // The staging folder named here was never created, and the version is spelled in lower case;
    // recovery only drops the journal and changes no file.
    ASSERT_TRUE(WriteJournal(product, ".korvex-staging-gone", {"Vehicles/make/v2"}));
    ASSERT_TRUE(RecoverCard(product));
    EXPECT_EQ(Files(product), before);
    EXPECT_FALSE(fs::exists(JournalPath(product)));
}

TEST_F(RecoverCardTest, AHostileJournalCannotSteerAnythingOutsideTheVersionFolders)
{
    const std::string outside = dir / "outside/";
    WriteFile(outside + "keep.txt", "the user's file");
    const auto before = Files(product);
    WriteFile(staging + "Vehicles/Make/V2/diag.bin", "new diag");
    // Each name either climbs out of the product folder, is absolute, names the make folder
    // instead of a version, or ends in ".."; UnfinishedVersions must report none of them.
    for (const std::string& version :
         {std::string("../../outside"), std::string("Vehicles/../../../outside"),
          std::string("/tmp"), std::string("Vehicles/Make"), std::string("Vehicles/Make/V2/..")}) {
        // Each WriteJournal replaces the journal written before it, so every name is checked on
        // its own.
        ASSERT_TRUE(WriteJournal(product, ".korvex-staging-7-7-0", {version}));
        EXPECT_TRUE(UnfinishedVersions(product).empty()) << version;
    }
    // Here the version is valid but the staging name climbs out to `outside`; recovery still
    // succeeds, leaves keep.txt alone and removes the real staging folder created above as a
    // leftover.
    ASSERT_TRUE(WriteJournal(product, "../../outside", {"Vehicles/Make/V2"}));
    ASSERT_TRUE(RecoverCard(product));
    EXPECT_EQ(test::ReadFile(outside + "keep.txt"), "the user's file");
    EXPECT_EQ(Files(product), before);
    EXPECT_FALSE(fs::exists(staging));
}

} // namespace
} // namespace korvex
