/*
 * Tests ExtractEntry on archives written by a Python zipfile script or patched byte by byte
 * afterwards. The tests cover stored, deflated and empty entries, attributes and times, read-only
 * targets, folder creation, refused and overlong paths, damaged data and data descriptors. Each
 * test opens the archive with OpenArchive rooted at a fresh temporary folder. It looks entries up
 * with GetEntry and extracts by index to an output path taken relative to that root.
 */
#include "zip/extract_entry.h"

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "zip/whole_entry_inflater.h"
#include "zip/zip_archive.h"
#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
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

// Every test gets its own temporary folder; root ends in a slash, so names are appended to it with
// +.
class ExtractEntryTest : public ::testing::Test {
protected:
    // The root exists before any extraction, so only folders inside entry paths need creating.
    void SetUp() override { fs::create_directories(root); }

    std::unique_ptr<ZipArchive> OpenZip(const std::string& script)
    {
        // Returns null when the archive cannot be opened, which every test asserts against first.
        WriteZipWithPython(zipPath, script);
        return OpenArchive(zipPath, root);
    }

    std::unique_ptr<ZipArchive> OpenPatched(const std::string& bytes)
    {
        // Used for archives whose bytes were patched after being made.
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
    // 0..255 once each, matching Python's bytes(range(256)).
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
    // Index i is the i-th writestr of the script, so entries and expectations pair up by position.
    for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
        ZipEntryInfo info;
        ASSERT_EQ(GetEntry(*archive, i, info), ZipStatus::Ok);
        // Each entry is extracted to its own name below the root.
        ASSERT_EQ(ExtractEntry(*archive, i, info.name), ZipStatus::Ok) << info.name;
        EXPECT_EQ(ReadFile(root + expected[i].first), expected[i].second) << info.name;
    }
    // deflated.txt carries Unix mode 0644 and stays writable; dos.txt, made without a Unix mode,
    // is expected to come out read-only.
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
    // The first extraction leaves dos.txt read-only, so the second cannot open it and the file is
    // left as it was.
    ASSERT_EQ(ExtractEntry(*archive, 0, "dos.txt"), ZipStatus::Ok);
    EXPECT_EQ(ExtractEntry(*archive, 0, "dos.txt"), ZipStatus::CannotOpenFile);
    // Once write permission is back and the file holds other content, extraction overwrites it
    // with the entry's bytes.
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
    // The archive remembers the folders it made; later rounds find them removed and must make
    // them again, for a file entry (round 2) and for a directory entry (round 3).
    using Order = std::array<int, 4>;
    // Rounds one and two extract the file entries before the directory entries, so folders come
    // from file paths; round three starts with the directory entries.
    for (const Order& order : {Order{1, 2, 0, 3}, Order{1, 2, 0, 3}, Order{0, 3, 1, 2}}) {
        for (const int i : order) {
            ZipEntryInfo info;
            ASSERT_EQ(GetEntry(*archive, i, info), ZipStatus::Ok);
            EXPECT_EQ(ExtractEntry(*archive, i, info.name), ZipStatus::Ok) << info.name;
        }
        EXPECT_TRUE(fs::is_directory(root + "Vehicles/X"));
        EXPECT_EQ(ReadFile(root + "Vehicles/Y/a.bin"), "a");
        // Backslashes in names act as separators: Win\Style\b.bin lands at Win/Style/b.bin.
        EXPECT_EQ(ReadFile(root + "Win/Style/b.bin"), "b");
        EXPECT_TRUE(fs::is_directory(root + "Win/Dir"));
        fs::remove_all(root + "Vehicles");
        fs::remove_all(root + "Win");
    }
    // A file where a folder should be is no folder.
    WriteFile(root + "Win", "a file");
    // With a plain file at root/Win, the parent folder of this file entry cannot be made.
    EXPECT_EQ(ExtractEntry(*archive, 2, "Win\\Style\\b.bin"), ZipStatus::CannotOpenFile);
    // The directory entry, given an empty output path, is expected to fail to open rather than be
    // refused as a name.
    EXPECT_EQ(ExtractEntry(*archive, 3, ""), ZipStatus::CannotOpenFile);
}

