/*
 * PlanPackage walks every archive entry in index order through PlanEntry, which reads the entry's
 * directory record and refuses it if it is encrypted, has an unsafe name, has a name a FAT card
 * cannot hold, or has a name that clashes with another ignoring case. Accepted entries are
 * appended to the plan. One NameSpace is shared across all entries, so a clash is caught against
 * every earlier name, and its folder count feeds the space estimate. Version folders are collected
 * once each, in the order they first appear. Sizes are summed only after every entry has passed.
 */
#include "package/package_plan.h"

#include "card/card_layout.h"
#include "platform/code_page.h"
#include "platform/fat_names.h"
#include "platform/file_system.h"
#include "zip/entry_path.h"
#include "zip/zip_archive.h"
#include "zip/zip_records.h"

#include <algorithm>
#include <map>
#include <set>

namespace korvex {
namespace {

InstallStop Refuse(const std::string& entry, std::string why)
{
    return {InstallProblem::EntryRefused, {entry, std::move(why)}};
}

// Splits on '/' and drops empty pieces, so "a//b/" gives {"a", "b"} and a folder's trailing slash
// adds no empty last part.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        // find gives npos when no slash is left; clamping to size takes the last piece and ends
        // the loop with start at size + 1.
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Collects the entries' folders and names the way a FAT card sees them: one spelling per
// name ignoring case.
class NameSpace {
public:
    // The path's first spelling when it clashes with another ignoring case; empty otherwise.
    std::string Add(const std::vector<std::string>& parts, bool folder)
    {
        std::string spelled;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            spelled += (i > 0 ? "/" : "") + parts[i];
            // Every part but the last is a folder; the last is one only when the entry itself is.
            const bool isFolder = folder || i + 1 < parts.size();
            const auto [known, added] =
                names_.emplace(platform::AsciiLower(spelled), Name{spelled, isFolder});
            // A key seen before passes only when it is the same spelling and a folder both times,
            // so shared parent folders are fine. A second file of that name, a file against a
            // folder, or another spelling returns the first spelling. For example, after
            // "Data/A.txt", adding "data/b.txt" returns "Data" at its first part.
            if (!added && (known->second.spelling != spelled || known->second.folder != isFolder ||
                           !isFolder)) {
                return known->second.spelling;
            }
        }
        return {};
    }

    // Counts each distinct folder once, including parent folders that only file paths imply.
    std::uint64_t FolderCount() const
    {
        return static_cast<std::uint64_t>(std::count_if(
            names_.begin(), names_.end(), [](const auto& name) { return name.second.folder; }));
    }

private:
    struct Name {
        std::string spelling;
        bool folder = false;
    };
    std::map<std::string, Name> names_;
};

// "Vehicles/<make>/<version>" for a path inside a version folder; empty otherwise.
std::string VersionOf(const std::vector<std::string>& parts, bool folder)
{
    // A folder entry counts from the version folder itself (three parts), a file only from inside
    // it. "Vehicles/Ford/V1" as a folder yields "Vehicles/Ford/V1", while a file with that same
    // path yields nothing.
    const std::size_t inside = folder ? 3 : 4;
    if (parts.size() < inside || !platform::EqualsIgnoreAsciiCase(parts[0], kVehiclesFolderName)) {
        return {};
    }
    return parts[0] + "/" + parts[1] + "/" + parts[2];
}

InstallStop PlanEntry(ZipArchive& archive, std::int32_t index, NameSpace& names, PackagePlan& plan)
{
    const ZipArchive::Entry* entry = nullptr;
    const ZipStatus status = archive.Describe(index, entry);
    if (status != ZipStatus::Ok) {
        const std::string label = "entry " + std::to_string(index);
        // A record that IsDamage classes as damage fails the whole package; any other status
        // refuses the entry under its index, since its name is unknown.
        return IsDamage(status) ? InstallStop{InstallProblem::PackageDamaged,
                                              {"1", label + ": " + ZipStatusText(status)}}
                                : Refuse(label, ZipStatusText(status));
    }
    const std::string& name = entry->info.name;
    if ((entry->flags & zip::kFlagEncrypted) != 0) {
        return Refuse(name, "it is encrypted");
    }
    const auto relative = zip::SafeRelativePath(name);
    if (!relative) {
        return Refuse(name, "its name points outside the product folder");
    }
    // Whether an entry is a folder comes from the directory attribute, not from a trailing slash.
    const bool folder = (entry->info.attributes & platform::kAttrDirectory) != 0;
    const std::vector<std::string> parts = Components(*relative);
    for (const std::string& part : parts) {
        if (const auto fault = platform::FatNameFault(part)) {
            return Refuse(name, "a memory card cannot hold this name: " + *fault);
        }
    }
    // Runs after the FAT name checks, so only names that passed them are recorded.
    if (const std::string other = names.Add(parts, folder); !other.empty()) {
        return Refuse(name, "the card would hold it and " + other + " as one");
    }
    if (const std::string version = VersionOf(parts, folder);
        !version.empty() &&
        std::find(plan.versions.begin(), plan.versions.end(), version) == plan.versions.end()) {
        plan.versions.push_back(version);
    }
    plan.entries.push_back(
        {index, *relative, entry->info.uncompressedSize, entry->data.crc32, folder});
    return {};
}

} // namespace

InstallStop PlanPackage(ZipArchive& archive, std::uint64_t unit, PackagePlan& plan)
{
    // Reset first, so a stop leaves only what this call planned before it.
    plan = PackagePlan{};
    NameSpace names;
    for (std::int32_t i = 0; i < archive.EntryCount(); ++i) {
        if (InstallStop stop = PlanEntry(archive, i, names, plan)) {
            return stop;
        }
    }
    for (const PlannedEntry& entry : plan.entries) {
        if (!entry.folder) {
            plan.bytes += entry.size;
            // Each file is rounded up to whole units: with a unit of 4096, a 5000-byte file needs
            // 8192.
            plan.spaceNeeded += platform::RoundUpToUnit(entry.size, unit);
        }
    }
    // With two distinct folders and a unit of 4096, this adds (2 + 1) × 4096 = 12288.
    plan.spaceNeeded += (names.FolderCount() + 1) * unit;
    return {};
}

} // namespace korvex
