/*
 * Exercises the package scanner: ScanPackageFolder lists a folder's package zips, giving each a
 * title read from a language file inside, its info text and the size a full extraction writes, and
 * returns them sorted by title. The fixture builds each package from a file tree into its packages
 * folder and sets up a private temporary scope, whose folder the scanner works in and must leave
 * empty. ExtractedSize unzips a package fully with UnzipToFolder and measures the result, which is
 * what each scanned size must equal.
 */
#include "local/package_scan.h"

#include "local_fixtures.h"
#include "platform/folder_tree.h"
#include "platform/stop_event.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "zip/unzip_to_folder.h"
#include "../zip/zip_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::LanguageFile;
using test::RandomBytes;
using test::TempDir;
using test::TreeFiles;
using test::WriteFile;

// Language code "CN" makes the scanner prefer a cfg_CN.ini, matched in any case, over cfg_en.ini.
const ScanSettings kChinese{"CN", 936};

std::map<std::string, LocalPackage> ByFileName(const LocalPackageList& packages)
{
    std::map<std::string, LocalPackage> named;
    for (const LocalPackage& package : packages) {
        // Keyed by file name; one folder cannot hold two files of the same name, so no package is
        // lost.
        named[FileNameOf(package.path)] = package;
    }
    return named;
}

class PackageScanTest : public ::testing::Test {
protected:
    // Builds a package named `name` in the package folder from the files.
    void Package(const std::string& name, const TreeFiles& files,
                 const std::vector<std::string>& extraArgs = {}, const std::string& info = "Info")
    {
        // Unlike the page test's helper, `name` here includes the extension; extraArgs go to the
        // build tool, as with "--dos-attributes" or "--level 0".
        ASSERT_EQ(
            test::BuildPackage(dir / ("trees/" + name), files, packages + name, info, extraArgs),
            "");
    }

    // The size a full extraction of the package gives.
    std::uint32_t ExtractedSize(const std::string& package)
    {
        // Each package gets its own folder so the sizes of different packages do not mix.
        const std::string folder = dir / ("extracted/" + FileNameOf(package) + "/");
        fs::create_directories(folder);
        EXPECT_TRUE(UnzipToFolder(package, folder));
        return FolderSize(folder);
    }

    TempDir dir;
    test::PrivateTempScope temp{dir / "cache"};
    const std::string packages = dir / "packages/";
};

TEST_F(PackageScanTest, TitleComesFromTheLocalLanguageFileElseEnglishElseTheFileName)
{
    struct Case {
        std::string file;
        TreeFiles files;
        std::string title;
    };
    const std::string gbkChinese = "\xD6\xD0\xCE\xC4"; // "中文" in code page 936
    // Title rules traced: local file first, then English, then the file name without its last
    // extension, so "no.language.v2.zip" gives "no.language.v2"; a language file with an empty or
    // missing title gives "", not the file name; dot-folders are ignored; values are trimmed, so
    // "title = Deep " gives "Deep".
    const std::vector<Case> cases = {
        {"local.zip",
         {{"Vehicles/A/V1/cfg_CN.ini", LanguageFile("title=" + gbkChinese + " A")},
          {"Vehicles/A/V1/cfg_en.ini", LanguageFile("title=English A")}},
         "中文 A"},
        {"local_lower_case.zip",
         {{"Vehicles/A/V1/cfg_en.ini", LanguageFile("title=English B")},
          {"Vehicles/B/V1/cfg_cn.ini", LanguageFile("title=Local B")}},
         "Local B"},
        {"english.zip",
         {{"Vehicles/C/V1/CFG_EN.INI", LanguageFile("title=English C")}},
         "English C"},
        {"deep.zip", {{"a/b/c/d/e/cfg_en.ini", LanguageFile("title = Deep ")}}, "Deep"},
        {"other_language.zip",
         {{"Vehicles/D/cfg_DE.ini", LanguageFile("title=Deutsch")}},
         "other_language"},
        {"no.language.v2.zip", {{"Vehicles/E/V1/diag.bin", "diag"}}, "no.language.v2"},
        {"empty_title.zip", {{"Vehicles/F/cfg_en.ini", LanguageFile("title=")}}, ""},
        {"no_title_key.zip", {{"Vehicles/G/cfg_en.ini", LanguageFile("name=G")}}, ""},
        {"hidden_folder.zip", {{".old/cfg_en.ini", LanguageFile("title=Hidden")}}, "hidden_folder"},
    };
    for (const Case& c : cases) {
        Package(c.file, c.files);
    }
    Package("read_only.zip", {{"V/cfg_en.ini", LanguageFile("title=Read-only")}},
            {"--dos-attributes"}, "中文信息");

    const auto found = ByFileName(ScanPackageFolder(packages, kChinese));
    // Every case plus read_only.zip, so no package in the folder is dropped.
    ASSERT_EQ(found.size(), cases.size() + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(found.count(c.file));
        EXPECT_EQ(found.at(c.file).title, c.title);
        EXPECT_EQ(found.at(c.file).infoText, "Info");
        EXPECT_EQ(found.at(c.file).path, packages + c.file);
    }
    EXPECT_EQ(found.at("read_only.zip").title, "Read-only");
    EXPECT_EQ(found.at("read_only.zip").infoText, "中文信息");

    // With English settings the same package gives its English title.
    const auto english =
        ScanPackage(packages + "local.zip", ScanSettings{"EN", 1252}, temp.Folder());
    ASSERT_TRUE(english.has_value());
    EXPECT_EQ(english->title, "English A");
}

