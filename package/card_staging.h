#pragma once

#include "package/install_problem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvex {

class ZipArchive;
struct PackagePlan;
struct PlannedEntry;

// A fresh name for the staging folder of one package, in the product folder: on the card's
// own file system, so that what is unpacked there can be renamed into place. Ends in '/'.
// No other run or package uses it; the caller creates the folder.
std::string NewStagingFolder(const std::string& productFolder);

// Unpacks the planned entries into the folder the archive was opened with (the staging
// folder). After each file, `written` receives its entry. Stops at the first
// entry that fails: WriteFailed when the card refused the write (full, read-only, gone),
// PackageDamaged when the package's data is damaged.
InstallStop UnpackPlanned(ZipArchive& archive, const PackagePlan& plan,
                          const std::function<void(const PlannedEntry&)>& written);

// Puts a flushed staging folder in place over the product folder. Each of the plan's
// version folders is first completed with the entries of the card's version folder of the
// same name (any letter case) that the package does not bring (another language's files), a
// file both hold keeping the old file's attributes; then it replaces the card's folder by a
// rename, the old folder going into the staging folder. Then every other staged file replaces
// the card's file of the same name (any letter case) by a rename, keeping the old file's
// attributes. Folders missing on the card are made. Every step is a rename that moves its
// source, so calling this again after an interruption finishes the job. Stops at the first
// failure with the reason in `error`.
bool PlaceStaged(const std::string& staging, const std::string& productFolder,
                 const std::vector<std::string>& versions, std::string& error);

} // namespace korvex
