#pragma once

#include "platform/removable_drives.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// One detected device card.
struct CardInfo {
    std::string drive;     // root of the card: its mount point (or extra folder), ending in '/'
    std::string serial;    // from the card's cfg.ini, at most 12 characters; may be empty
    bool readOnly = false; // the card cannot be written: mounted read-only or not writable
};

// The detected device cards, in descending order of their roots (the highest first), as the
// pages offer them. A card is a removable drive whose product folder holds cfg.ini.
// Used on the UI thread only.
class CardList {
public:
    explicit CardList(platform::MountTableSource source = {});

    // Adds a folder that counts as a removable drive at every discovery from now on (cards
    // given on the command line, demos, tests). A relative folder is taken from the current
    // folder now, so later changes of the current folder do not move it.
    void AddExtraDrive(const std::string& folder);

    // Lists the folders whose mounting and unmounting changes which cards there are: the
    // mount points of the removable drives and the extra folders that a file system is mounted
    // on, so that mounting on an extra folder is a card going in and unmounting it the card
    // coming out. The lister works on copies and reads only the mount table, so any thread
    // may call it (the card watcher does, on its own).
    using MountPointLister = std::function<std::vector<std::string>()>;
    MountPointLister CardMountPointLister() const;

    // Rebuilds the list from the removable drives and the extra folders; returns the number
    // of cards found.
    int DetectCards();

    // Lists the drive (a root ending in '/') when it is a card; returns 1 when it is listed
    // afterwards (also when it already was) and 0 when it is not a card.
    int AddCard(const std::string& drive);

    void ClearCards();

    // The first card whose serial equals serial exactly (case-sensitive), or nullptr when no
    // card has it. The pointer is valid until the list changes.
    const CardInfo* FindBySerial(std::string_view serial) const;

    // The drive of the first card whose serial equals serial exactly (case-sensitive), or an
    // empty text when no card has it. An empty result is no root: callers must not build
    // paths on it.
    std::string DriveForSerial(std::string_view serial) const;

    std::size_t Count() const { return cards_.size(); }
    const CardInfo& At(std::size_t index) const { return cards_.at(index); }
    const std::vector<CardInfo>& Cards() const { return cards_; }

private:
    int AddDrive(const platform::RemovableDrive& drive);

    platform::MountTableSource source_;
    std::vector<std::string> extraDrives_;
    std::vector<CardInfo> cards_;
};

} // namespace korvex
