#pragma once

#include "core/text_source.h"

#include <string>
#include <vector>

namespace korvex {

// Why a package was not installed. Each problem has a text in the language libraries; the
// values it names (%1, %2) travel with it.
enum class InstallProblem {
    None,
    HeaderInvalid,
    CardFolderMissing,   // %1: the card folder
    CardBusy,            // another run holds the card
    StagingFolderFailed, // %1: the folder
    NotAnArchive,
    EntryRefused,     // %1: the first refused entry, %2: why
    WriteFailed,      // %1: the entry or file, %2: why
    PackageDamaged,   // %1: entries that failed, %2: the first of them
    AdjustmentFailed, // %1: what went wrong
    NoRoomOnCard,     // %1: space needed, %2: space free
    PlacingFailed,    // %1: what went wrong
    ReadBackFailed,   // %1: the file on the card
};

// What stopped an installation step, with the values its text names; false when nothing did.
struct InstallStop {
    InstallProblem problem = InstallProblem::None;
    std::vector<std::string> values;

    explicit operator bool() const { return problem != InstallProblem::None; }
};

// The problem in words: its text from `texts` with the values filled in, or the English text
// when `texts` is empty or has none. Empty for None.
std::string DescribeInstallProblem(InstallProblem problem, const std::vector<std::string>& values,
                                   const TextSource& texts = {});

} // namespace korvex