TEST_F(PackageScanTest, SizeEqualsWhatAFullExtractionWrites)
{
    Package("deflated.zip", {{"Vehicles/A/V1/data.bin", RandomBytes(300000, 1)},
                             {"Vehicles/A/V1/zeros.bin", std::string(200000, '\0')},
                             {"Vehicles/A/V1/empty.bin", ""},
                             {"Vehicles/A/V1/cfg_en.ini", LanguageFile("title=A")}});
    Package("stored.zip", {{"x/y.bin", RandomBytes(70000, 2)}, {"z.txt", "zzz"}}, {"--level", "0"});
    Package("dos.zip", {{"V/ro.bin", RandomBytes(5000, 3)}}, {"--dos-attributes"});

    // Entries a full extraction leaves out or writes over: folders, names that climb out or
    // are absolute, an encrypted entry, a later copy of a name (it wins unless the earlier one
    // is read-only).
    const std::string zip = dir / "odd.zip";
    test::WriteZipWithPython(zip, R"(
unix = 0o100644 << 16
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("Vehicles/X/", attr=0x10), b"")
    z.writestr(entry("Vehicles/X/a.bin", attr=unix), b"a" * 1000)
    z.writestr(entry("../evil.bin"), b"e" * 500)
    z.writestr(entry("/absolute.bin"), b"e" * 700)
    z.writestr(entry("Vehicles/X/enc.bin", attr=unix), b"c" * 900)
    z.writestr(entry("Vehicles/X/dup.bin", attr=unix), b"1" * 100)
    z.writestr(entry("Vehicles/X/dup.bin", attr=unix), b"2" * 300)
    z.writestr(entry("Vehicles/X/ro.bin", attr=0x21), b"r" * 50)
    z.writestr(entry("Vehicles/X/ro.bin", attr=unix), b"s" * 80)
    z.writestr(entry("Vehicles\\X\\back.bin", attr=unix), b"b" * 60)
)");
    std::string bytes = test::ReadFile(zip);
    const int encrypted = 4;
    // Sets bit 0, the zip encryption flag, of entry 4 (enc.bin, counting from zero) in its local
    // header at offset 6 and its central record at offset 8; its data stays unencrypted.
    test::PutLe16(bytes, test::LocalHeaderOffset(bytes, encrypted) + 6, 1);
    test::PutLe16(bytes, test::CentralRecordOffset(bytes, encrypted) + 8, 1);
    WriteFile(zip, bytes);
    test::WritePackageOfZip(zip, packages + "odd.zip");

    const LocalPackageList found = ScanPackageFolder(packages, kChinese);
    ASSERT_EQ(found.size(), 4u);
    for (const LocalPackage& package : found) {
        SCOPED_TRACE(package.path);
        EXPECT_EQ(package.size, ExtractedSize(package.path));
    }
    // 1000 from a.bin, 300 from the later dup.bin, 50 from the read-only first ro.bin, and 60 from
    // back.bin, whose backslashes count as separators; the folder, the climbing, absolute and
    // encrypted entries add nothing, so the total is 1410.
    EXPECT_EQ(ByFileName(found).at("odd.zip").size, 1000u + 300 + 50 + 60);
}

