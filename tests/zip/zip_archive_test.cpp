/*
 * Tests how OpenArchive, GetEntry and CloseArchive read an archive's directory. The tests cover
 * the entry-count request, index checks, the mapping of external attributes and timestamps, name
 * limits and finding the end record. They also cover refusing unreadable or multi-volume layouts,
 * data with a prefix, checking local headers against central records, and refusing Zip64 and
 * encrypted entries. Archives come from a Python zipfile script and are often patched at fixed ZIP
 * format offsets before being opened.
 */
#include "zip/zip_archive.h"

#include "support/run_command.h"
#include "support/temp_dir.h"
#include "zip/extract_entry.h"
#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace korvex {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using test::WriteZipWithPython;

// Three small entries: a DOS-made file, a Unix-made file and a folder.
const char* const kThreeEntries = R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("Vehicles/X/a.bin"), b"alpha" * 100)
    z.writestr(entry("b.txt", attr=0o100644 << 16, method=STORED), b"bravo")
    z.writestr(entry("Vehicles/Y/", attr=(0o40755 << 16) | 0x10), b"")
)";

// Archives are made and opened inside one temporary folder; Open roots extraction at dir/out/.
class ZipArchiveTest : public ::testing::Test {
protected:
    // A second name keeps two archives side by side in the folder.
    std::string MakeZip(const std::string& script, const std::string& name = "test.zip")
    {
        const std::string path = dir / name;
        WriteZipWithPython(path, script);
        return path;
    }

    std::unique_ptr<ZipArchive> Open(const std::string& path)
    {
        return OpenArchive(path, dir / "out/");
    }

    // Asks for the count with index -1, then reads each index; a failing index is reported but
    // still pushed, so the size always equals the count.
    std::vector<ZipEntryInfo> Entries(ZipArchive& archive)
    {
        std::vector<ZipEntryInfo> entries;
        ZipEntryInfo count;
        GetEntry(archive, -1, count);
        for (int i = 0; i < count.index; ++i) {
            ZipEntryInfo info;
            EXPECT_EQ(GetEntry(archive, i, info), ZipStatus::Ok) << i;
            entries.push_back(info);
        }
        return entries;
    }

    TempDir dir;
};

TEST_F(ZipArchiveTest, EntryCountRequestAndIndexesOutOfRange)
{
    auto archive = Open(MakeZip(kThreeEntries));
    ASSERT_TRUE(archive);
    ZipEntryInfo info;
    // A leftover name checks that the count request clears every field besides the count.
    info.name = "left over";
    ASSERT_EQ(GetEntry(*archive, -1, info), ZipStatus::Ok);
    EXPECT_EQ(info, (ZipEntryInfo{3, "", 0, 0, 0, 0, 0, 0}));
    // Valid indexes are 0 to count - 1 plus -1, so 3 and -2 are out of range, for extraction as
    // well.
    EXPECT_EQ(GetEntry(*archive, 3, info), ZipStatus::BadIndex);
    EXPECT_EQ(GetEntry(*archive, -2, info), ZipStatus::BadIndex);
    EXPECT_EQ(ExtractEntry(*archive, 3, "x"), ZipStatus::BadIndex);

    // Entries can be asked for in any order, and again.
    ASSERT_EQ(GetEntry(*archive, 2, info), ZipStatus::Ok);
    EXPECT_EQ(info.name, "Vehicles/Y/");
    ASSERT_EQ(GetEntry(*archive, 0, info), ZipStatus::Ok);
    EXPECT_EQ(info.name, "Vehicles/X/a.bin");
    EXPECT_EQ(info.uncompressedSize, 500u);
    // Repetitive deflated data shrinks below its 500 bytes; the stored entry's compressed size
    // equals its 5 bytes.
    EXPECT_LT(info.compressedSize, 500u);
    ASSERT_EQ(GetEntry(*archive, 1, info), ZipStatus::Ok);
    EXPECT_EQ(info.name, "b.txt");
    EXPECT_EQ(info.compressedSize, 5u);
    // CloseArchive takes the pointer itself and leaves it null.
    CloseArchive(archive);
    EXPECT_FALSE(archive);
}

