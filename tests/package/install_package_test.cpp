/*
 * Tests InstallPackage from a built package to the files on the card. SetUp lays out a product
 * folder with a device cfg.ini and two vehicle versions, one holding a read-only file, plus a
 * package tree. Each test builds a package from that tree with MakePackage, installs it and checks
 * file contents, read-only bits, progress and the InstallResult. InstallPackage is called in two
 * forms: one posts progress messages to a RecordingTarget, and the other calls back with each
 * file's size and once more when verifying. Failure cases compare a Snapshot of the card before
 * and after, and call InstallerLeftovers, to show that a refused or failed install changes
 * nothing.
 */
#include "package/install_package.h"

#include "core/messages.h"
#include "core/recording_target.h"
#include "card/inventory.h"
#include "package/package_header.h"
#include "package_fixtures.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "support/random_bytes.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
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
    // Keys are full paths and folders are listed too, marked "/", so an added empty folder or a
    // changed read-only bit makes two snapshots differ.
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string path = item.path().string();
        files[path] = item.is_directory() ? "/" : ReadFile(path) + (IsReadOnly(path) ? "|ro" : "");
    }
    return files;
}

std::string RandomBytes(std::size_t length)
{
    // Random bytes keep diag.bin from shrinking much inside the zip, so the damaged-package test
    // can flip the package's middle byte and land in entry data.
    return test::RandomBytes(length, 7);
}

// Files and folders the installer left in the product folder's tree (staging folders, the
// journal, temporary files): none after any run has ended.
std::vector<std::string> InstallerLeftovers(const std::string& product)
{
    std::vector<std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(product)) {
        // The test is on the file name, not the whole path, so a leftover at any depth below a
        // version folder is found too.
        if (item.path().filename().string().starts_with(".korvex")) {
            found.push_back(item.path().string());
        }
    }
    return found;
}

// A zip made by python's zipfile from (name, bytes, encrypted) triples; the encrypted ones get
// the encryption flag set in both their headers.
std::string PythonZip(const std::string& path, const std::string& entries)
{
    // The script writes each entry with zipfile, then rereads the raw bytes. It finds every local
    // header and every central directory header, reads the name length at offset 26 or 28 and the
    // name at 30 or 46. For the listed names it sets bit 0 of the flags at offset 6 or 8. The data
    // itself stays plain; only the flag is set. `entries` is evaluated as a python literal.
    const auto made = test::RunCommand({"python3", "-c", R"(
import struct, sys, zipfile
entries = eval(sys.argv[2])
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, data, encrypted in entries:
        z.writestr(zipfile.ZipInfo(name), data)
raw = bytearray(open(sys.argv[1], "rb").read())
secret = {name.encode() for name, data, encrypted in entries if encrypted}
for signature, flags, name_length, name_start in ((b"PK\x03\x04", 6, 26, 30),
                                                  (b"PK\x01\x02", 8, 28, 46)):
    at = raw.find(signature)
    while at >= 0:
        length = struct.unpack_from("<H", raw, at + name_length)[0]
        if bytes(raw[at + name_start:at + name_start + length]) in secret:
            raw[at + flags] |= 1
        at = raw.find(signature, at + 4)
open(sys.argv[1], "wb").write(raw)
)",
                                        path, entries});
    // A failing script marks the test failed but does not stop it; the bytes at `path` are
    // returned whatever they are.
    EXPECT_EQ(made.exitCode, 0) << made.output;
    return ReadFile(path);
}

