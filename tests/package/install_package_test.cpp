#include "package/install_package.h"

#include "core/messages.h"
#include "core/recording_target.h"
#include "package/package_header.h"
#include "package_fixtures.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "support/private_temp_scope.h"
#include "support/random_bytes.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::IsReadOnly;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Every file below `root` with its contents and read-only bit, to show that nothing changed.
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string path = item.path().string();
        files[path] = item.is_directory() ? "/" : ReadFile(path) + (IsReadOnly(path) ? "|ro" : "");
    }
    return files;
}

std::string RandomBytes(std::size_t length)
{
    return test::RandomBytes(length, 7);
}

class InstallPackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(product + "cfg.ini", "[SN]\r\nSN=DEVICE-ON-CARD\r\n");
        WriteFile(product + "Vehicles/Make/V1/old.bin", "version 1 stays");
        WriteFile(product + "Vehicles/Make/V2/diag.bin", "old diag");
        WriteFile(product + "Vehicles/Make/V2/ro.txt", "old read-only");
        fs::permissions(product + "Vehicles/Make/V2/ro.txt", fs::perms::all,
                        fs::perm_options::remove);
        fs::permissions(product + "Vehicles/Make/V2/ro.txt",
                        fs::perms::owner_read | fs::perms::group_read, fs::perm_options::add);

        WriteFile(tree + "Vehicles/Make/V2/diag.bin", "new diag " + RandomBytes(70000));
        WriteFile(tree + "Vehicles/Make/V2/ro.txt", "new read-only");
        WriteFile(tree + "Vehicles/Make/V2/sub/x.dat", std::string(3000, 'x'));
    }

    std::string UnpackFolder(const std::string& package) const
    {
        return UnpackFolderFor(privateTemp.Folder(), package);
    }

    TempDir dir;
    // Packages are unpacked in the test's folder.
    test::PrivateTempScope privateTemp{dir / "cache"};
    const std::string card = dir / "card/";
    const std::string product = card + "Brindlemar/";
    const std::string tree = dir / "tree/";
    const std::string downloads = dir / "DownLoad/";
    const std::string block = "[Config]\r\nRegion=EU\r\n" + std::string(1000, ';');
};

TEST_F(InstallPackageTest, OnlineInstallCopiesTheTreeOverTheProductFolderWithProgress)
{
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "en", block);
    RecordingTarget page;
    InstallResult result;
    ASSERT_TRUE(InstallPackage(page, {package, product, "SERIAL-1"}, &result)) << result.Reason();
    EXPECT_TRUE(result.installed);
    EXPECT_EQ(result.Reason(), "");

    const std::string version = product + "Vehicles/Make/V2/";
    EXPECT_EQ(ReadFile(version + "diag.bin"), ReadFile(tree + "Vehicles/Make/V2/diag.bin"));
    EXPECT_EQ(ReadFile(version + "ro.txt"), "new read-only");
    EXPECT_TRUE(IsReadOnly(version + "ro.txt")) << "a read-only file stays read-only";
    EXPECT_FALSE(IsReadOnly(version + "diag.bin"));
    EXPECT_EQ(ReadFile(version + "sub/x.dat"), std::string(3000, 'x'));
    EXPECT_EQ(ReadFile(product + "Vehicles/Make/V1/old.bin"), "version 1 stays");
    EXPECT_EQ(ReadFile(product + "cfg.ini"), "[SN]\r\nSN=DEVICE-ON-CARD\r\n");

    // The configuration block, whole and read-only, beside diag.bin; the code upper-cased.
    EXPECT_EQ(ReadFile(version + "cfg_EN.ini"), block);
    EXPECT_TRUE(IsReadOnly(version + "cfg_EN.ini"));
    EXPECT_FALSE(fs::exists(UnpackFolder(package))) << "the temporary folder is removed";
    EXPECT_TRUE(fs::exists(package)) << "the package file is the caller's";

    const auto messages = page.Messages();
    ASSERT_EQ(messages.size(), 5u) << "the total, then one per file";
    EXPECT_EQ(messages[0].id, WM_COPY_PROGRESS);
    EXPECT_EQ(messages[0].wParam, kCopyTotal);
    std::int64_t copied = 0;
    for (std::size_t i = 1; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].id, WM_COPY_PROGRESS);
        EXPECT_EQ(messages[i].wParam, kCopyBytes);
        copied += messages[i].lParam;
    }
    EXPECT_EQ(messages[0].lParam, copied);
    EXPECT_EQ(copied, 70009 + 13 + 3000 + static_cast<std::int64_t>(block.size()));
}