TEST_F(ZipArchiveTest, MapsExternalAttributesToWindowsBits)
{
    struct Case {
        const char* attr; // Python expression
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"0x20", 0xA1},                    // DOS archiver: archive bit, no Unix mode
        {"0o100644 << 16", 0x80},          // Unix 0644
        {"0o644 << 16", 0x80},             // permission bits only
        {"0o100444 << 16", 0x81},          // Unix, no owner write
        {"(0o100644 << 16) | 0x01", 0x81}, // DOS read-only bit wins over Unix write
        {"(0o100644 << 16) | 0x06", 0x86}, // hidden and system
        {"0x10", 0x91},                    // DOS folder, no Unix mode
        {"(0o40755 << 16) | 0x10", 0x90},  // Unix folder
        {"0o40755 << 16", 0x90},           // Unix folder without the DOS bit
    };
    // One empty entry per case, named f0, f1 and so on, so entries[i] belongs to cases[i].
    std::string script = "with zipfile.ZipFile(out, 'w') as z:\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        script += "    z.writestr(entry('f" + std::to_string(i) + "', attr=" + cases[i].attr +
                  "), b'')\n";
    }
    auto archive = Open(MakeZip(script));
    ASSERT_TRUE(archive);
    const auto entries = Entries(*archive);
    ASSERT_EQ(entries.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(entries[i].attributes, cases[i].expected) << cases[i].attr;
    }
}

TEST_F(ZipArchiveTest, TimesComeFromDosDateAndExtendedTimestamp)
{
    const std::uint64_t dos = test::FileTimeOf(2020, 5, 17, 13, 45, 30);
    const std::int64_t m = 1600000000; // 2020-09-13
    const std::int64_t a = 1600000100;
    const std::int64_t c = 1500000000;
    struct Case {
        const char* extra; // Python expression for the extra field
        std::uint64_t modification, access, creation;
    };
    // Each of the three times stays the DOS time unless the extended timestamp supplies it.
    const std::vector<Case> cases = {
        {"b''", dos, dos, dos},
        {"ut(mtime=1600000000)", test::FileTimeOfUnix(m), dos, dos},
        {"ut(1600000000, 1600000100, 1500000000)", test::FileTimeOfUnix(m), test::FileTimeOfUnix(a),
         test::FileTimeOfUnix(c)},
        {"ut(atime=1600000100)", dos, test::FileTimeOfUnix(a), dos},
        // A negative time cannot be taken: the DOS time stays.
        {"ut(mtime=-5)", dos, dos, dos},
        // Another block first: the scan steps over it.
        {"struct.pack('<HH', 0x7875, 3) + b'abc' + ut(mtime=1600000000)", test::FileTimeOfUnix(m),
         dos, dos},
        // Flags promise a time whose bytes lie past the end of the extra field.
        {"struct.pack('<HHB', 0x5455, 1, 1) + b'xy'", dos, dos, dos},
    };
    std::string script = "with zipfile.ZipFile(out, 'w') as z:\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        script += "    z.writestr(entry('f" + std::to_string(i) + "', extra=" + cases[i].extra +
                  "), b'x')\n";
    }
    // A DOS date with month 0 cannot be converted: no time at all.
    script += "    z.writestr(entry('bad-date', when=(2020, 0, 17, 13, 45, 30)), b'x')\n";
    auto archive = Open(MakeZip(script));
    ASSERT_TRUE(archive);
    const auto entries = Entries(*archive);
    // The bad-date entry follows the cases, so it is the last entry.
    ASSERT_EQ(entries.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(entries[i].modificationTime, cases[i].modification) << cases[i].extra;
        EXPECT_EQ(entries[i].accessTime, cases[i].access) << cases[i].extra;
        EXPECT_EQ(entries[i].creationTime, cases[i].creation) << cases[i].extra;
    }
    EXPECT_EQ(entries.back().modificationTime, 0u);
}

TEST_F(ZipArchiveTest, NamesKeepTheirSeparatorsAndOverlongNamesAreRefused)
{
    auto archive = Open(MakeZip(R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("Vehicles\\X\\a.bin"), b"a")
    z.writestr(entry("caf\u00e9/\u4e2d.txt"), b"b")
    z.writestr(entry("n" * 259), b"c")
    z.writestr(entry("n" * 260), b"d")
    z.writestr(entry("last"), b"e")
)"));
    ASSERT_TRUE(archive);
    ZipEntryInfo info;
    ASSERT_EQ(GetEntry(*archive, 0, info), ZipStatus::Ok);
    EXPECT_EQ(info.name, "Vehicles\\X\\a.bin");
    ASSERT_EQ(GetEntry(*archive, 1, info), ZipStatus::Ok);
    EXPECT_EQ(info.name, "caf\u00e9/\u4e2d.txt"); // stored as UTF-8 with the UTF-8 flag
    ASSERT_EQ(GetEntry(*archive, 2, info), ZipStatus::Ok);
    // A 259-byte name is accepted; the 260-byte one is refused by GetEntry itself, and the walk
    // still reaches the entry after it.
    EXPECT_EQ(info.name.size(), 259u);
    EXPECT_EQ(GetEntry(*archive, 3, info), ZipStatus::RefusedName);
    ASSERT_EQ(GetEntry(*archive, 4, info), ZipStatus::Ok);
    EXPECT_EQ(info.name, "last");
}

TEST_F(ZipArchiveTest, EndRecordIsFoundOnlyWithinTheLast65535Bytes)
{
    struct Case {
        int commentLength;
        bool opens;
    };
    // The end record is 22 bytes followed by its comment, so it starts 22 + length bytes from the
    // end. 22 + 65513 = 65535 still opens; 65514 puts it one byte too far back.
    for (const Case c : {Case{0, true}, Case{1500, true}, Case{65513, true}, Case{65514, false},
                         Case{65535, false}}) {
        const std::string path = MakeZip(R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("a"), b"a")
    z.comment = b"c" * )" + std::to_string(c.commentLength) +
                                         "\n");
        auto archive = Open(path);
        EXPECT_EQ(archive != nullptr, c.opens) << c.commentLength;
    }
}