// The read-only file on the card lets the tests show that an installed file keeps its read-only
// bit and that a reinstall can still replace it.
class InstallPackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(product + "cfg.ini", "[SN]\r\nSN=DEVICE-ON-CARD\r\n");
        WriteFile(product + "Vehicles/Make/V1/old.bin", "version 1 stays");
        WriteFile(product + "Vehicles/Make/V2/diag.bin", "old diag");
        WriteFile(product + "Vehicles/Make/V2/ro.txt", "old read-only");
        // Removes every permission and then adds back only owner and group read, so the file
        // cannot be written.
        fs::permissions(product + "Vehicles/Make/V2/ro.txt", fs::perms::all,
                        fs::perm_options::remove);
        fs::permissions(product + "Vehicles/Make/V2/ro.txt",
                        fs::perms::owner_read | fs::perms::group_read, fs::perm_options::add);

        // "new diag " is 9 bytes, so this file is 70009 bytes long, the size the progress tests
        // expect.
        WriteFile(tree + "Vehicles/Make/V2/diag.bin", "new diag " + RandomBytes(70000));
        WriteFile(tree + "Vehicles/Make/V2/ro.txt", "new read-only");
        WriteFile(tree + "Vehicles/Make/V2/sub/x.dat", std::string(3000, 'x'));
    }

    TempDir dir;
    const std::string card = dir / "card/";
    const std::string product = card + "Brindlemar/";
    const std::string tree = dir / "tree/";
    const std::string downloads = dir / "DownLoad/";
    // The configuration block put into the package header, expected back on the card as
    // cfg_<CODE>.ini.
    const std::string block = "[Config]\r\nRegion=EU\r\n" + std::string(1000, ';');
};

TEST_F(InstallPackageTest, OnlineInstallCopiesTheTreeOverTheProductFolderWithProgress)
{
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "en", block);
    RecordingTarget page;
    InstallResult result;
    // The initialiser gives the package path, the product folder and the serial; device software
    // is left at its default, so the card's cfg.ini must stay as it was.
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
    EXPECT_EQ(InstallerLeftovers(product), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(package)) << "the package file is the caller's";

    const auto messages = page.Messages();
    // cfg_EN.ini, written from the header, posts no progress of its own: one total, three copied
    // files, then the verifying message.
    ASSERT_EQ(messages.size(), 5u) << "the total, one per file written, then verifying";
    EXPECT_EQ(messages[0].id, WM_COPY_PROGRESS);
    EXPECT_EQ(messages[0].wParam, kCopyTotal);
    std::int64_t copied = 0;
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(messages[i].id, WM_COPY_PROGRESS);
        EXPECT_EQ(messages[i].wParam, kCopyBytes);
        copied += messages[i].lParam;
    }
    EXPECT_EQ(messages[0].lParam, copied);
    // 70009 for diag.bin, 13 for "new read-only", and 3000 for sub/x.dat, which is 73022 in all;
    // the total posted first must match.
    EXPECT_EQ(copied, 70009 + 13 + 3000);
    EXPECT_EQ(messages[4].wParam, kCopyVerifying);
}

TEST_F(InstallPackageTest, LocalInstallAdvancesTheProgressByEachFileAndPostsNoTotal)
{
    const std::string package = dir / "pc folder/Make_V2_EN.zip";
    test::MakePackage(tree, package, "en", block);
    std::vector<std::uint32_t> sizes;
    int verifying = 0;
    InstallResult result;
    ASSERT_TRUE(InstallPackage([&](std::uint32_t size) { sizes.push_back(size); },
                               {package, product, "SERIAL-1"}, &result, [&] { ++verifying; }))
        << result.Reason();
    // The sizes come in the same file order as the online form's messages, and no total is
    // reported.
    EXPECT_EQ(sizes, (std::vector<std::uint32_t>{70009, 13, 3000}));
    EXPECT_EQ(verifying, 1);
    EXPECT_EQ(ReadFile(product + "Vehicles/Make/V2/cfg_EN.ini"), block);
}

