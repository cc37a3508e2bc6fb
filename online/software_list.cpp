#include "online/software_list.h"

#include "platform/code_page.h"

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
    if (entry.Make().empty() || entry.Version().empty() || entry.Language().empty()) {
        return false;
    }
    if (entry.Make() == "TolvaDisplay" || entry.Make() == "Update Tool" ||
        entry.Make() == "update tool") {
        return false;
    }
    if (entry.Make() != "ViriruRira") {
        return true;
    }
    return entry.Language() == deviceLanguage ||
           (!IsRegionalBuildLanguage(entry.Language()) && !IsRegionalBuildLanguage(deviceLanguage));
}

bool BeginsWithHtmlTag(std::string_view window)
{
    return window.size() >= 6 && window.front() == '<' && window[5] == '>' &&
           platform::EqualsIgnoreAsciiCase(window.substr(1, 4), "html");
}

void PushEntry(const ListEntry& entry, const SoftwareListFilter& filter, ItemQueue& queue)
{
    UpdateItem item;
    item.name = platform::ToUtf8(entry.Make(), filter.codePage);
    item.version = platform::ToUtf8(entry.Version(), filter.codePage);
    item.language = platform::ToUtf8(entry.Language(), filter.codePage);
    FillPackagePaths(item, filter.cardRoot);
    queue.Push(item);
}

// Parses one window and returns how many of its bytes were consumed by complete entries (the
// offset just after its last ';'); 0 when it holds no ';'.
std::size_t ParseWindow(std::string_view window, const SoftwareListFilter& filter, ItemQueue& queue)
{
    ListEntry entry;
    std::size_t fieldIndex = 0;
    std::size_t consumed = 0;
    for (std::size_t i = 0; i < window.size(); ++i) {
        const char byte = window[i];
        if (byte == ',') {
            ++fieldIndex;
        } else if (byte == ';') {
            consumed = i + 1;
            if (IsAccepted(entry, filter.deviceLanguage)) {
                PushEntry(entry, filter, queue);
            }
            entry = ListEntry{};
            fieldIndex = 0;
        } else if (fieldIndex < entry.fields.size()) {
            entry.fields[fieldIndex].push_back(byte);
        }
    }
    return consumed;
}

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

SoftwareListResult ParseSoftwareList(std::string_view list, const SoftwareListFilter& filter,
                                     ItemQueue& queue)
{
    std::size_t start = 0;
    while (start < list.size()) {
        const std::string_view window = list.substr(start, kSoftwareListWindow);
        if (BeginsWithHtmlTag(window)) {
            return SoftwareListResult::HtmlPage;
        }
        const std::size_t consumed = ParseWindow(window, filter, queue);
        if (consumed == 0) {
            break;
        }
        start += consumed;
    }
    return SoftwareListResult::Complete;
}

} // namespace korvex
