#include "zip/extract_entry.h"

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "zip/zip_archive.h"
#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::Repeat;
using test::TempDir;
using test::WriteFile;
using test::WriteZipWithPython;

class ExtractEntryTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root); }

    std::unique_ptr<ZipArchive> OpenZip(const std::string& script)
    {
        WriteZipWithPython(zipPath, script);
        return OpenArchive(zipPath, root);
    }

    std::unique_ptr<ZipArchive> OpenPatched(const std::string& bytes)
    {
        WriteFile(zipPath, bytes);
        return OpenArchive(zipPath, root);
    }

    TempDir dir;
    const std::string root = dir / "root/";
    const std::string zipPath = dir / "test.zip";
};

TEST_F(ExtractEntryTest, WritesStoredDeflatedAndEmptyEntriesWithAttributesAndTimes)
{
    auto archive = OpenZip(R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("deflated.txt", attr=0o100644 << 16), b"deflate me " * 3000)
    z.writestr(entry("stored.bin", attr=0o100644 << 16, method=STORED), bytes(range(256)) * 99)
    z.writestr(entry("empty-stored", method=STORED), b"")
    z.writestr(entry("empty-deflated"), b"")
    z.writestr(entry("dos.txt", extra=ut(mtime=1600000000)), b"from a DOS archiver")
)");
    ASSERT_TRUE(archive);
    std::string allBytes;
    for (int i = 0; i < 256; ++i) {
        allBytes += static_cast<char>(i);
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"deflated.txt", Repeat("deflate me ", 3000)},
        {"stored.bin", Repeat(allBytes, 99)},
        {"empty-stored", ""},
        {"empty-deflated", ""},
        {"dos.txt", "from a DOS archiver"},
    };
    for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
        ZipEntryInfo info;
        ASSERT_EQ(GetEntry(*archive, i, info), ZipStatus::Ok);
        ASSERT_EQ(ExtractEntry(*archive, i, info.name), ZipStatus::Ok) << info.name;
        EXPECT_EQ(ReadFile(root + expected[i].first), expected[i].second) << info.name;
    }
    EXPECT_TRUE(test::IsWritable(root + "deflated.txt"));
    EXPECT_FALSE(test::IsWritable(root + "dos.txt"));
    // DOS time taken as UTC as it stands; the extended timestamp wins where present.
    EXPECT_EQ(test::ModificationSeconds(root + "stored.bin"), 1589723130);
    EXPECT_EQ(test::ModificationSeconds(root + "dos.txt"), 1600000000);
}

TEST_F(ExtractEntryTest, ExistingReadOnlyFileIsNotReplaced)
{
    auto archive = OpenZip(R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("dos.txt"), b"new")
)");
    ASSERT_TRUE(archive);
    ASSERT_EQ(ExtractEntry(*archive, 0, "dos.txt"), ZipStatus::Ok);
    EXPECT_EQ(ExtractEntry(*archive, 0, "dos.txt"), ZipStatus::CannotOpenFile);
    fs::permissions(root + "dos.txt", fs::perms::owner_write, fs::perm_options::add);
    WriteFile(root + "dos.txt", "old");
    EXPECT_EQ(ExtractEntry(*archive, 0, "dos.txt"), ZipStatus::Ok);
    EXPECT_EQ(ReadFile(root + "dos.txt"), "new");
}

TEST_F(ExtractEntryTest, CreatesFoldersOfDirectoryEntriesAndAlongFilePaths)
{
    auto archive = OpenZip(R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("Vehicles/X/", attr=0x10), b"")
    z.writestr(entry("Vehicles/Y/a.bin"), b"a")
    z.writestr(entry("Win\\Style\\b.bin"), b"b")
    z.writestr(entry("Win\\Dir\\", attr=0x10), b"")
)");
    ASSERT_TRUE(archive);
    for (int i = 0; i < 4; ++i) {
        ZipEntryInfo info;
        ASSERT_EQ(GetEntry(*archive, i, info), ZipStatus::Ok);
        EXPECT_EQ(ExtractEntry(*archive, i, info.name), ZipStatus::Ok) << info.name;
    }
    EXPECT_TRUE(fs::is_directory(root + "Vehicles/X"));
    EXPECT_EQ(ReadFile(root + "Vehicles/Y/a.bin"), "a");
    EXPECT_EQ(ReadFile(root + "Win/Style/b.bin"), "b");
    EXPECT_TRUE(fs::is_directory(root + "Win/Dir"));
}