TEST_F(InstallPackageTest, NewFilesFromADosMadePackageAreReadOnly)
{
    WriteFile(tree + "Vehicles/Make/V2/brand-new.txt", "new on the card");
    const std::string package = downloads + "Make_V2_EN.Zip";
    // "--dos-attributes" is passed to the package builder, and the code is given in upper case
    // here.
    test::MakePackage(tree, package, "EN", block, {"--dos-attributes"});
    RecordingTarget page;
    InstallResult result;
    ASSERT_TRUE(InstallPackage(page, {package, product, "SERIAL-1"}, &result)) << result.Reason();
    // brand-new.txt did not exist on the card, so it takes the package's read-only attribute.
    EXPECT_TRUE(IsReadOnly(product + "Vehicles/Make/V2/brand-new.txt"));
    EXPECT_FALSE(IsReadOnly(product + "Vehicles/Make/V2/diag.bin"))
        << "a file already on the card keeps its attributes";
}

TEST_F(InstallPackageTest, DeviceSoftwareGetsTheSerialInItsFirstCfgIniOnly)
{
    // Two cfg.ini files with a placeholder serial, so the test can count how many of them receive
    // the serial.
    WriteFile(tree + "A/cfg.ini", "[SN]\r\nSN=PLACEHOLDER\r\n");
    WriteFile(tree + "B/cfg.ini", "[SN]\r\nSN=PLACEHOLDER\r\n");
    struct Case {
        bool online;
        bool deviceSoftware;
    };
    // The caller decides what the package is; its file name plays no part.
    for (const Case c :
         {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        // Cleared before each case so every case starts with no A, no B and no configuration file.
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
        // In all four cases the device cfg.ini at the top of the product folder keeps its own
        // serial.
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
        // Each case rebuilds the tree from scratch, so the package carries only diag.bin and that
        // case's cfg file.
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
        // The text search alone would also match the old "SN=DEVICE-ON-CARD", so the exact value
        // read above is what shows that the passed serial was written.
        EXPECT_NE(ReadFile(cfg).find("SN=DEVICE-ON-CA"), std::string::npos) << c.what;
    }
}

TEST_F(InstallPackageTest, DamagedPackageLeavesTheCardUntouched)
{
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "EN", block);
    const std::string good = ReadFile(package);
    const auto before = Snapshot(card);

    struct Case {
        const char* what;
        std::string bytes;
        const char* reasonPart;
    };
    std::string damagedData = good;
    // Flips one bit pattern at the middle of the package, which lies inside diag.bin's data.
    damagedData[good.size() / 2] ^= 0x55; // inside diag.bin's random, stored-like data
    std::string badHeader = good;
    // With the header length field at 46 the checksum sits at byte 48, so this breaks only the
    // header check.
    badHeader[48] ^= 0x01;
    // The first 60 bytes keep the fixed header and its checksum whole, so the failure must come
    // from the archive.
    std::string noZip = good.substr(0, 60) + "not a zip archive";
    // Dropping the last 30 bytes cuts into the zip's end record.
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
        // Each refusal must leave the card's files, folders and read-only bits exactly as before.
        EXPECT_EQ(Snapshot(card), before) << c.what;
    }
}

