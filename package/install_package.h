#pragma once

#include "package/install_problem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvex {

class MessageTarget;

// How an installation ended.
struct InstallResult {
    bool installed = false;
    // Why the package was not installed, and the values its text names; None after success.
    InstallProblem problem = InstallProblem::None;
    std::vector<std::string> values;
    // The problem in the words of `texts` (English when empty); empty after success.
    std::string Reason(const TextSource& texts = {}) const
    {
        return DescribeInstallProblem(problem, values, texts);
    }
    // Entries left out of the unpacked tree because their names point outside it or they
    // use features the reader does not support; the rest of the package was installed.
    std::int32_t skippedEntries = 0;
};

// One package to install and the card it goes onto.
struct PackageInstall {
    std::string packagePath;
    std::string productFolder; // <card root>Brindlemar/, which must exist
    std::string serial;        // the card's serial number; it survives any package
    // The device's own software: its cfg.ini receives the serial. Decided from the package's
    // make when the item or package is made (IsDeviceSoftware), never from a path.
    bool deviceSoftware = false;
};

// Installs a package file (header + zip) onto the card: unpacks it into a private temporary
// folder, adjusts the per-device files (the serial number of the device software, or the
// configuration file beside diag.bin), and copies the tree over the product folder. A
// cfg.ini at the root of any package's tree replaces the card's own, so it receives the
// card's serial number first: no package can take the serial off the card.
//
// Nothing reaches the card unless the header is valid, the archive unpacks without damaged
// entries (CRC, read or write errors), the adjustments succeed and the card and the
// temporary folder have room for the package; each refusal returns false with the reason in
// `result`. A copy that fails part-way (card removed, full or read-only) returns false too;
// the files copied so far stay, each one whole. The temporary folder is removed after a
// successful installation and left for the next attempt otherwise.
//
// Online variant, for the install worker: posts WM_COPY_PROGRESS to `page`, wParam 1 with the
// total bytes of the unpacked tree before copying, then wParam 2 with the size of each file
// copied.
bool InstallPackage(MessageTarget& page, const PackageInstall& install,
                    InstallResult* result = nullptr);

// Local variant, for the local-update page: calls `advanceProgress` with the size of each
// file copied and announces no total.
bool InstallPackage(const std::function<void(std::uint32_t)>& advanceProgress,
                    const PackageInstall& install, InstallResult* result = nullptr);

// The temporary folder a package is unpacked into: a sub-folder of `temporaryRoot` named
// after the package file without its folder and without the part from its last "." on;
// "package" when that leaves no usable name. Ends in '/'.
std::string UnpackFolderFor(const std::string& temporaryRoot, const std::string& packagePath);

} // namespace korvex