TEST_F(PackageScanTest, TitlesAreSortedByUtf16CodeUnits)
{
    LocalPackageList list;
    // U+FF03 sorts after the surrogates of U+1F600 in UTF-16, before it in UTF-8.
    for (const char* title : {"b", "\xEF\xBC\x83", "a", "Z", "\xF0\x9F\x98\x80", "B", "a"}) {
        list.push_back(LocalPackage{std::string("/p/") + title, 0, "", title});
    }
    // The second "a" gets its own path so the stability check below can tell the two apart.
    list[6].path = "/p/second a";
    SortByTitle(list);
    std::vector<std::string> titles;
    for (const LocalPackage& package : list) {
        titles.push_back(package.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"B", "Z", "a", "a", "b", "\xF0\x9F\x98\x80",
                                                "\xEF\xBC\x83"}));
    EXPECT_EQ(list[2].path, "/p/a") << "equal titles keep their order";

    Package("1.zip", {{"cfg_en.ini", LanguageFile("title=alpha")}});
    Package("2.zip", {{"cfg_en.ini", LanguageFile("title=Zulu")}});
    Package("3.zip", {{"cfg_en.ini", LanguageFile("title=Bravo")}});
    const LocalPackageList scanned = ScanPackageFolder(packages, kChinese);
    ASSERT_EQ(scanned.size(), 3u);
    // ScanPackageFolder sorts by the same order, so uppercase "Bravo" and "Zulu" come before
    // "alpha".
    EXPECT_EQ(scanned[0].title, "Bravo");
    EXPECT_EQ(scanned[1].title, "Zulu");
    EXPECT_EQ(scanned[2].title, "alpha");
}

TEST_F(PackageScanTest, ListsOnlyZipFilesThatBeginWithAValidPackageHeader)
{
    Package("good.zip", {{"a.txt", "a"}});
    Package("UPPER.ZIP", {{"b.txt", "b"}});
    // Built as a valid package, but it is not listed because its name lacks the .zip extension.
    Package("not_a_zip_name.bin", {{"c.txt", "c"}});
    // A folder with a .zip name must be skipped, not opened.
    fs::create_directories(packages + "folder.zip");
    // A bare zip file without the header.
    test::WriteZipWithPython(packages + "bare.zip", R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("d.txt"), b"d")
)");
    // A header whose checksum is off, and a valid header with no zip data behind it.
    std::string damaged = test::ReadFile(packages + "good.zip");
    // Flipping one bit of byte 10 breaks the header checksum of an otherwise good package.
    damaged[10] ^= 1;
    WriteFile(packages + "damaged.zip", damaged);
    WriteFile(dir / "nothing", "");
    test::WritePackageOfZip(dir / "nothing", packages + "header_only.zip");

    const auto found = ByFileName(ScanPackageFolder(packages, kChinese));
    std::vector<std::string> names;
    for (const auto& [name, package] : found) {
        names.push_back(name);
    }
    // Only the two good packages remain, and in the map's byte order "UPPER.ZIP" comes before
    // "good.zip"; the .zip match ignores case.
    EXPECT_EQ(names, (std::vector<std::string>{"UPPER.ZIP", "good.zip"}));
}

TEST_F(PackageScanTest, LeavesNothingInTheTemporaryFolderAndStopsWhenAsked)
{
    Package("1.zip", {{"cfg_en.ini", LanguageFile("title=One")}}, {"--dos-attributes"});
    Package("2.zip", {{"cfg_en.ini", LanguageFile("title=Two")}});
    Package("3.zip", {{"cfg_en.ini", LanguageFile("title=Three")}});

    platform::StopEvent stop(platform::StopEvent::Mode::ManualReset);
    std::vector<std::pair<std::size_t, std::size_t>> reports;
    // The callback reports (examined, total), starting at (0, 3); setting the stop event after the
    // first package ends the scan, which keeps the one package it finished.
    const LocalPackageList found = ScanPackageFolder(
        packages, kChinese,
        [&](std::size_t examined, std::size_t total) {
            reports.emplace_back(examined, total);
            if (examined == 1) {
                stop.Signal();
            }
        },
        &stop);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].title, FallbackTitle(found[0].path)) << "its language file was read";
    EXPECT_EQ(reports, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}}));

    // Without a stop event all three are scanned; the read-only package and the stopped scan both
    // leave the temporary folder existing but empty.
    EXPECT_EQ(ScanPackageFolder(packages, kChinese).size(), 3u);
    EXPECT_TRUE(fs::exists(temp.Folder()));
    EXPECT_EQ(temp.Entries(), std::vector<std::string>{});
}

} // namespace
} // namespace korvex