TEST_F(ExtractEntryTest, EntriesAtAndBeyondTheWholeEntryBoundComeOutTheSame)
{
    // Up to the bound entries are inflated whole; beyond it, and stored ones, they are copied
    // in blocks.
    const int bound = static_cast<int>(zip::WholeEntryInflater::kLimit);
    auto archive = OpenZip(R"(
pattern = bytes(range(256)) * ()" +
                           std::to_string(bound / 256) + R"()
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("at-bound"), pattern)
    z.writestr(entry("beyond"), pattern + b"+")
    z.writestr(entry("stored", method=STORED), pattern[:3000000])
)");
    ASSERT_TRUE(archive);
    std::string pattern;
    for (int i = 0; i < 256; ++i) {
        pattern += static_cast<char>(i);
    }
    pattern = Repeat(pattern, bound / 256);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"at-bound", pattern}, {"beyond", pattern + "+"}, {"stored", pattern.substr(0, 3000000)}};
    for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
        // The entry's own name is used as the output path.
        EXPECT_EQ(ExtractEntry(*archive, i, expected[i].first), ZipStatus::Ok);
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing megabytes of data.
        EXPECT_TRUE(ReadFile(root + expected[i].first) == expected[i].second) << expected[i].first;
    }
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
    // From a different working directory, a relative output path must still land below the root.
    fs::current_path(dir / "elsewhere");
    const ZipStatus status = ExtractEntry(*archive, 0, "renamed/copy.bin");
    // Restored right after the call, so the checks and later tests run from the original directory
    // whatever the result.
    fs::current_path(before);
    EXPECT_EQ(status, ZipStatus::Ok);
    EXPECT_EQ(ReadFile(root + "renamed/copy.bin"), "a");
    // Nothing was written to the working directory.
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST_F(ExtractEntryTest, PathsLeavingTheRootOrTooLongAreRefusedAndNothingIsWritten)
{
    // A per-process absolute path, so a wrong extraction shows up here without clashing with other
    // runs.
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
    // Index -1 asks for the entry count, which comes back in the index field.
    GetEntry(*archive, -1, count);
    // Ten file names and four directory names.
    ASSERT_EQ(count.index, 14);
    for (int i = 0; i < count.index; ++i) {
        ZipEntryInfo info;
        ASSERT_EQ(GetEntry(*archive, i, info), ZipStatus::Ok) << i;
        // Every name is refused, including ok/../x, which would resolve inside the root.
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
    // One unit past the limit is refused before anything is written.
    EXPECT_EQ(ExtractEntry(*archive, 0, longPath + "f"), ZipStatus::RefusedName);
    EXPECT_EQ(ExtractEntry(*archive, 0, Repeat("\u4e2d", 259)), ZipStatus::CannotOpenFile)
        << "259 units pass the check; the file system refuses so long a name";
    // Each U+4E2D is three UTF-8 bytes but one UTF-16 unit, so the limit counts units: 260 of them
    // are refused.
    EXPECT_EQ(ExtractEntry(*archive, 0, Repeat("\u4e2d", 260)), ZipStatus::RefusedName);
}

// Damage found while reading the data is reported and never passes as a clean extraction,
// whether the entry is inflated whole (small) or streamed through zlib (beyond the bound).
TEST_F(ExtractEntryTest, DamagedDataIsReported)
{
    // Entry 0 is deflated, entry 1 stored and entry 2 a large deflated one, matching the indexes
    // that the case loop uses.
    WriteZipWithPython(zipPath, R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("deflated", attr=0o100644 << 16), b"some text to deflate " * 500)
    z.writestr(entry("stored", attr=0o100644 << 16, method=STORED), b"stored bytes " * 100)
    z.writestr(entry("large", attr=0o100644 << 16), b"large text to deflate " * 400000)
)");
    // The unpatched bytes; each case patches its own copy.
    const std::string good = ReadFile(zipPath);
    struct Offsets {
        std::size_t local, central, data;
        std::uint32_t size;
    };
    // Local header offset, central record offset, data start and the uncompressed size from the
    // local header. The data starts after the 30-byte fixed header and the name, whose length is
    // at offset 26.
    auto offsetsOf = [&](int index) {
        const std::size_t local = test::LocalHeaderOffset(good, index);
        const std::size_t nameLength = static_cast<unsigned char>(good[local + 26]);
        std::uint32_t size = 0;
        std::memcpy(&size, good.data() + local + 22, 4);
        return Offsets{local, test::CentralRecordOffset(good, index), local + 30 + nameLength,
                       size};
    };
    // Sizes sit at 18 and 22 in the local header and at 20 and 24 in the central record, so a
    // field offset of 0 or 4 patches both copies alike.
    auto setSizes = [](std::string& b, const Offsets& at, std::size_t field, std::uint32_t value) {
        test::PutLe32(b, at.local + 18 + field, value);
        test::PutLe32(b, at.central + 20 + field, value);
    };
    constexpr std::size_t kCompressed = 0;
    constexpr std::size_t kUncompressed = 4;

    struct Case {
        const char* what;
        std::function<void(std::string&, const Offsets&)> patch;
        ZipStatus expected;
        bool forStored = false; // for the stored entry, else for the two deflated ones
    };
    // Size changes go through setSizes, so local header and central record still agree and damage
    // shows up only while reading the data.
    const std::vector<Case> cases = {
        {"CRC-32 wrong in both headers",
         [](std::string& b, const Offsets& at) {
             // CRC-32 lies at 14 in the local header and 16 in the central record; both change, so
             // the mismatch is found only against the data.
             test::PutLe32(b, at.local + 14, 0xDEADBEEF);
             test::PutLe32(b, at.central + 16, 0xDEADBEEF);
         },
         ZipStatus::CrcMismatch},
        {"deflate block of an invalid type",
         [](std::string& b, const Offsets& at) { b[at.data] = 0x07; }, ZipStatus::ExtractFailed},
        {"deflate data cut short",
         [&](std::string& b, const Offsets& at) { setSizes(b, at, kCompressed, 20); },
         ZipStatus::ExtractFailed},
        {"deflate stream ends before the stated size",
         [&](std::string& b, const Offsets& at) { setSizes(b, at, kUncompressed, at.size + 1000); },
         ZipStatus::ExtractFailed},
        // The output stops at the stated size; the bytes it holds are not the entry's.
        {"deflate stream longer than the stated size",
         [&](std::string& b, const Offsets& at) { setSizes(b, at, kUncompressed, at.size - 1000); },
         ZipStatus::CrcMismatch},
        {"stored entry with less input than output",
         [&](std::string& b, const Offsets& at) { setSizes(b, at, kCompressed, 600); },
         ZipStatus::ExtractFailed, true},
        {"local header offset near the end of the file",
         [](std::string& b, const Offsets& at) {
             // The central record's local header offset, at 42, is pointed 40 bytes before the end
             // of the file, where no local header for the entry can be read.
             test::PutLe32(b, at.central + 42, static_cast<std::uint32_t>(b.size() - 40));
         },
         ZipStatus::CorruptEntry, true},
    };
    // The stored cases run only for entry 1; the deflate cases run for entries 0 and 2.
    for (const int index : {0, 1, 2}) {
        const bool stored = index == 1;
        const Offsets at = offsetsOf(index);
        for (const Case& c : cases) {
            if (c.forStored != stored) {
                continue;
            }
            std::string bytes = good;
            c.patch(bytes, at);
            auto archive = OpenPatched(bytes);
            ASSERT_TRUE(archive) << c.what;
            EXPECT_EQ(ExtractEntry(*archive, index, "out"), c.expected) << index << ": " << c.what;
            // On a CRC mismatch the data was written out in full: the file size equals the
            // uncompressed size stated in the central record at offset 24, including the case that
            // lowered it by 1000.
            if (c.expected == ZipStatus::CrcMismatch) {
                std::uint32_t stated = 0;
                std::memcpy(&stated, bytes.data() + at.central + 24, 4);
                EXPECT_EQ(fs::file_size(root + "out"), stated) << "the file holds what was read";
            }
            // Removed so the next case does not meet a leftover file.
            fs::remove(root + "out");
        }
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
    // Offset 6 is the general purpose flag; checking bit 3 confirms that the writer really used a
    // data descriptor.
    ASSERT_EQ(bytes[test::LocalHeaderOffset(bytes, 0) + 6] & 0x08, 0x08);
    EXPECT_EQ(ExtractEntry(*archive, 0, "a.txt"), ZipStatus::Ok);
    // The empty entry also goes through the descriptor path.
    EXPECT_EQ(ExtractEntry(*archive, 1, "b.txt"), ZipStatus::Ok);
    EXPECT_EQ(ReadFile(root + "a.txt"), Repeat("streamed ", 1000));
}

} // namespace
} // namespace korvex