TEST_F(InstallPackageTest, LocalInstallAdvancesTheProgressByEachFileAndPostsNoTotal)
{
    const std::string package = dir / "pc folder/Make_V2_EN.zip";
    test::MakePackage(tree, package, "en", block);
    std::vector<std::uint32_t> sizes;
    InstallResult result;
    ASSERT_TRUE(InstallPackage([&](std::uint32_t size) { sizes.push_back(size); },
                               {package, product, "SERIAL-1"}, &result))
        << result.Reason();
    EXPECT_EQ(sizes.size(), 4u);
    EXPECT_EQ(ReadFile(product + "Vehicles/Make/V2/cfg_EN.ini"), block);
}

TEST_F(InstallPackageTest, NewFilesFromADosMadePackageAreReadOnly)
{
    WriteFile(tree + "Vehicles/Make/V2/brand-new.txt", "new on the card");
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "EN", block, {"--dos-attributes"});
    RecordingTarget page;
    InstallResult result;
    ASSERT_TRUE(InstallPackage(page, {package, product, "SERIAL-1"}, &result)) << result.Reason();
    EXPECT_TRUE(IsReadOnly(product + "Vehicles/Make/V2/brand-new.txt"));
    EXPECT_FALSE(IsReadOnly(product + "Vehicles/Make/V2/diag.bin"))
        << "a file already on the card keeps its attributes";
}