TEST_F(ExtractEntryTest, OutputPathIsResolvedAgainstTheRootNeverTheCurrentDirectory)
{
    auto archive = OpenZip(R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("a.bin"), b"a")
)");
    ASSERT_TRUE(archive);
    const fs::path before = fs::current_path();
    fs::create_directories(dir / "elsewhere");
    fs::current_path(dir / "elsewhere");
    const ZipStatus status = ExtractEntry(*archive, 0, "renamed/copy.bin");
    fs::current_path(before);
    EXPECT_EQ(status, ZipStatus::Ok);
    EXPECT_EQ(ReadFile(root + "renamed/copy.bin"), "a");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST_F(ExtractEntryTest, PathsLeavingTheRootOrTooLongAreRefusedAndNothingIsWritten)
{
    const std::string outside = "/tmp/korvex-outside-" + std::to_string(getpid());
    auto archive = OpenZip(R"(
with zipfile.ZipFile(out, "w") as z:
    for name in ["../x", ")" +
                           outside + R"(", "C:\\x", "C:x", "a\\..\\..\\b", "a/../../b",
                 "..\\x", "ok/../x", "\\\\server\\share\\x", ""]:
        z.writestr(entry(name), b"bad")
    for name in ["../d/", "C:/d/", "..\\d\\", "/abs-dir/"]:
        z.writestr(entry(name, attr=0x10), b"")
)");
    ASSERT_TRUE(archive);
    ZipEntryInfo count;
    GetEntry(*archive, -1, count);
    ASSERT_EQ(count.index, 14);
    for (int i = 0; i < count.index; ++i) {
        ZipEntryInfo info;
        ASSERT_EQ(GetEntry(*archive, i, info), ZipStatus::Ok) << i;
        EXPECT_EQ(ExtractEntry(*archive, i, info.name), ZipStatus::RefusedName) << info.name;
    }
    EXPECT_TRUE(fs::is_empty(root));
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.Path()), {}).size(), 2u)
        << "only the archive and the root folder";
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists("/abs-dir"));

    // The caller's output path is held to the same rules, and to 259 UTF-16 units.
    const std::string longPath = Repeat("d/", 129) + "f"; // 259 units
    EXPECT_EQ(ExtractEntry(*archive, 0, longPath), ZipStatus::Ok);
    EXPECT_EQ(ExtractEntry(*archive, 0, longPath + "f"), ZipStatus::RefusedName);
    EXPECT_EQ(ExtractEntry(*archive, 0, Repeat("\u4e2d", 259)), ZipStatus::CannotOpenFile)
        << "259 units pass the check; the file system refuses so long a name";
    EXPECT_EQ(ExtractEntry(*archive, 0, Repeat("\u4e2d", 260)), ZipStatus::RefusedName);
}

// Damage found while reading the data is reported and never passes as a clean extraction.
TEST_F(ExtractEntryTest, DamagedDataIsReported)
{
    WriteZipWithPython(zipPath, R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("deflated", attr=0o100644 << 16), b"some text to deflate " * 500)
    z.writestr(entry("stored", attr=0o100644 << 16, method=STORED), b"stored bytes " * 100)
)");
    const std::string good = ReadFile(zipPath);
    const std::size_t local0 = test::LocalHeaderOffset(good, 0);
    const std::size_t data0 = local0 + 30 + 8;
    const std::size_t local1 = test::LocalHeaderOffset(good, 1);
    const std::size_t central0 = test::CentralRecordOffset(good, 0);
    const std::size_t central1 = test::CentralRecordOffset(good, 1);

    struct Case {
        const char* what;
        int index;
        std::function<void(std::string&)> patch;
        ZipStatus expected;
    };
    const std::vector<Case> cases = {
        {"CRC-32 wrong in both headers", 0,
         [&](std::string& b) {
             test::PutLe32(b, local0 + 14, 0xDEADBEEF);
             test::PutLe32(b, central0 + 16, 0xDEADBEEF);
         },
         ZipStatus::CrcMismatch},
        {"deflate block of an invalid type", 0, [&](std::string& b) { b[data0] = 0x07; },
         ZipStatus::ExtractFailed},
        {"deflate data cut short", 0,
         [&](std::string& b) {
             test::PutLe32(b, local0 + 18, 20);
             test::PutLe32(b, central0 + 20, 20);
         },
         ZipStatus::ExtractFailed},
        {"deflate stream ends before the stated size", 0,
         [&](std::string& b) {
             test::PutLe32(b, local0 + 22, 20000);
             test::PutLe32(b, central0 + 24, 20000);
         },
         ZipStatus::ExtractFailed},
        {"stored entry with less input than output", 1,
         [&](std::string& b) {
             test::PutLe32(b, local1 + 18, 600);
             test::PutLe32(b, central1 + 20, 600);
         },
         ZipStatus::ExtractFailed},
        {"local header offset near the end of the file", 1,
         [&](std::string& b) {
             test::PutLe32(b, central1 + 42, static_cast<std::uint32_t>(b.size() - 40));
         },
         ZipStatus::CorruptEntry},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.patch(bytes);
        auto archive = OpenPatched(bytes);
        ASSERT_TRUE(archive) << c.what;
        EXPECT_EQ(ExtractEntry(*archive, c.index, "out"), c.expected) << c.what;
        fs::remove(root + "out");
    }
}

TEST_F(ExtractEntryTest, DataDescriptorsFromStreamingWritersAreRead)
{
    // Written to a pipe, the zipfile module cannot go back to the local header and puts the
    // sizes and CRC-32 after the data (flag bit 3), leaving zeros in the local header.
    auto archive = OpenZip(R"(
class Pipe:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(out, "wb") as f, zipfile.ZipFile(Pipe(f), "w", DEFLATED) as z:
    z.writestr("a.txt", b"streamed " * 1000)
    z.writestr("b.txt", b"")
)");
    ASSERT_TRUE(archive);
    const std::string bytes = ReadFile(zipPath);
    ASSERT_EQ(bytes[test::LocalHeaderOffset(bytes, 0) + 6] & 0x08, 0x08);
    EXPECT_EQ(ExtractEntry(*archive, 0, "a.txt"), ZipStatus::Ok);
    EXPECT_EQ(ExtractEntry(*archive, 1, "b.txt"), ZipStatus::Ok);
    EXPECT_EQ(ReadFile(root + "a.txt"), Repeat("streamed ", 1000));
}

} // namespace
} // namespace korvex
