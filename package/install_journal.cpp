#include "package/install_journal.h"

#include "card/card_layout.h"
#include "package/card_staging.h"
#include "platform/card_volume.h"
#include "platform/code_page.h"
#include "platform/fat_names.h"
#include "platform/file_system.h"
#include "platform/folder_tree.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include <unistd.h>

namespace korvex {
namespace {

// First line of a journal; then a "staging <name>" line and one "version <path>" line per
// version.
constexpr std::string_view kJournalHeader = "korvex install journal 1";
constexpr std::string_view kStagingKey = "staging ";
constexpr std::string_view kVersionKey = "version ";

// Whether a journal's version line names a version folder, "Vehicles/<make>/<version>", with
// names a card can hold. The journal lies on the card and is read like any other card file:
// a line naming anything else ("..", an absolute path) must never steer a move or a removal.
bool IsVersionFolderPath(std::string_view relative)
{
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t slash = relative.find('/');
        parts.push_back(relative.substr(0, slash));
        if (slash == std::string_view::npos) {
            break;
        }
        relative.remove_prefix(slash + 1);
    }
    return parts.size() == 3 && platform::EqualsIgnoreAsciiCase(parts[0], kVehiclesFolderName) &&
           std::all_of(parts.begin(), parts.end(), [](std::string_view part) {
               return !part.empty() && !platform::FatNameFault(part);
           });
}

struct Journal {
    std::string stagingName;
    std::vector<std::string> versions;
};

Journal ReadJournal(const std::string& productFolder)
{
    Journal journal;
    std::string bytes;
    if (platform::ReadWholeFile(JournalPath(productFolder), bytes) != platform::ReadStatus::Read) {
        return journal;
    }
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(kVersionKey) &&
            IsVersionFolderPath(std::string_view(line).substr(kVersionKey.size()))) {
            journal.versions.push_back(line.substr(kVersionKey.size()));
        } else if (line.starts_with(kStagingKey)) {
            journal.stagingName = line.substr(kStagingKey.size());
        }
    }
    return journal;
}

// Finishes the placing a journal names. False when it could not be finished. The staging
// folder is removed only once its placing was flushed, so a journal whose staging folder is
// gone names versions that are complete: the journal's own removal was what the card missed.
bool FinishPlacing(const std::string& productFolder, const Journal& journal)
{
    const std::string staging = JoinPath(productFolder, journal.stagingName) + "/";
    const bool safeName = journal.stagingName.starts_with(kStagingPrefix) &&
                          journal.stagingName.find('/') == std::string::npos &&
                          !platform::FatNameFault(journal.stagingName);
    if (!safeName || !platform::DirectoryExists(staging)) {
        return true;
    }
    std::string error;
    return PlaceStaged(staging, productFolder, journal.versions, error);
}

bool IsLeftover(const platform::FolderEntry& entry)
{
    return entry.isDirectory ? entry.name.starts_with(kStagingPrefix)
                             : entry.name.starts_with(".korvex-") && entry.name.ends_with(".tmp");
}

// Removes the leftovers in `folder`, and with `deep` in its whole tree; counts what it removed
// and what it could not.
void RemoveLeftovers(const std::string& folder, bool deep, int& removed, bool& complete)
{
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(folder, entries)) {
        return;
    }
    for (const platform::FolderEntry& entry : entries) {
        const std::string path = JoinPath(folder, entry.name);
        if (IsLeftover(entry)) {
            const bool gone =
                entry.isDirectory ? platform::DeleteTree(path) : unlink(path.c_str()) == 0;
            complete = complete && gone;
            removed += gone ? 1 : 0;
        } else if (deep && entry.isDirectory) {
            RemoveLeftovers(path, deep, removed, complete);
        }
    }
}

// True the first time this process recovers the product folder. Installs of this program leave
// leftovers only in the product folder itself (staging folders); temporary files deep in the
// tree come from runs of earlier versions, so the whole tree is walked once per card, not once
// per package: a card holds tens of thousands of files.
bool FirstRecoveryOf(const std::string& productFolder)
{
    static std::mutex mutex;
    static std::set<std::string> walked;
    std::lock_guard lock(mutex);
    return walked.insert(productFolder).second;
}

} // namespace

std::string JournalPath(const std::string& productFolder)
{
    return JoinPath(productFolder, kJournalName);
}

bool WriteJournal(const std::string& productFolder, const std::string& stagingName,
                  const std::vector<std::string>& versions)
{
    std::ofstream journal(JournalPath(productFolder), std::ios::binary | std::ios::trunc);
    journal << kJournalHeader << '\n' << kStagingKey << stagingName << '\n';
    for (const std::string& version : versions) {
        journal << kVersionKey << version << '\n';
    }
    journal.close();
    return !journal.fail();
}

std::vector<std::string> UnfinishedVersions(const std::string& productFolder)
{
    return ReadJournal(productFolder).versions;
}

bool RecoverCard(const std::string& productFolder)
{
    bool complete = true;
    int removed = 0;
    const std::string journal = JournalPath(productFolder);
    const bool journalled = platform::FileExists(journal);
    if (journalled) {
        complete = FinishPlacing(productFolder, ReadJournal(productFolder)) &&
                   platform::SyncFileSystem(productFolder);
    }
    RemoveLeftovers(productFolder, FirstRecoveryOf(productFolder), removed, complete);
    if (journalled && complete) {
        complete = unlink(journal.c_str()) == 0;
    }
    if (journalled || removed > 0) {
        complete = platform::SyncFileSystem(productFolder) && complete;
    }
    return complete;
}

} // namespace korvex
