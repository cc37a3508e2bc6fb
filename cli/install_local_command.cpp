// `install-local`: install the packages of a folder onto the card.

#include "card/card_layout.h"
#include "cli/commands.h"
#include "cli/confirm.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/progress_display.h"
#include "local/local_package.h"
#include "local/package_scan.h"
#include "package/install_package.h"
#include "online/net_update_texts.h"
#include "package/package_header.h"
#include "platform/card_volume.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace korvex::cli {

namespace {

// The package files of the folder in name order: "*.zip" in any letter case with a valid
// package header. Other zip files are named and left out. Nothing when the folder cannot be
// listed.
std::optional<std::vector<std::string>> PackagesIn(const std::string& folder)
{
    if (!platform::DirectoryExists(folder)) {
        return std::nullopt;
    }
    std::vector<std::string> packages;
    for (const std::string& path : ListZipFiles(folder)) {
        if (ReadPackageHeader(path)) {
            packages.push_back(path);
        } else {
            std::printf("Skipping %s: not a package (no valid package header).\n",
                        FileNameOf(path).c_str());
        }
    }
    std::sort(packages.begin(), packages.end());
    return packages;
}

// Installs each package in turn; returns how many failed.
int InstallAll(const CliContext& context, const std::vector<std::string>& packages,
               const CardInfo& card, bool verify)
{
    ProgressDisplay display;
    int failures = 0;
    for (const std::string& package : packages) {
        const std::string name = FileNameOf(package);
        if (Interrupted()) {
            ReportError(name + " was not installed: interrupted");
            ++failures;
            continue;
        }
        display.Begin(name, "installing");
        std::uint64_t copied = 0;
        InstallResult result;
        const bool installed = InstallPackage(
            [&display, &copied](std::uint32_t bytes) {
                copied += bytes;
                display.SetDone(copied);
            },
            {package, ProductFolder(card.drive), card.serial, IsDeviceSoftwarePackage(package),
             verify},
            &result, [&display, &name] { display.Begin(name, "verifying"); });
        if (installed) {
            display.Event(name + ": " +
                          context.Text(net_update_text::kStatusInstalled, "Installed"));
        } else {
            ++failures;
            display.Event(name + ": " +
                          context.Text(net_update_text::kStatusNotInstalled, "Error"));
            ReportError(name + " was not installed: " + result.Reason(context.Texts()));
        }
    }
    return failures;
}

} // namespace

int RunInstallLocalCommand(CliContext& context, const InstallLocalOptions& options)
{
    const auto packages = PackagesIn(options.folder);
    if (!packages) {
        ReportError("cannot read the folder " + options.folder);
        return kExitFailure;
    }
    if (packages->empty()) {
        ReportError("the folder " + options.folder + " holds no packages");
        return kExitFailure;
    }
    const auto card = context.ChooseWritableCard(options.serial);
    if (!card) {
        return kExitFailure;
    }
    std::printf("Packages for the card %s at %s:\n", card->serial.c_str(), card->drive.c_str());
    for (const std::string& package : *packages) {
        std::printf("  %s\n", FileNameOf(package).c_str());
    }
    const Confirmation confirmation =
        Confirm("Install " + std::to_string(packages->size()) + " package(s)?", options.assumeYes);
    if (confirmation != Confirmation::Yes) {
        return RefusalStatus(confirmation);
    }
    // One run per card: the same lock the pages take.
    const platform::FolderLock cardLock(ProductFolder(card->drive));
    if (cardLock.Busy()) {
        ReportError(DescribeInstallProblem(InstallProblem::CardBusy, {}, context.Texts()));
        return kExitFailure;
    }
    CatchInterrupts();
    const int failures = InstallAll(context, *packages, *card, options.verify);
    std::printf("%zu of %zu installed.\n", packages->size() - static_cast<std::size_t>(failures),
                packages->size());
    return failures == 0 ? kExitSuccess : kExitFailure;
}

} // namespace korvex::cli
