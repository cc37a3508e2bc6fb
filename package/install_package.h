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

    // A result for a package that was not tried, with the reason.
    static InstallResult Refused(InstallProblem problem, std::vector<std::string> values = {})
    {
        return {false, problem, std::move(values)};
    }
};

// One package to install and the card it goes onto.
struct PackageInstall {
    std::string packagePath;
    std::string productFolder; // <card root>Brindlemar/, which must exist
    std::string serial;        // the card's serial number; it survives any package
    // The device's own software: its cfg.ini receives the serial. Decided from the package's
    // make when the item or package is made (IsDeviceSoftware), never from a path.
    bool deviceSoftware = false;
    // Read every written file back from the card and compare its CRC-32.
    bool verify = true;
};

// Installs a package file (header + zip) onto the card, a version folder whole or not at all.
//
// First the leftovers of an interrupted earlier run are cleared (RecoverCard). The package's
// directory is then checked: any entry that cannot be installed as named (unsafe or FAT-illegal
// names, names clashing ignoring case, encryption, 64-bit sizes) refuses the package, and so
// does a card without room for it counted in whole clusters. Only then is the package unpacked
// into a staging folder in the product folder, adjusted there (the serial number of the device
// software, or the configuration file beside diag.bin; a cfg.ini at the root of any package's
// tree receives the card's serial, so no package can take the serial off the card), unless
// `install.verify` is off read back from the card and checked (each file as soon as it is
// written, alongside the unpacking), and flushed with one flush of the card. Its
// version folders are then renamed into place whole under the protection of the install
// journal, its other files one by one; the card is flushed again before success is returned.
//
// A package refused or failing before its version folders are put in place leaves the card as
// it was (the staging folder is removed). A failure while putting it in place leaves its
// versions uninstalled: the journal hides them until the next run removes them. Each failure
// returns false with the reason in `result`.
//
// Online variant, for the install worker: posts WM_COPY_PROGRESS to `page`, wParam kCopyTotal
// with the total bytes of the package's files before unpacking, wParam kCopyBytes with the
// size of each file written to the card, and wParam kCopyVerifying once when reading back
// starts.
bool InstallPackage(MessageTarget& page, const PackageInstall& install,
                    InstallResult* result = nullptr);

// Local variant, for the local-update page: calls `advanceProgress` with the size of each
// file written and `verifying` (when given) once when reading back starts; announces no total.
bool InstallPackage(const std::function<void(std::uint32_t)>& advanceProgress,
                    const PackageInstall& install, InstallResult* result = nullptr,
                    const std::function<void()>& verifying = {});

} // namespace korvex
