#include "package/install_package.h"

#include "card/inventory.h"
#include "core/global_data.h"
#include "package/install_journal.h"
#include "package_fixtures.h"
#include "platform/card_volume.h"
#include "support/card_folder.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

constexpr const char* kSerial = "FAULT0001";
constexpr int kFiles = 300;
// Every fault strikes after this many files of the package are on the card.
constexpr int kFaultAfter = 100;
constexpr const char* kLanguageFile = "[VER_INFO]\r\narea=1\r\n";

// Faults injected while a package is installed onto a card standing on a volume that can
// fill up, vanish or turn read-only. After each, the card holds only complete versions, the
// inventory lists no incomplete one, the run said it failed, and a second run installs the
// package and leaves nothing of the installer behind.
class InstallFaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(tree + "Vehicles/Arvena/ICON.BMP", "BM");
        WriteFile(tree + "Vehicles/Arvena/V10.20/diag.bin", test::RandomBytes(5000, 1));
        // The same bytes as the configuration block that replaces it.
        WriteFile(tree + "Vehicles/Arvena/V10.20/cfg_en.ini", kLanguageFile);
        for (int i = 0; i < kFiles; ++i) {
            WriteFile(tree + "Vehicles/Arvena/V10.20/data/f" + std::to_string(i) + ".dat",
                      test::RandomBytes(3000, static_cast<unsigned>(i)));
        }
        test::MakePackage(tree, package, "EN", kLanguageFile);
    }

    // A card on `root` with an older version of the make.
    void WriteCard(const std::string& root) const
    {
        test::WriteCard(root, kSerial);
        test::WriteVersion(root, "Arvena", "V10.10", {"cfg_en.ini"});
    }

    // Installs the package onto the card at `root`, calling `fault` once after kFaultAfter
    // files were written.
    InstallResult Install(const std::string& root, const std::function<void()>& fault = {}) const
    {
        int written = 0;
        InstallResult result;
        InstallPackage(
            [&](std::uint32_t) {
                if (++written == kFaultAfter && fault) {
                    fault();
                }
            },
            {package, root + "Brindlemar/", kSerial}, &result);
        return result;
    }

    // The versions of the make the inventory lists for the card at `root`.
    static std::vector<std::string> ListedVersions(const std::string& root)
    {
        CGlobalData data;
        data.cardList.AddCard(root);
        RefreshInventory(data, kSerial);
        std::vector<std::string> versions;
        for (const InstalledMake& make : data.installedMakes) {
            for (const auto& [version, languages] : make.versionLanguages) {
                versions.push_back(version);
            }
        }
        return versions;
    }

    // Every listed version of the package is complete on the card.
    void ExpectListedVersionsComplete(const std::string& root) const
    {
        for (const std::string& version : ListedVersions(root)) {
            if (version != "V10.20") {
                continue;
            }
            for (const auto& item : fs::recursive_directory_iterator(tree)) {
                const std::string relative = item.path().string().substr(tree.size());
                if (item.is_regular_file() && relative.starts_with("Vehicles/Arvena/V10.20/")) {
                    EXPECT_EQ(ReadFile(root + "Brindlemar/" + relative), ReadFile(item.path()))
                        << relative;
                }
            }
        }
    }

    static std::vector<std::string> Leftovers(const std::string& root)
    {
        std::vector<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(root + "Brindlemar")) {
            if (item.path().filename().string().starts_with(".korvex")) {
                found.push_back(item.path().string());
            }
        }
        return found;
    }

    // The second run: installs, lists the new version complete, leaves nothing behind.
    void ExpectRerunInstalls(const std::string& root) const
    {
        const InstallResult result = Install(root);
        EXPECT_TRUE(result.installed) << result.Reason();
        EXPECT_EQ(ListedVersions(root), (std::vector<std::string>{"V10.10", "V10.20"}));
        ExpectListedVersionsComplete(root);
        EXPECT_EQ(Leftovers(root), std::vector<std::string>{});
    }

    test::TempDir dir;
    const std::string tree = dir / "tree/";
    const std::string package = dir / "Arvena_V10.20_EN.zip";
};