TEST_F(InstallPackageTest, AnEntryThatCannotBeInstalledAsNamedRefusesThePackageUntouched)
{
    struct Case {
        const char* entries; // python list of (name, bytes, encrypted)
        const char* named;   // the refused entry the reason names
        const char* why;
    };
    const std::vector<Case> cases = {
        {R"([("Vehicles/Make/V2/ok.txt", b"in", 0), ("../../escape.txt", b"out", 0)])",
         "../../escape.txt", "outside"},
        {R"([("/abs.txt", b"out", 0)])", "/abs.txt", "outside"},
        {R"([("C:\\x.txt", b"out", 0)])", "C:\\x.txt", "outside"},
        {R"([("Vehicles/Make/V2/a:b.txt", b"x", 0)])", "a:b.txt", "':'"},
        {R"([("Vehicles/Make/V2/what?.txt", b"x", 0)])", "what?.txt", "'?'"},
        {R"([("Vehicles/Make/V2./diag.bin", b"x", 0)])", "V2./diag.bin", "dot"},
        {R"([("Vehicles/Make/V2/x.txt ", b"x", 0)])", "x.txt ", "space"},
        {R"([("Vehicles/Make/V2/tab\t.txt", b"x", 0)])", "tab", "control"},
        {R"([("Vehicles/Make/V2/Diag.bin", b"a", 0), ("Vehicles/Make/V2/diag.bin", b"b", 0)])",
         "V2/diag.bin", "as one"},
        {R"([("Vehicles/Make/V2/a.txt", b"a", 0), ("vehicles/make/V2/b.txt", b"b", 0)])",
         "vehicles/make/V2/b.txt", "as one"},
        {R"([("Vehicles/Make/V2/secret.bin", b"x", 1)])", "secret.bin", "encrypted"},
    };
    const std::string package = downloads + "Make_V2_EN.Zip";
    const auto before = Snapshot(card);
    for (const Case& c : cases) {
        // A valid header with code "EN" and empty texts in front of each archive, so only the
        // entries can cause the refusal.
        WriteFile(package, EncodePackageHeader("EN", "", "", block).value() +
                               PythonZip(dir / "refused.zip", c.entries));
        RecordingTarget page;
        InstallResult result;
        EXPECT_FALSE(InstallPackage(page, {package, product, "SERIAL-1"}, &result)) << c.named;
        EXPECT_EQ(result.problem, InstallProblem::EntryRefused) << c.named;
        const std::string reason = result.Reason();
        EXPECT_NE(reason.find(c.named), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
        EXPECT_EQ(Snapshot(card), before) << c.named;
        // No progress at all: the entries are refused before anything is copied.
        EXPECT_TRUE(page.Messages().empty()) << c.named;
    }
    // "../../escape.txt" taken from the product folder `card/Brindlemar/` would land at the top of
    // `dir`.
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
}

TEST_F(InstallPackageTest, NamesAreMatchedIgnoringCaseAsOnAFatCard)
{
    // The card spells the make and version in lower case and holds the package's language
    // file in lower case; the package brings its own cfg_en.ini.
    fs::remove_all(product + "Vehicles");
    WriteFile(product + "Vehicles/make/ICON.BMP", "icon");
    WriteFile(product + "Vehicles/make/v2/diag.bin", "old diag");
    WriteFile(product + "Vehicles/make/v2/cfg_en.ini", "old block");
    WriteFile(product + "Vehicles/make/v2/cfg_FR.ini", "another language stays");
    fs::remove_all(tree);
    WriteFile(tree + "Vehicles/Make/V2/diag.bin", "new diag");
    WriteFile(tree + "Vehicles/Make/V2/cfg_en.ini", "package's own block");
    WriteFile(tree + "CFG.INI", "[SN]\r\nSN=OTHER\r\n");
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "en", block);
    RecordingTarget page;
    InstallResult result;
    ASSERT_TRUE(InstallPackage(page, {package, product, "SERIAL-1"}, &result)) << result.Reason();

    std::vector<std::string> versionFiles;
    for (const auto& item : fs::recursive_directory_iterator(product + "Vehicles")) {
        versionFiles.push_back(item.path().string().substr(product.size()));
    }
    std::sort(versionFiles.begin(), versionFiles.end());
    // Only the card's spellings remain: the package's "Make/V2" went into "make/v2", and no second
    // folder or second cfg_en.ini appeared.
    EXPECT_EQ(versionFiles, (std::vector<std::string>{
                                "Vehicles/make", "Vehicles/make/ICON.BMP", "Vehicles/make/v2",
                                "Vehicles/make/v2/cfg_FR.ini", "Vehicles/make/v2/cfg_en.ini",
                                "Vehicles/make/v2/diag.bin"}));
    // The header's block replaces both the card's old cfg_en.ini and the one the package carried.
    EXPECT_EQ(ReadFile(product + "Vehicles/make/v2/cfg_en.ini"), block);
    EXPECT_EQ(ReadFile(product + "Vehicles/make/v2/diag.bin"), "new diag");
    EXPECT_FALSE(fs::exists(product + "CFG.INI")) << "the card's cfg.ini is replaced in place";
    EXPECT_EQ(platform::ReadProfileString(product + "cfg.ini", "SN", "SN", ""), "SERIAL-1");

    std::vector<InstalledMake> makes;
    ScanMakes(product + "Vehicles/", makes);
    ASSERT_EQ(makes.size(), 1u);
    EXPECT_EQ(makes[0].versionLanguages.size(), 1u);
    // The version is keyed by the card's spelling "v2"; cfg_en.ini is counted once, as EN.
    std::vector<std::string> languages = makes[0].versionLanguages["v2"];
    std::sort(languages.begin(), languages.end());
    EXPECT_EQ(languages, (std::vector<std::string>{"EN", "FR"})) << "each language once";
}