TEST_F(InstallPackageTest, DeviceSoftwareGetsTheSerialInItsFirstCfgIniOnly)
{
    WriteFile(tree + "A/cfg.ini", "[SN]\r\nSN=PLACEHOLDER\r\n");
    WriteFile(tree + "B/cfg.ini", "[SN]\r\nSN=PLACEHOLDER\r\n");
    struct Case {
        bool online;
        bool deviceSoftware;
    };
    // The caller decides what the package is; its file name plays no part.
    for (const Case c :
         {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        fs::remove_all(product + "A");
        fs::remove_all(product + "B");
        fs::remove_all(product + "Vehicles/Make/V2/cfg_EN.ini");
        const std::string package = downloads + "virirurira_V1_EN.Zip";
        test::MakePackage(tree, package, "EN", block);
        const PackageInstall install{package, product, "SERIAL-42", c.deviceSoftware};
        RecordingTarget page;
        InstallResult result;
        const bool installed = c.online ? InstallPackage(page, install, &result)
                                        : InstallPackage([](std::uint32_t) {}, install, &result);
        ASSERT_TRUE(installed) << c.deviceSoftware << ": " << result.Reason();

        int withSerial = 0;
        for (const char* folder : {"A", "B"}) {
            const std::string sn =
                platform::ReadProfileString(product + folder + "/cfg.ini", "SN", "SN", "");
            withSerial += sn == "SERIAL-42" ? 1 : 0;
            EXPECT_TRUE(sn == "SERIAL-42" || sn == "PLACEHOLDER") << sn;
        }
        EXPECT_EQ(withSerial, c.deviceSoftware ? 1 : 0);
        EXPECT_EQ(fs::exists(product + "Vehicles/Make/V2/cfg_EN.ini"), !c.deviceSoftware)
            << "the configuration file is written for vehicle packages only";
        EXPECT_EQ(platform::ReadProfileString(product + "cfg.ini", "SN", "SN", ""),
                  "DEVICE-ON-CARD");
    }
}

TEST_F(InstallPackageTest, APackageThatBringsTheDeviceConfigurationKeepsTheCardsSerial)
{
    struct Case {
        const char* what;
        const char* cfgName; // as the package spells it
        const char* cfgText;
        bool deviceSoftware;
    };
    const std::vector<Case> cases = {
        {"device software without a serial line", "cfg.ini",
         "[CFG_INFO]\r\nlanguage=en\r\n[VERSION]\r\nSW=V01.10\r\n", true},
        {"vehicle package carrying the product folder's cfg.ini", "cfg.ini",
         "[VERSION]\r\nSW=V09.99\r\n", false},
        {"vehicle package with another serial, upper-case name", "CFG.INI",
         "[SN]\r\nSN=SOMEONE-ELSE\r\n", false},
    };
    for (const Case& c : cases) {
        fs::remove_all(tree);
        WriteFile(tree + "Vehicles/Make/V2/diag.bin", "diag");
        WriteFile(tree + c.cfgName, c.cfgText);
        const std::string package = downloads + "Any_V2_EN.Zip";
        test::MakePackage(tree, package, "EN", block);
        RecordingTarget page;
        InstallResult result;
        ASSERT_TRUE(
            InstallPackage(page, {package, product, "DEVICE-ON-CA", c.deviceSoftware}, &result))
            << c.what << ": " << result.Reason();
        const std::string cfg = product + "cfg.ini";
        EXPECT_EQ(platform::ReadProfileString(cfg, "SN", "SN", ""), "DEVICE-ON-CA") << c.what;
        EXPECT_NE(ReadFile(cfg).find("SN=DEVICE-ON-CA"), std::string::npos) << c.what;
    }
}

TEST_F(InstallPackageTest, DamagedPackageLeavesTheCardUntouched)
{
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "EN", block);
    const std::string good = ReadFile(package);
    const auto before = Snapshot(card);
    const std::string leftover = UnpackFolder(package);

    struct Case {
        const char* what;
        std::string bytes;
        const char* reasonPart;
    };
    std::string damagedData = good;
    damagedData[good.size() / 2] ^= 0x55; // inside diag.bin's random, stored-like data
    std::string badHeader = good;
    badHeader[48] ^= 0x01;
    std::string noZip = good.substr(0, 60) + "not a zip archive";
    std::string truncated = good.substr(0, good.size() - 30);
    const std::vector<Case> cases = {
        {"damaged entry data", damagedData, "damaged"},
        {"checksum off by one bit", badHeader, "header"},
        {"header without zip data", noZip, "zip"},
        {"cut short", truncated, "zip"},
    };
    for (const Case& c : cases) {
        WriteFile(package, c.bytes);
        RecordingTarget page;
        InstallResult result;
        EXPECT_FALSE(InstallPackage(page, {package, product, "SERIAL-1"}, &result)) << c.what;
        EXPECT_FALSE(result.installed);
        EXPECT_NE(result.Reason().find(c.reasonPart), std::string::npos)
            << c.what << ": " << result.Reason();
        EXPECT_EQ(Snapshot(card), before) << c.what;
        EXPECT_TRUE(page.Messages().empty()) << c.what;
    }
    // The damaged unpack stays in the temporary folder until the next attempt clears it.
    WriteFile(leftover + "stale.txt", "from the failed attempt");
    WriteFile(package, good);
    RecordingTarget page;
    ASSERT_TRUE(InstallPackage(page, {package, product, "SERIAL-1"}));
    EXPECT_FALSE(fs::exists(product + "stale.txt"));
    EXPECT_FALSE(fs::exists(leftover));
}

TEST_F(InstallPackageTest, EntriesPointingOutsideAreLeftOutAndCounted)
{
    const std::string package = downloads + "Make_V2_EN.Zip";
    const std::string zip = dir / "hostile.zip";
    const auto made = test::RunCommand({"python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("../../escape.txt", b"outside")
    z.writestr("Vehicles/Make/V2/ok.txt", b"inside")
)",
                                        zip});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    WriteFile(package, EncodePackageHeader("EN", "", "", block).value() + ReadFile(zip));
    RecordingTarget page;
    InstallResult result;
    ASSERT_TRUE(InstallPackage(page, {package, product, "SERIAL-1"}, &result)) << result.Reason();
    EXPECT_EQ(result.skippedEntries, 1);
    EXPECT_EQ(ReadFile(product + "Vehicles/Make/V2/ok.txt"), "inside");
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_FALSE(fs::exists(privateTemp.Folder() + "escape.txt"));
}

