/*
 * Test helpers for building zip archives and inspecting the files they produce. WriteZipWithPython
 * has Python's zipfile module write an archive, and the offset finders then locate headers in the
 * archive's bytes so that PutLe16 and PutLe32 can patch fields in place. ModificationSeconds and
 * IsWritable read a file's metadata with stat. FileTimeOf and FileTimeOfUnix turn calendar or Unix
 * times into file-time values for comparison.
 */
#include "zip_fixtures.h"

#include "support/run_command.h"

#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>
#include <sys/stat.h>

namespace korvex::test {
namespace {

// In ut, bit 0, 1 and 2 of the flags byte mark mtime, atime and ctime, and each present time is
// packed as a signed little-endian 32-bit value. The size field counts the flags byte plus that
// data, so ut(mtime=5) gives flags 1 and size 5.
const char* const kPrelude = R"(
import sys, os, struct, zipfile
out = sys.argv[1]
DEFLATED = zipfile.ZIP_DEFLATED
STORED = zipfile.ZIP_STORED

def entry(name, attr=0x20, when=(2020, 5, 17, 13, 45, 30), extra=b"", method=DEFLATED):
    info = zipfile.ZipInfo(name, when)
    info.external_attr = attr
    info.extra = extra
    info.compress_type = method
    return info

def ut(mtime=None, atime=None, ctime=None):
    flags, data = 0, b""
    for bit, value in enumerate((mtime, atime, ctime)):
        if value is not None:
            flags |= 1 << bit
            data += struct.pack("<i", value)
    return struct.pack("<HHB", 0x5455, 1 + len(data), flags) + data
)";

// The first find gives the 0th match, and each further find starts one byte past the last. With n
// = 2 the result is the third match, and if there are fewer than n + 1 matches it throws.
std::size_t NthOffset(const std::string& zip, const std::string& signature, int n)
{
    std::size_t position = zip.find(signature);
    for (int i = 0; i < n && position != std::string::npos; ++i) {
        position = zip.find(signature, position + 1);
    }
    if (position == std::string::npos) {
        throw std::runtime_error("signature not found in test archive");
    }
    return position;
}

} // namespace

void WriteZipWithPython(const std::string& path, const std::string& script)
{
    // The script follows the prelude in one -c program, and `path` becomes sys.argv[1], which the
    // prelude stores in `out`.
    const CommandResult result =
        RunCommand({"python3", "-c", std::string(kPrelude) + script, path});
    // A fatal gtest assertion in a helper only returns from the helper; the calling test keeps
    // running unless it checks for a fatal failure.
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

std::string Repeat(const std::string& text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; ++i) {
        repeated += text;
    }
    return repeated;
}

std::size_t LocalHeaderOffset(const std::string& zip, int n)
{
    return NthOffset(zip, std::string("PK\x03\x04", 4), n);
}

std::size_t CentralRecordOffset(const std::string& zip, int n)
{
    return NthOffset(zip, std::string("PK\x01\x02", 4), n);
}

std::size_t EndRecordOffset(const std::string& zip)
{
    return NthOffset(zip, std::string("PK\x05\x06", 4), 0);
}

void PutLe16(std::string& bytes, std::size_t offset, std::uint16_t value)
{
    // No bounds check: offset + 1 must already lie inside `bytes`.
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutLe32(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    // Low half first, so 0x12345678 is written as bytes 78 56 34 12.
    PutLe16(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF));
    PutLe16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

std::int64_t ModificationSeconds(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        // -1 marks a file that stat could not read.
        return -1;
    }
    return status.st_mtim.tv_sec;
}

bool IsWritable(const std::string& path)
{
    struct stat status {};
    // True if any write bit (owner, group or other) is set; false when stat fails.
    return stat(path.c_str(), &status) == 0 && (status.st_mode & 0222) != 0;
}

std::uint64_t FileTimeOf(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm reads the fields as UTC and normalises out-of-range values, so month 13 rolls into
    // the next year.
    return FileTimeOfUnix(timegm(&fields));
}

std::uint64_t FileTimeOfUnix(std::int64_t seconds)
{
    // Adding 11644473600 moves the count from 1970 to the 1601 epoch, and multiplying by 10^7
    // turns seconds into 100-ns units; Unix time 0 gives 116444736000000000.
    return static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000ULL;
}

} // namespace korvex::test
