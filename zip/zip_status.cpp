/*
 * Maps each status to a fixed English sentence and separates damage, where the entry's bytes on
 * disk are wrong or missing, from refusals.
 */
#include "zip/zip_status.h"

namespace korvex {

const char* ZipStatusText(ZipStatus status)
{
    switch (status) {
    case ZipStatus::Ok:
        return "ok";
    case ZipStatus::CannotOpenFile:
        return "the file could not be opened or created";
    case ZipStatus::UnsupportedEntry:
        return "the entry is encrypted or needs 64-bit sizes";
    case ZipStatus::ExtractFailed:
        return "reading or writing the entry's data failed";
    case ZipStatus::CrcMismatch:
        return "the entry's data does not match its CRC-32";
    case ZipStatus::CorruptEntry:
        return "the entry's headers are damaged";
    case ZipStatus::ReadFailed:
        return "the archive could not be read";
    case ZipStatus::RefusedName:
        return "the entry's name is too long or points outside the destination";
    case ZipStatus::BadIndex:
        return "no such entry";
    }
    // Reached only for a value outside the enumerators, since the switch has no default.
    return "unknown status";
}

bool IsDamage(ZipStatus status)
{
    switch (status) {
    case ZipStatus::CannotOpenFile:
    case ZipStatus::ExtractFailed:
    case ZipStatus::CrcMismatch:
    case ZipStatus::CorruptEntry:
    case ZipStatus::ReadFailed:
        return true;
    // Ok, UnsupportedEntry, RefusedName and BadIndex land here, so they never count as damage.
    default:
        return false;
    }
}

} // namespace korvex
