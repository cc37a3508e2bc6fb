/*
 * Turns the server's software list text into queued update items. ParseSoftwareList slides a
 * window over the list, a ListReader splits each window into entries and filters them, and each
 * kept entry gets its package paths before it is pushed. The reader's tallies come back as a
 * SoftwareListReading, which SoftwareListNotice turns into the user's message.
 */
#include "online/software_list.h"

#include "platform/code_page.h"
#include "platform/fat_names.h"

#include <algorithm>
#include <array>

namespace korvex {

namespace {

// One list entry's three fields, as raw bytes.
struct ListEntry {
    std::array<std::string, 3> fields;

    const std::string& Make() const { return fields[0]; }
    const std::string& Version() const { return fields[1]; }
    const std::string& Language() const { return fields[2]; }
};

bool IsRegionalBuildLanguage(std::string_view language)
{
    return language == "PL" || language == "CN";
}

bool IsAccepted(const ListEntry& entry, std::string_view deviceLanguage)
{
    if (entry.Make() == "TolvaDisplay" || entry.Make() == "Update Tool" ||
        entry.Make() == "update tool") {
        return false;
    }
    if (entry.Make() != "ViriruRira") {
        return true;
    }
    // A "ViriruRira" entry in "DE" suits an "EN" device because neither is regional; a "CN" entry
    // suits only a "CN" device, and an "EN" entry does not suit a "PL" device.
    return entry.Language() == deviceLanguage ||
           (!IsRegionalBuildLanguage(entry.Language()) && !IsRegionalBuildLanguage(deviceLanguage));
}

bool HasEmptyField(const ListEntry& entry)
{
    return entry.Make().empty() || entry.Version().empty() || entry.Language().empty();
}

bool IsSafeName(std::string_view name, std::size_t maxBytes)
{
    return name.size() <= maxBytes && !platform::NameComponentFault(name);
}

bool BeginsWithHtmlTag(std::string_view window)
{
    // The tag is only recognized at the very start of a window, which is the list's start or just
    // after a ';'.
    return window.size() >= 6 && window.front() == '<' && window[5] == '>' &&
           platform::EqualsIgnoreAsciiCase(window.substr(1, 4), "html");
}

// Reads the entries of a list into a queue, counting what it leaves out.
class ListReader {
public:
    ListReader(const SoftwareListFilter& filter, ItemQueue& queue) : filter_(filter), queue_(queue)
    {
    }

    // Parses one window and returns how many of its bytes were consumed by complete entries
    // (the offset just after its last ';'); 0 when it holds no ';'.
    std::size_t ParseWindow(std::string_view window)
    {
        ListEntry entry;
        std::size_t fieldIndex = 0;
        std::size_t consumed = 0;
        for (std::size_t i = 0; i < window.size(); ++i) {
            const char byte = window[i];
            // Commas past the third field still raise the index, so the bytes of later fields fail
            // the last test and are dropped.
            if (byte == ',') {
                ++fieldIndex;
            } else if (byte == ';') {
                // In "a,1,EN;b,2" the ';' at offset 6 makes consumed 7, so the cut entry "b,2" is
                // left for the next window.
                consumed = i + 1;
                TakeEntry(entry);
                entry = ListEntry{};
                fieldIndex = 0;
            } else if (fieldIndex < entry.fields.size()) {
                entry.fields[fieldIndex].push_back(byte);
            }
        }
        return consumed;
    }

    SoftwareListReading& Reading() { return reading_; }

private:
    void TakeEntry(const ListEntry& entry)
    {
        // Entries that are unusable or do not suit the device are dropped here without being
        // counted.
        if (HasEmptyField(entry) || !IsAccepted(entry, filter_.deviceLanguage)) {
            return;
        }
        UpdateItem item;
        item.name = platform::ToUtf8(entry.Make(), filter_.codePage);
        item.version = platform::ToUtf8(entry.Version(), filter_.codePage);
        item.language = platform::ToUtf8(entry.Language(), filter_.codePage);
        // Safety is checked on the decoded UTF-8 because the byte bounds and the paths built from
        // these texts are in UTF-8.
        if (!IsSafeName(item.name, kMaxMakeBytes) || !IsSafeName(item.version, kMaxVersionBytes) ||
            !IsSafeName(item.language, kMaxLanguageBytes)) {
            ++reading_.unsafeEntries;
            return;
        }
        // Only pushed entries count towards the limit; each later safe and accepted entry is
        // tallied but not pushed.
        if (kept_ == kMaxListEntries) {
            ++reading_.entriesOverLimit;
            return;
        }
        FillPackagePaths(item, filter_.cardRoot);
        queue_.Push(item);
        ++kept_;
    }

    const SoftwareListFilter& filter_;
    ItemQueue& queue_;
    SoftwareListReading reading_;
    std::size_t kept_ = 0;
};

} // namespace

std::string PackageTargetDir(std::string_view cardRoot, std::string_view name,
                             std::string_view version)
{
    std::string folder(cardRoot);
    folder.append("Brindlemar/Vehicles/").append(name).append("/").append(version);
    return folder;
}

void FillPackagePaths(UpdateItem& item, std::string_view cardRoot)
{
    item.fileName = PackageFileName(item.name, item.version, item.language);
    item.targetDir = PackageTargetDir(cardRoot, item.name, item.version);
}

std::string SoftwareListNotice(const SoftwareListReading& reading)
{
    std::string notice;
    if (reading.unsafeEntries == 1) {
        notice = "1 entry of the server's list was ignored.";
    } else if (reading.unsafeEntries > 1) {
        notice =
            std::to_string(reading.unsafeEntries) + " entries of the server's list were ignored.";
    }
    if (reading.entriesOverLimit > 0) {
        notice += notice.empty() ? "" : " ";
        notice += "The server's list has more than " + std::to_string(kMaxListEntries) +
                  " entries; only the first " + std::to_string(kMaxListEntries) + " were kept.";
    }
    return notice;
}

SoftwareListReading ParseSoftwareList(std::string_view list, const SoftwareListFilter& filter,
                                      ItemQueue& queue)
{
    ListReader reader(filter, queue);
    std::size_t start = 0;
    while (start < list.size()) {
        const std::string_view window = list.substr(start, kSoftwareListWindow);
        if (BeginsWithHtmlTag(window)) {
            reader.Reading().result = SoftwareListResult::HtmlPage;
            break;
        }
        const std::size_t consumed = reader.ParseWindow(window);
        // A window without ';', such as a trailing fragment or an entry longer than a window, ends
        // the parse with the result still Complete.
        if (consumed == 0) {
            break;
        }
        start += consumed;
    }
    return reader.Reading();
}

} // namespace korvex