TEST_F(ZipArchiveTest, RefusesWhatIsNotAReadableSingleVolumeArchive)
{
    const std::string good = ReadFile(MakeZip(kThreeEntries));
    const std::size_t end = test::EndRecordOffset(good);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"empty file", ""},
        {"text", "just some text, no archive here"},
        {"cut before its end record", good.substr(0, end + 10)},
        {"end record at offset 0", good.substr(end)},
    };
    // Overwrites one 16-bit field of the end record: 4 and 6 are disk numbers, 8 the entries on
    // this disk while the total at 10 stays 3, and 14 the upper half of the directory size, which
    // makes that size far larger than the file.
    auto patched = [&](const char* what, std::size_t offset, std::uint16_t value) {
        std::string bytes = good;
        test::PutLe16(bytes, end + offset, value);
        cases.push_back({what, bytes});
    };
    patched("disk number 1", 4, 1);
    patched("directory on disk 1", 6, 1);
    patched("entry counts differ", 8, 2);
    patched("directory larger than the space before the end record", 14, 0x7FFF);
    for (const Case& c : cases) {
        const std::string path = dir / "bad.zip";
        WriteFile(path, c.bytes);
        EXPECT_FALSE(Open(path)) << c.what;
    }
    EXPECT_FALSE(Open(dir / "missing.zip"));
    // A folder opened as an archive fails as well.
    EXPECT_FALSE(Open(dir.Path().string())) << "a folder";
}

TEST_F(ZipArchiveTest, BytesInFrontOfTheZipDataShiftEveryOffset)
{
    const std::string bare = MakeZip(kThreeEntries);
    const std::string prefixed = dir / "prefixed.zip";
    // 777 bytes of junk in front, so every offset recorded inside the archive is 777 short of the
    // real position.
    WriteFile(prefixed, std::string(777, 'H') + ReadFile(bare));

    auto plain = Open(bare);
    auto shifted = OpenArchive(prefixed, dir / "shifted/");
    ASSERT_TRUE(plain);
    ASSERT_TRUE(shifted);
    // Entry info must come out identical, and extraction must read the shifted data.
    EXPECT_EQ(Entries(*plain), Entries(*shifted));
    std::filesystem::create_directories(dir.Path() / "shifted");
    ASSERT_EQ(ExtractEntry(*shifted, 0, "a.bin"), ZipStatus::Ok);
    EXPECT_EQ(ReadFile(dir / "shifted/a.bin"), test::Repeat("alpha", 100));
}

TEST_F(ZipArchiveTest, LocalHeaderThatDisagreesWithItsCentralRecordIsCorrupt)
{
    const std::string path = MakeZip(R"(
with zipfile.ZipFile(out, "w") as z:
    z.writestr(entry("a"), b"alpha" * 50)
)");
    const std::string good = ReadFile(path);
    const std::size_t local = test::LocalHeaderOffset(good, 0);
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        bool wide;
    };
    // Local header fields: signature at 0, method at 8, CRC-32 at 14, sizes at 18 and 22, name
    // length at 26. Each case changes one of them so that it disagrees with the central record.
    const std::vector<Case> cases = {
        {"signature", local, 0x04034b51, true},
        {"method stored instead of deflated", local + 8, 0, false},
        {"unknown method in both", local + 8, 12, false},
        {"CRC-32", local + 14, 0x12345678, true},
        {"compressed size", local + 18, 3, true},
        {"uncompressed size", local + 22, 3, true},
        {"name length", local + 26, 2, false},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        if (c.wide) {
            test::PutLe32(bytes, c.offset, c.value);
        } else {
            test::PutLe16(bytes, c.offset, static_cast<std::uint16_t>(c.value));
        }
        // The central method at offset 10 is changed too, so both headers agree on an unknown
        // method; the entry is still expected to be corrupt.
        if (std::string(c.what) == "unknown method in both") {
            test::PutLe16(bytes, test::CentralRecordOffset(bytes, 0) + 10, 12);
        }
        const std::string bad = dir / "bad.zip";
        WriteFile(bad, bytes);
        auto archive = Open(bad);
        ASSERT_TRUE(archive) << c.what;
        ZipEntryInfo info;
        EXPECT_EQ(GetEntry(*archive, 0, info), ZipStatus::CorruptEntry) << c.what;
        EXPECT_EQ(ExtractEntry(*archive, 0, "a"), ZipStatus::CorruptEntry) << c.what;
        // No output file is created for a corrupt entry.
        EXPECT_FALSE(std::filesystem::exists(dir / "out/a")) << c.what;
    }
}