TEST_F(InstallFaultsTest, CardFillingUpWhileUnpackingLeavesItAsItWas)
{
    // Room for the bytes, not for the files: the card fills up part-way.
    test::SmallVolume card(dir / "card", "20m", "nr_inodes=" + std::to_string(kFaultAfter));
    if (!card.Mounted()) {
        GTEST_SKIP() << "needs the right to mount a tmpfs standing for a card (root)";
    }
    const std::string root = dir / "card/";
    WriteCard(root);
    const InstallResult result = Install(root);
    EXPECT_EQ(result.problem, InstallProblem::WriteFailed) << result.Reason();
    EXPECT_NE(result.Reason().find("No space left"), std::string::npos) << result.Reason();
    EXPECT_EQ(ListedVersions(root), std::vector<std::string>{"V10.10"});
    EXPECT_EQ(Leftovers(root), std::vector<std::string>{});

    ASSERT_TRUE(card.Remount("nr_inodes=10000"));
    ExpectRerunInstalls(root);
}

TEST_F(InstallFaultsTest, CardTurningReadOnlyOrVanishingMidInstallIsReportedAndRepaired)
{
    struct Case {
        const char* what;
        bool unmount; // else remounted read-only
    };
    for (const Case c : {Case{"read-only remount", false}, Case{"unmounted", true}}) {
        SCOPED_TRACE(c.what);
        // The card's contents live on in `store` when the card is unmounted, as on a real card.
        const std::string store = dir / (std::string("store-") + c.what) + "/";
        test::SmallVolume volume(store, "20m");
        if (!volume.Mounted()) {
            GTEST_SKIP() << "needs the right to mount a tmpfs standing for a card (root)";
        }
        const std::string root = dir / (std::string("card-") + c.what) + "/";
        fs::create_directories(root);
        ASSERT_EQ(mount(store.c_str(), root.c_str(), nullptr, MS_BIND, nullptr), 0);
        WriteCard(root);
        const InstallResult result = Install(root, [&] {
            if (c.unmount) {
                ASSERT_EQ(umount2(root.c_str(), MNT_DETACH), 0);
            } else {
                ASSERT_TRUE(volume.MakeReadOnly());
            }
        });
        EXPECT_FALSE(result.installed);
        EXPECT_EQ(result.problem, InstallProblem::WriteFailed) << result.Reason();

        if (c.unmount) {
            ASSERT_EQ(mount(store.c_str(), root.c_str(), nullptr, MS_BIND, nullptr), 0);
        } else {
            ASSERT_TRUE(volume.Remount(""));
        }
        EXPECT_EQ(ListedVersions(root), std::vector<std::string>{"V10.10"});
        ExpectRerunInstalls(root);
        umount2(root.c_str(), MNT_DETACH);
    }
}

TEST_F(InstallFaultsTest, KilledRunIsRepairedByTheNextRun)
{
    struct Case {
        const char* what;
        bool atVerifying; // else while unpacking
    };
    for (const Case c : {Case{"killed while unpacking", false}, Case{"killed verifying", true}}) {
        SCOPED_TRACE(c.what);
        const std::string root = dir / (std::string("card ") + c.what) + "/";
        WriteCard(root);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int written = 0;
            InstallPackage(
                [&](std::uint32_t) {
                    if (++written == kFaultAfter && !c.atVerifying) {
                        raise(SIGKILL);
                    }
                },
                {package, root + "Brindlemar/", kSerial}, nullptr,
                [&] {
                    if (c.atVerifying) {
                        raise(SIGKILL);
                    }
                });
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(ListedVersions(root), std::vector<std::string>{"V10.10"});
        EXPECT_FALSE(Leftovers(root).empty()) << "the killed run's staging folder stays";
        ExpectRerunInstalls(root);
    }
}

TEST_F(InstallFaultsTest, OneRunPerCard)
{
    const std::string root = dir / "card/";
    WriteCard(root);
    std::optional<platform::FolderLock> first;
    first.emplace(root + "Brindlemar/");
    ASSERT_TRUE(first->Held());
    const platform::FolderLock second(root + "Brindlemar");
    EXPECT_FALSE(second.Held()) << "the same card by another path";
    EXPECT_TRUE(second.Busy());
    EXPECT_FALSE(platform::FolderLock(root + "gone").Busy()) << "a missing folder is not busy";
    first.reset();
    EXPECT_TRUE(platform::FolderLock(root + "Brindlemar/").Held()) << "free once released";
}

} // namespace
} // namespace korvex
