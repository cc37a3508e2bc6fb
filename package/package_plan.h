#pragma once

#include "package/install_problem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

class ZipArchive;

// One entry of a package as it will be written: its place below the unpacking root and what
// the archive's central directory promises about it.
struct PlannedEntry {
    std::int32_t index = 0;
    std::string path; // relative, '/'-separated; a folder ends in '/'
    std::uint32_t size = 0;
    std::uint32_t crc32 = 0;
    bool folder = false;
};

// What a package will write onto a card, read from its central directory before anything is
// written.
struct PackagePlan {
    std::vector<PlannedEntry> entries;
    // The version folders the package fills, "Vehicles/<make>/<version>" as it spells them: each
    // is put on the card whole. Everything else is placed file by file.
    std::vector<std::string> versions;
    std::uint64_t bytes = 0;       // the files' sizes
    std::uint64_t spaceNeeded = 0; // on a volume with the given allocation unit
};

// Reads the archive's directory into `plan`. Stops with EntryRefused at the first entry that
// cannot be installed whole and as named: a name that is absolute, has a drive or climbs out
// with "..", that a FAT card cannot hold, or that differs from another entry's only in letter
// case (one file on the card); an encrypted entry, one with 64-bit sizes or an unknown method.
// A directory record that cannot be read stops with PackageDamaged. The space needed counts
// every file and folder in whole allocation units of `unit` bytes, plus one unit for the
// install journal.
InstallStop PlanPackage(ZipArchive& archive, std::uint64_t unit, PackagePlan& plan);

} // namespace korvex