TEST_F(ZipArchiveTest, LocalExtraFieldPastTheEndOfTheFileIsAReadFailure)
{
    std::string bytes = ReadFile(MakeZip(kThreeEntries));
    // The local extra field length at offset 28 is set to 65535, which runs past the end of this
    // small file, so the result is a read failure rather than a corrupt entry.
    test::PutLe16(bytes, test::LocalHeaderOffset(bytes, 0) + 28, 0xFFFF);
    const std::string bad = dir / "bad.zip";
    WriteFile(bad, bytes);
    auto archive = Open(bad);
    ASSERT_TRUE(archive);
    ZipEntryInfo info;
    EXPECT_EQ(GetEntry(*archive, 0, info), ZipStatus::ReadFailed);
}

TEST_F(ZipArchiveTest, UnreadableCentralRecordEndsTheWalkWithAFailure)
{
    const std::string good = ReadFile(MakeZip(kThreeEntries));
    // Entry 1's record damaged: entry 0 stays readable, nothing after entry 1 can be reached.
    std::string broken = good;
    // Byte 2 belongs to the central record's signature, so entry 1's record no longer reads.
    broken[test::CentralRecordOffset(good, 1) + 2] = 'X';
    // The end record claims a fourth entry the directory does not hold.
    std::string truncated = good;
    // Offsets 8 and 10 hold the entry counts on this disk and in total; both are raised so the end
    // record stays self-consistent.
    test::PutLe16(truncated, test::EndRecordOffset(good) + 8, 4);
    test::PutLe16(truncated, test::EndRecordOffset(good) + 10, 4);

    for (const auto& [bytes, firstBad] : {std::pair{broken, 1}, std::pair{truncated, 3}}) {
        const std::string bad = dir / "bad.zip";
        WriteFile(bad, bytes);
        auto archive = Open(bad);
        ASSERT_TRUE(archive);
        ZipEntryInfo info;
        GetEntry(*archive, -1, info);
        for (int i = 0; i < info.index; ++i) {
            // Entries before the first bad record read; every one from it on is corrupt.
            const ZipStatus expected = i < firstBad ? ZipStatus::Ok : ZipStatus::CorruptEntry;
            EXPECT_EQ(GetEntry(*archive, i, info), expected) << i;
        }
        EXPECT_EQ(GetEntry(*archive, 0, info), ZipStatus::Ok) << "the walk starts over";
        // UnpackedSize sums the entries read before the failure: 500 for a.bin alone, 505 with
        // b.txt's 5 bytes.
        EXPECT_EQ(archive->UnpackedSize(), firstBad == 1 ? 500u : 505u);
    }
}

TEST_F(ZipArchiveTest, Zip64AndEncryptedEntriesAreRefusedCleanly)
{
    const std::string zip64 = MakeZip(R"(
with zipfile.ZipFile(out, "w") as z:
    with z.open("big.bin", "w", force_zip64=True) as f:
        f.write(b"zip64" * 100)
    z.writestr(entry("small"), b"s")
)",
                                      "zip64.zip");
    auto archive = Open(zip64);
    ASSERT_TRUE(archive);
    ZipEntryInfo info;
    // Only the Zip64 entry is refused; the entry after it still reads.
    EXPECT_EQ(GetEntry(*archive, 0, info), ZipStatus::UnsupportedEntry);
    EXPECT_EQ(GetEntry(*archive, 1, info), ZipStatus::Ok);

    ASSERT_TRUE(test::HaveProgram("zip"));
    WriteFile(dir / "src/secret.txt", "top secret");
    const std::string encrypted = dir / "encrypted.zip";
    ASSERT_EQ(
        test::RunCommand({"zip", "-q", "-P", "pw", encrypted, "secret.txt"}, dir / "src").exitCode,
        0);
    archive = OpenArchive(encrypted, dir / "src/");
    ASSERT_TRUE(archive);
    // Listing the encrypted entry succeeds; only extraction refuses it.
    ASSERT_EQ(GetEntry(*archive, 0, info), ZipStatus::Ok);
    // The source file is removed first, so its absence afterwards shows that extraction wrote
    // nothing.
    std::filesystem::remove(dir / "src/secret.txt");
    EXPECT_EQ(ExtractEntry(*archive, 0, "secret.txt"), ZipStatus::UnsupportedEntry);
    EXPECT_FALSE(std::filesystem::exists(dir / "src/secret.txt"));
}

} // namespace
} // namespace korvex
