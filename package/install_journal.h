#pragma once

#include <string>
#include <vector>

namespace korvex {

// The install journal: a small file in the card's product folder that exists from the moment
// a package, unpacked, flushed and checked in its staging folder (".korvex-staging-*" in the
// product folder), starts being put in place until it is wholly in place. A journal found on
// a card names the staging folder and the versions whose placing was interrupted: those
// versions are not installed, whatever their folders hold, until the placing is finished. A
// staging folder without a journal was left by a run interrupted before placing; it is
// removed and the card is as it was.

// The journal's path in the product folder (ending in '/').
std::string JournalPath(const std::string& productFolder);

// The name of the journal file in the product folder.
inline constexpr const char* kJournalName = ".korvex-journal";
// Staging folders in the product folder start with this.
inline constexpr const char* kStagingPrefix = ".korvex-staging-";

// Writes the journal naming the staging folder (its name in the product folder) and the
// versions ("Vehicles/<make>/<version>"), without flushing it: the caller flushes the card
// before putting anything in place. False when it cannot be written.
bool WriteJournal(const std::string& productFolder, const std::string& stagingName,
                  const std::vector<std::string>& versions);

// The versions the journal of the product folder names; empty without a journal. Only lines
// naming "Vehicles/<make>/<version>" count.
std::vector<std::string> UnfinishedVersions(const std::string& productFolder);

// Makes a card whole again after an interrupted run: finishes the placing the journal names
// (PlaceStaged from its staging folder), then removes every staging folder, every leftover
// temporary file (".korvex-*.tmp") of the product folder's tree (the whole tree the first time
// in a process, the product folder itself after that) and the journal, and flushes
// the card when it changed anything. A journal whose staging folder is gone names versions
// that were placed completely (the staging folder goes only after that), or never touched:
// only the journal is removed. Version lines that do not name "Vehicles/<make>/<version>" with
// names a card can hold are ignored. False when something could not be finished or removed.
bool RecoverCard(const std::string& productFolder);

} // namespace korvex
