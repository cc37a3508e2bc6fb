#pragma once

#include "core/install_failure.h"
#include "core/text_source.h"
#include "local/local_install_worker.h"
#include "local/local_package.h"
#include "local/size_display.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

class CardList;

// The progress bar: its range 0..maximum and its position.
struct ProgressBarState {
    int maximum = 100;
    int value = 0;

    bool operator==(const ProgressBarState&) const = default;
};

// The line along the bottom of the local-update page.
struct StatusLine {
    std::string text;
    bool pageMessage = false; // a message about the page (scanning, no device), not a package name

    bool operator==(const StatusLine&) const = default;
};

// What the end of an install run shows.
struct LocalRunEnd {
    bool showMessage = false;             // at least one package was processed
    std::vector<InstallFailure> failures; // named in the message, in run order
};

// The language text id that explains a refusal; 0 for None and Busy, which show nothing.
std::uint32_t RefusalTextId(LocalInstallRefusal refusal);

// Everything the local-update page decides, kept apart from the drawing: the folder, the found
// packages and their check marks, the chosen card, the scan and install in progress, the sizes,
// the progress bar and the page message. A front end calls these on one thread with each user
// action and each worker report, then shows what the session reports.
class LocalUpdateSession {
public:
    explicit LocalUpdateSession(TextSource texts = {});

    // The user chose a folder. True when it is another folder than the current one: the list is
    // emptied and the folder must be scanned; the same folder again changes nothing.
    bool ChooseFolder(const std::string& folder);
    const std::string& Folder() const { return folder_; }

    // A scan of the current folder started, or reported how many packages it has examined.
    void ScanStarted();
    void OnScanProgress(std::int64_t examined, std::int64_t total);
    // The scan's packages replace the list, every one checked.
    void ScanEnded(LocalPackageList packages);
    bool Scanning() const { return scanning_; }

    const LocalPackageList& Packages() const { return packages_; }
    bool IsChecked(std::size_t index) const;
    // The user checked or cleared one package; its info text is shown from now on.
    void SetChecked(std::size_t index, bool checked);
    // The package became the current one in the list: its info text is shown.
    void ShowInfoOf(std::size_t index);
    // The select-all box: checks or clears every package; no info text is shown afterwards.
    void CheckAll(bool checked);
    // Whether the select-all box is checked: every package is, and there is at least one.
    bool AllChecked() const;
    LocalPackageList CheckedPackages() const;
    const std::string& InfoText() const { return infoText_; }

    // Settles the chosen card against the detected cards: the card whose serial begins with the
    // chosen one (letter case ignored) stays chosen, under its own serial; otherwise the first
    // card; no card leaves no serial. True when the chosen serial changed, and then every
    // package is checked again.
    bool SettleCard(const CardList& cards);
    // The user chose the card with this serial in the selector; true as for SettleCard.
    bool ChooseCard(const std::string& serial);
    const std::string& SelectedSerial() const { return serial_; }
    // False when no card is detected: the page says so and offers no install.
    bool HaveDevice() const { return haveDevice_; }

    // The checked packages' total and the space left on the chosen card; when they do not fit,
    // the remaining text is the not-enough-space text.
    SizeDisplay Sizes(const CardList& cards) const;

    // Whether an install may start and, when it may, the run's job: the checked packages, the
    // chosen card, enough free space, and no run going on (Busy).
    LocalInstallRefusal PrepareInstall(const CardList& cards, LocalInstallJob& job) const;
    void InstallStarted();
    void OnPackageStarted(std::string fileName, std::uint64_t size);
    void OnBytesCopied(std::uint64_t bytes);
    // The package's files are on the card and are being read back.
    void OnVerifying();
    void OnPackageDone();
    // The run has ended after `processed` packages, with these failures.
    LocalRunEnd OnInstallDone(std::int64_t processed, std::vector<InstallFailure> failures);
    bool Installing() const { return installing_; }
    const std::string& CurrentPackage() const { return currentPackage_; }

    // The bar shows the install's bytes while a run goes on, else the scan's packages.
    ProgressBarState Bar() const { return bar_; }
    // The page message when there is one (scanning wins over no device), else the name of the
    // package being installed.
    StatusLine Status() const;
    // The page message alone; empty when there is none.
    std::string PageMessage() const;

private:
    std::string Text(std::uint32_t id) const { return texts_ ? texts_(id) : std::string(); }
    void CheckEveryPackage();
    void ResetBar();

    TextSource texts_;
    std::string folder_;
    LocalPackageList packages_;
    std::vector<bool> checked_; // one per package
    std::string infoText_;
    std::string serial_;
    bool haveDevice_ = false;
    bool scanning_ = false;
    std::int64_t scanExamined_ = 0;
    std::int64_t scanTotal_ = 0;
    bool installing_ = false;
    std::string currentPackage_;
    std::uint64_t packageSize_ = 0;   // size of the package being installed
    std::uint64_t packageCopied_ = 0; // bytes of it copied so far
    ProgressBarState bar_;
};

} // namespace korvex
