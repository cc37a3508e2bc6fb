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
    CardFolderMissing, // %1: the card folder
    NoTemporaryFolder,
    TemporaryFolderFailed, // %1: the folder
    NotAnArchive,
    NoRoomToUnpack, // %1: space needed, %2: space free
    UnpackFailed,
    PackageDamaged,   // %1: entries that failed, %2: the first of them
    AdjustmentFailed, // %1: what went wrong
    NoRoomOnCard,     // %1: space needed, %2: space free
    CopyFailed,       // %1: what went wrong
};

// The problem in words: its text from `texts` with the values filled in, or the English text
// when `texts` is empty or has none. Empty for None.
std::string DescribeInstallProblem(InstallProblem problem, const std::vector<std::string>& values,
                                   const TextSource& texts = {});

} // namespace korvex