TEST_F(InstallPackageTest, MissingProductFolderIsRefusedWithoutCreatingIt)
{
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "EN", block);
    RecordingTarget page;
    InstallResult result;
    EXPECT_FALSE(InstallPackage(page, {package, dir / "gone/Brindlemar/", "S"}, &result));
    EXPECT_NE(result.Reason().find("card"), std::string::npos) << result.Reason();
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_F(InstallPackageTest, RefusesBeforeWritingWhenTheCardOrTheTemporaryFolderIsTooSmall)
{
    WriteFile(tree + "Vehicles/Make/V2/big.bin", RandomBytes(1 << 20));
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "EN", block);

    test::SmallVolume smallCard(dir / "small-card", "512k");
    if (!smallCard.Mounted()) {
        GTEST_SKIP() << "needs the right to mount a small volume";
    }
    WriteFile(dir / "small-card/Brindlemar/cfg.ini", "[SN]\r\nSN=1\r\n");
    const auto before = Snapshot(dir / "small-card");
    RecordingTarget page;
    InstallResult result;
    EXPECT_FALSE(InstallPackage(page, {package, dir / "small-card/Brindlemar/", "S"}, &result));
    EXPECT_NE(result.Reason().find("on the card"), std::string::npos) << result.Reason();
    EXPECT_EQ(Snapshot(dir / "small-card"), before);
    EXPECT_TRUE(page.Messages().empty());

    test::SmallVolume smallTemp(dir / "small-cache", "512k");
    ASSERT_TRUE(smallTemp.Mounted());
    const test::PrivateTempScope smallPrivateTemp(dir / "small-cache");
    const auto cardBefore = Snapshot(card);
    EXPECT_FALSE(InstallPackage(page, {package, product, "S"}, &result));
    EXPECT_NE(result.Reason().find("for unpacking"), std::string::npos) << result.Reason();
    EXPECT_EQ(Snapshot(card), cardBefore);
}

TEST_F(InstallPackageTest, ReadOnlyCardIsReportedAsAFailedCopy)
{
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "EN", block);
    test::SmallVolume roCard(dir / "ro-card", "1m");
    if (!roCard.Mounted()) {
        GTEST_SKIP() << "needs the right to mount a small volume";
    }
    fs::create_directories(dir / "ro-card/Brindlemar");
    ASSERT_TRUE(roCard.MakeReadOnly());
    RecordingTarget page;
    InstallResult result;
    EXPECT_FALSE(InstallPackage(page, {package, dir / "ro-card/Brindlemar/", "S"}, &result));
    EXPECT_NE(result.Reason().find("Copying onto the card failed"), std::string::npos)
        << result.Reason();
}

TEST(UnpackFolderForTest, NamesASubFolderAfterThePackageFile)
{
    const std::string root = "/run/user/1000/korvex-updater/";
    EXPECT_EQ(UnpackFolderFor(root, "/data/DownLoad/A_B_C.Zip"), root + "A_B_C/");
    EXPECT_EQ(UnpackFolderFor(root, "/data/DownLoad/A.B_C.Zip"), root + "A.B_C/");
    EXPECT_EQ(UnpackFolderFor(root, "/data/DownLoad/A_B_C"), root + "A_B_C/");
    EXPECT_EQ(UnpackFolderFor(root, "/data/DownLoad/.Zip"), root + "package/");
    EXPECT_EQ(UnpackFolderFor(root, "/data/DownLoad/..zip"), root + "package/");
    EXPECT_EQ(UnpackFolderFor(root, "relative.zip"), root + "relative/");
}

} // namespace
} // namespace korvex
