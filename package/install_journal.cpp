#include "package/install_journal.h"

#include "card/card_layout.h"
#include "package/card_staging.h"
#include "platform/card_volume.h"
#include "platform/file_system.h"
#include "platform/folder_tree.h"

#include <fstream>
#include <sstream>

#include <unistd.h>

namespace korvex {
namespace {

// First line of a journal; then a "staging <name>" line and one "version <path>" line per
// version.
constexpr std::string_view kJournalHeader = "korvex install journal 1";
constexpr std::string_view kStagingKey = "staging ";
constexpr std::string_view kVersionKey = "version ";

// The card's spelling of a path below the product folder, found ignoring case part by part.
std::string CardPath(const std::string& productFolder, const std::string& relative)
{
    std::string path = productFolder;
    std::size_t start = 0;
    while (start < relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        if (!path.ends_with('/')) {
            path += '/';
        }
        path = JoinIgnoringCase(path, std::string_view(relative).substr(start, end - start));
        start = end + 1;
    }
    return path;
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
        if (line.starts_with(kVersionKey)) {
            journal.versions.push_back(line.substr(kVersionKey.size()));
        } else if (line.starts_with(kStagingKey)) {
            journal.stagingName = line.substr(kStagingKey.size());
        }
    }
    return journal;
}

// Finishes the placing a journal names. False when it could not be finished.
bool FinishPlacing(const std::string& productFolder, const Journal& journal)
{
    const std::string staging = JoinPath(productFolder, journal.stagingName) + "/";
    const bool safeName = journal.stagingName.starts_with(kStagingPrefix) &&
                          journal.stagingName.find('/') == std::string::npos;
    if (safeName && platform::DirectoryExists(staging)) {
        std::string error;
        return PlaceStaged(staging, productFolder, journal.versions, error);
    }
    bool removed = true;
    for (const std::string& version : journal.versions) {
        removed = platform::DeleteTree(CardPath(productFolder, version)) && removed;
    }
    return removed;
}

bool IsLeftover(const platform::FolderEntry& entry)
{
    return entry.isDirectory ? entry.name.starts_with(kStagingPrefix)
                             : entry.name.starts_with(".korvex-") && entry.name.ends_with(".tmp");
}

// Removes the leftovers below `folder`; counts what it removed and what it could not.
void RemoveLeftovers(const std::string& folder, int& removed, bool& complete)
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
        } else if (entry.isDirectory) {
            RemoveLeftovers(path, removed, complete);
        }
    }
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
    RemoveLeftovers(productFolder, removed, complete);
    if (journalled && complete) {
        complete = unlink(journal.c_str()) == 0;
    }
    if (journalled || removed > 0) {
        complete = platform::SyncFileSystem(productFolder) && complete;
    }
    return complete;
}

} // namespace korvex
