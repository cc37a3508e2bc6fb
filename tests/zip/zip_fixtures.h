#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvex::test {

// Writes a zip file with Python's zipfile module. The script runs after a prelude that
// imports sys, os, struct and zipfile, sets `out` to `path`, and defines
//   entry(name, attr=0x20, when=(2020, 5, 17, 13, 45, 30), extra=b"", method=DEFLATED)
// which makes a ZipInfo with those external attributes, DOS time, local and central extra
// field and method, and
//   ut(mtime=None, atime=None, ctime=None)
// which makes an extended-timestamp extra block carrying the given times.
// Fails the calling test when Python reports an error.
void WriteZipWithPython(const std::string& path, const std::string& script);

// `text` repeated `count` times.
std::string Repeat(const std::string& text, int count);

// Offset of the n-th (from 0) local header or central record signature in an archive's
// bytes; the test archives hold no such byte sequence in their data.
std::size_t LocalHeaderOffset(const std::string& zip, int n);
std::size_t CentralRecordOffset(const std::string& zip, int n);
std::size_t EndRecordOffset(const std::string& zip);

// Overwrites 2 or 4 bytes, little-endian.
void PutLe16(std::string& bytes, std::size_t offset, std::uint16_t value);
void PutLe32(std::string& bytes, std::size_t offset, std::uint32_t value);

// Modification time of a file as seconds since 1970, and whether anyone may write it.
std::int64_t ModificationSeconds(const std::string& path);
bool IsWritable(const std::string& path);

// File time (100-ns units since 1601) of a UTC calendar time.
std::uint64_t FileTimeOf(int year, int month, int day, int hour, int minute, int second);
std::uint64_t FileTimeOfUnix(std::int64_t seconds);

} // namespace korvex::test