TEST_F(InstallPackageTest, ReinstallingAVersionReplacesItsFilesAndKeepsOtherLanguages)
{
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "en", block);
    // The first install is called without a result.
    ASSERT_TRUE(InstallPackage([](std::uint32_t) {}, {package, product, "S"}));
    const std::string version = product + "Vehicles/Make/V2/";
    // A language file that no package being installed carries, added between the two installs.
    WriteFile(version + "cfg_FR.ini", "French, from its own package");
    WriteFile(tree + "Vehicles/Make/V2/ro.txt", "third copy");
    // Rebuilds the package at the same path with a changed file and another block.
    test::MakePackage(tree, package, "en", "second block");
    InstallResult result;
    ASSERT_TRUE(InstallPackage([](std::uint32_t) {}, {package, product, "S"}, &result))
        << result.Reason();
    EXPECT_EQ(ReadFile(version + "ro.txt"), "third copy");
    EXPECT_TRUE(IsReadOnly(version + "ro.txt"));
    EXPECT_EQ(ReadFile(version + "cfg_EN.ini"), "second block");
    // Reinstalling EN leaves the FR file that came from elsewhere.
    EXPECT_EQ(ReadFile(version + "cfg_FR.ini"), "French, from its own package");
    EXPECT_EQ(InstallerLeftovers(product), std::vector<std::string>{});
}

TEST_F(InstallPackageTest, AFileReadingBackWrongFailsThePackageAndLeavesTheCardAsItWas)
{
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "en", block);
    const auto before = Snapshot(card);
    // Stands for a card that keeps other bytes than it was given: one staged byte changes
    // as soon as diag.bin has been written, before it is read back.
    bool corrupted = false;
    // The local size callback runs after each file is written. This one finds diag.bin inside a
    // ".korvex-staging-" folder and flips bit 0 of its byte 100 once. Byte 100 exists because
    // diag.bin is 70009 bytes long.
    const auto corrupt = [&](std::uint32_t) {
        for (const auto& item : fs::recursive_directory_iterator(product)) {
            if (!corrupted && item.path().filename() == "diag.bin" &&
                item.path().string().find(".korvex-staging-") != std::string::npos) {
                std::string bytes = ReadFile(item.path());
                bytes[100] ^= 0x01;
                WriteFile(item.path(), bytes);
                corrupted = true;
            }
        }
    };
    InstallResult result;
    EXPECT_FALSE(InstallPackage(corrupt, {package, product, "S"}, &result));
    EXPECT_TRUE(corrupted);
    EXPECT_EQ(result.problem, InstallProblem::ReadBackFailed);
    EXPECT_NE(result.Reason().find("Vehicles/Make/V2/diag.bin"), std::string::npos)
        << result.Reason();
    EXPECT_NE(result.Reason().find("counterfeit"), std::string::npos) << result.Reason();
    // The read-back failure discards the staged copy, and the card matches its snapshot.
    EXPECT_EQ(Snapshot(card), before);

    EXPECT_EQ(InstallerLeftovers(product), std::vector<std::string>{});
    // Installing the same package again succeeds, so the failed run left nothing in the way.
    EXPECT_TRUE(InstallPackage([](std::uint32_t) {}, {package, product, "S"}));
}

