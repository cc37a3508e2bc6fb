/*
 * Converts entry metadata into the attribute and file-time forms of ZipEntryInfo. DOS date-times,
 * Unix seconds and extended-timestamp blocks all reach file time through
 * SecondsSince1970ToFileTime, and FileTimeToUnixTime undoes that step.
 */
#include "zip/entry_metadata.h"

#include "platform/byte_view.h"
#include "platform/file_system.h"
#include "zip/zip_entry_info.h"
#include "zip/zip_records.h"

namespace korvex::zip {
namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
constexpr std::uint16_t kExtendedTimestampId = 0x5455; // "UT"

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    // The month is 1-based and must already lie in 1..12; DosDateTimeToFileTime tests the month
    // before it calls this.
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t DaysSince1970(int year, int month, int day)
{
    // January and February count as months 13 and 14 of the previous year, so a leap day falls at
    // the end of a counted year. For 1970-01-01 this gives year 1969, era 4, dayOfYear 306 and
    // dayOfEra 135080, and 4*146097 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

std::uint64_t SecondsSince1970ToFileTime(std::int64_t seconds)
{
    return static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond;
}

} // namespace

std::uint32_t MapExternalAttributes(std::uint32_t external)
{
    using namespace platform;
    const bool directory = (external & (1u << 30)) != 0 || (external & kAttrDirectory) != 0;
    std::uint32_t attributes = directory ? (kAttrDirectory | kAttrNormal) : kAttrNormal;
    if (external & kAttrArchive) {
        attributes |= kAttrArchive;
    }
    if (external & kAttrHidden) {
        attributes |= kAttrHidden;
    }
    if ((external & (1u << 23)) == 0 || (external & kAttrReadOnly) != 0) {
        attributes |= kAttrReadOnly;
    }
    if (external & kAttrSystem) {
        attributes |= kAttrSystem;
    }
    return attributes;
}

std::optional<std::uint64_t> DosDateTimeToFileTime(std::uint32_t dosDateTime)
{
    const unsigned time = dosDateTime & 0xFFFF;
    const unsigned date = dosDateTime >> 16;
    // The 7-bit year field counts from 1980, so years run from 1980 to 2107. Seconds are stored
    // halved, so a stored 30 or 31 becomes 60 or 62 and is refused.
    const int year = 1980 + static_cast<int>(date >> 9);
    const int month = static_cast<int>((date >> 5) & 0x0F);
    const int day = static_cast<int>(date & 0x1F);
    const int hour = static_cast<int>(time >> 11);
    const int minute = static_cast<int>((time >> 5) & 0x3F);
    const int second = static_cast<int>(time & 0x1F) * 2;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }
    const std::int64_t seconds =
        DaysSince1970(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return SecondsSince1970ToFileTime(seconds);
}

std::optional<std::uint64_t> UnixTimeToFileTime(std::int64_t seconds)
{
    if (seconds < 0) {
        return std::nullopt;
    }
    return SecondsSince1970ToFileTime(seconds);
}

UnixTime FileTimeToUnixTime(std::uint64_t fileTime)
{
    // Integer division splits the ticks into whole seconds and leftover 100-ns ticks: file time
    // 116444736000000005 gives 0 seconds and 500 ns.
    return UnixTime{static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970,
                    static_cast<std::int64_t>(fileTime % kTicksPerSecond) * 100};
}

void ApplyExtendedTimestamp(const unsigned char* extra, std::size_t length, ZipEntryInfo& info)
{
    std::size_t position = 0;
    // Each extra block is a 2-byte id and a 2-byte size followed by that many bytes; the scan goes
    // on only while a full 4-byte header remains.
    while (length - position >= 4) {
        const std::uint16_t id = platform::LoadLe16(extra + position);
        const std::uint16_t dataSize = platform::LoadLe16(extra + position + 2);
        if (id == kExtendedTimestampId) {
            if (position + 4 >= length) {
                return;
            }
            const unsigned flags = extra[position + 4];
            std::size_t timePosition = position + 5;
            std::uint64_t* const targets[] = {&info.modificationTime, &info.accessTime,
                                              &info.creationTime};
            for (unsigned bit = 0; bit < 3; ++bit) {
                if ((flags & (1u << bit)) == 0) {
                    continue;
                }
                if (timePosition + 4 > length) {
                    return;
                }
                // The signed cast makes a value with its top bit set read as before 1970, which
                // UnixTimeToFileTime drops. Its four bytes are still skipped, so the times after
                // it stay aligned.
                const auto seconds =
                    static_cast<std::int32_t>(platform::LoadLe32(extra + timePosition));
                if (auto fileTime = UnixTimeToFileTime(seconds)) {
                    *targets[bit] = *fileTime;
                }
                timePosition += 4;
            }
            return;
        }
        position += 4 + static_cast<std::size_t>(dataSize);
        if (position > length) {
            return;
        }
    }
}

} // namespace korvex::zip
