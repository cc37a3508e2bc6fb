#pragma once

#include "zip/zip_status.h"

#include <cstdint>
#include <string>

namespace korvex {

class ZipArchive;

// Extracts entry `index` of the archive.
//
// A directory entry creates the folders along its own stored name below the archive's root
// folder (`outputPath` is not used). A file entry is written to `outputPath`, normally the
// entry's stored name: a relative path resolved against the root folder, with '\' as a
// folder separator; the folders along it are created first. The file gets the entry's
// read-only bit and its access and modification times.
//
// Nothing is created and the result is RefusedName when the path (or a directory entry's
// name) is absolute, starts with a drive, climbs with "..", or is longer than 259 UTF-16
// units. Other results: BadIndex, the failures of GetEntry, UnsupportedEntry for an
// encrypted entry, CannotOpenFile when the file or a folder cannot be created (also for an
// existing read-only file), ExtractFailed when reading or writing fails or the data ends
// before its stated size, CrcMismatch when the data does not match its CRC-32. A failure
// part-way leaves the partly written file in place.
ZipStatus ExtractEntry(ZipArchive& archive, std::int32_t index, const std::string& outputPath);

} // namespace korvex