TEST_F(InstallPackageTest, MissingProductFolderIsRefusedWithoutCreatingIt)
{
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "EN", block);
    RecordingTarget page;
    InstallResult result;
    // The product folder sits under "gone", which does not exist.
    EXPECT_FALSE(InstallPackage(page, {package, dir / "gone/Brindlemar/", "S"}, &result));
    EXPECT_NE(result.Reason().find("card"), std::string::npos) << result.Reason();
    // Refusing must not create any part of the missing path.
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_F(InstallPackageTest, RefusesBeforeWritingWhenTheCardIsTooSmallCountedInClusters)
{
    struct Case {
        const char* what;
        std::function<void()> fill; // the package tree
    };
    const std::vector<Case> cases = {
        {"one large file",
         [&] { WriteFile(tree + "Vehicles/Make/V2/big.bin", RandomBytes(1 << 20)); }},
        // 400 KB of bytes, but 300 files take 300 clusters (1.2 MB with 4 KB clusters).
        {"many small files",
         [&] {
             for (int i = 0; i < 300; ++i) {
                 // 300 files of 1300 bytes are 390000 bytes.
                 WriteFile(tree + "Vehicles/Make/V2/f" + std::to_string(i), RandomBytes(1300));
             }
         }},
    };
    for (const Case& c : cases) {
        fs::remove_all(tree);
        WriteFile(tree + "Vehicles/Make/V2/diag.bin", "diag");
        c.fill();
        const std::string package = downloads + "Make_V2_EN.Zip";
        test::MakePackage(tree, package, "EN", block);

        // Mounted anew for each case and unmounted when it goes out of scope at the end of the
        // iteration.
        test::SmallVolume smallCard(dir / "small-card", "1m");
        if (!smallCard.Mounted()) {
            // GTEST_SKIP returns from the whole test, so a skip in the first case also skips the
            // second.
            GTEST_SKIP() << "needs the right to mount a small volume (tmpfs) for a small card";
        }
        WriteFile(dir / "small-card/Brindlemar/cfg.ini", "[SN]\r\nSN=1\r\n");
        const auto before = Snapshot(dir / "small-card");
        RecordingTarget page;
        InstallResult result;
        EXPECT_FALSE(InstallPackage(page, {package, dir / "small-card/Brindlemar/", "S"}, &result));
        EXPECT_NE(result.Reason().find("on the card"), std::string::npos)
            << c.what << ": " << result.Reason();
        EXPECT_EQ(Snapshot(dir / "small-card"), before) << c.what;
        // The space check comes before any copy, so no progress was posted.
        EXPECT_TRUE(page.Messages().empty()) << c.what;
    }
}

TEST_F(InstallPackageTest, ReadOnlyCardIsReportedAsAFailedCopy)
{
    const std::string package = downloads + "Make_V2_EN.Zip";
    test::MakePackage(tree, package, "EN", block);
    // The product folder is created while the volume is still writable; then the volume is made
    // read-only.
    test::SmallVolume roCard(dir / "ro-card", "1m");
    if (!roCard.Mounted()) {
        GTEST_SKIP() << "needs the right to mount a small volume";
    }
    fs::create_directories(dir / "ro-card/Brindlemar");
    ASSERT_TRUE(roCard.MakeReadOnly());
    RecordingTarget page;
    InstallResult result;
    EXPECT_FALSE(InstallPackage(page, {package, dir / "ro-card/Brindlemar/", "S"}, &result));
    // Creating the staging folder is the first write, so that is where the read-only card fails.
    EXPECT_EQ(result.problem, InstallProblem::StagingFolderFailed) << result.Reason();
}

} // namespace
} // namespace korvex
