/*
 * Holds the state of the local-update page and changes it from user actions and worker reports.
 * Choosing another folder empties the list; scan reports drive the bar until ScanEnded replaces
 * the packages and checks them all; choosing or settling another card checks every package again.
 * While installing_ is set, the bar follows the current package's bytes instead of the scan, and
 * OnInstallDone resets it. Sizes, PageMessage and Status derive what the page shows from this
 * state.
 */
#include "local/local_update_session.h"

#include "card/card_list.h"
#include "local/local_update_texts.h"
#include "platform/code_page.h"

#include <algorithm>
#include <limits>

namespace korvex {

namespace text = local_update_text;

namespace {

// The progress bar counts an install in thousandths of the package, so that any 32-bit size
// fits the bar's int range.
constexpr int kBarSteps = 1000;

// A text shorter than the prefix never matches; otherwise only its first prefix.size() characters
// are compared, ASCII letter case ignored.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           platform::EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

std::uint32_t RefusalTextId(LocalInstallRefusal refusal)
{
    switch (refusal) {
    case LocalInstallRefusal::NoDevice:
        return text::kNoDeviceId;
    case LocalInstallRefusal::NothingChecked:
        return text::kNothingCheckedId;
    case LocalInstallRefusal::NotEnoughSpace:
        return text::kNotEnoughSpaceId;
    case LocalInstallRefusal::None:
    case LocalInstallRefusal::Busy:
        break;
    }
    // Refusals without a text give 0.
    return 0;
}

LocalUpdateSession::LocalUpdateSession(TextSource texts) : texts_(std::move(texts)) {}

bool LocalUpdateSession::ChooseFolder(const std::string& folder)
{
    // Choosing the same folder keeps the list, the check marks and the info text.
    if (folder == folder_) {
        return false;
    }
    folder_ = folder;
    packages_.clear();
    checked_.clear();
    infoText_.clear();
    return true;
}

void LocalUpdateSession::ScanStarted()
{
    scanning_ = true;
    scanExamined_ = scanTotal_ = 0;
}

void LocalUpdateSession::OnScanProgress(std::int64_t examined, std::int64_t total)
{
    if (!scanning_) {
        return; // a report of a scan whose result was taken or dropped
    }
    scanExamined_ = examined;
    scanTotal_ = total;
    // A running install owns the bar, so scan reports then only update the counts for the page
    // message.
    if (!installing_) {
        constexpr std::int64_t kMost = std::numeric_limits<int>::max();
        // Both values are clamped into int range, and the maximum to at least 1: a report of 0 of
        // 0 gives the bar {1, 0}.
        bar_ = {static_cast<int>(std::clamp<std::int64_t>(total, 1, kMost)),
                static_cast<int>(std::clamp<std::int64_t>(examined, 0, kMost))};
    }
}

void LocalUpdateSession::ScanEnded(LocalPackageList packages)
{
    scanning_ = false;
    packages_ = std::move(packages);
    CheckEveryPackage();
    // During an install the bar keeps showing the install's progress.
    if (!installing_) {
        ResetBar();
    }
}

bool LocalUpdateSession::IsChecked(std::size_t index) const
{
    // An index past the list reads as unchecked.
    return index < checked_.size() && checked_[index];
}

void LocalUpdateSession::SetChecked(std::size_t index, bool checked)
{
    // An index past the list changes neither the marks nor the info text.
    if (index >= checked_.size()) {
        return;
    }
    checked_[index] = checked;
    ShowInfoOf(index);
}

void LocalUpdateSession::ShowInfoOf(std::size_t index)
{
    infoText_ = index < packages_.size() ? packages_[index].infoText : std::string();
}

void LocalUpdateSession::CheckAll(bool checked)
{
    std::fill(checked_.begin(), checked_.end(), checked);
    infoText_.clear();
}

bool LocalUpdateSession::AllChecked() const
{
    // An empty list is never all checked, so the select-all box stays clear with no packages.
    return !checked_.empty() && std::all_of(checked_.begin(), checked_.end(), std::identity());
}

LocalPackageList LocalUpdateSession::CheckedPackages() const
{
    LocalPackageList checked;
    for (std::size_t i = 0; i < packages_.size(); ++i) {
        // checked_ always has one entry per package: ChooseFolder clears both, and
        // CheckEveryPackage sizes checked_ to packages_.
        if (checked_[i]) {
            checked.push_back(packages_[i]);
        }
    }
    return checked;
}

void LocalUpdateSession::CheckEveryPackage()
{
    checked_.assign(packages_.size(), true);
    // As if each package had been checked in turn: the last one's info text shows.
    infoText_ = packages_.empty() ? std::string() : packages_.back().infoText;
}

bool LocalUpdateSession::SettleCard(const CardList& cards)
{
    haveDevice_ = cards.Count() > 0;
    std::string settled;
    if (haveDevice_) {
        const auto& all = cards.Cards();
        // Only a non-empty chosen serial is searched for; a chosen "AB12" keeps the card "ab1234"
        // and adopts its spelling.
        const auto kept =
            serial_.empty() ? all.end() : std::find_if(all.begin(), all.end(), [&](const auto& c) {
                return StartsWithIgnoringCase(c.serial, serial_);
            });
        // No match falls back to the first detected card.
        settled = kept != all.end() ? kept->serial : all.front().serial;
    }
    // With no card, settled stays empty, so a chosen serial is cleared.
    return ChooseCard(settled);
}

bool LocalUpdateSession::ChooseCard(const std::string& serial)
{
    // The same serial again keeps the check marks as they are.
    if (serial == serial_) {
        return false;
    }
    serial_ = serial;
    CheckEveryPackage();
    return true;
}

SizeDisplay LocalUpdateSession::Sizes(const CardList& cards) const
{
    // No chosen card gives an empty drive for DescribeSizes.
    const std::string drive = serial_.empty() ? std::string() : cards.DriveForSerial(serial_);
    SizeDisplay display = DescribeSizes(TotalSize(CheckedPackages()), drive);
    if (display.notEnoughSpace) {
        display.remainingText = Text(text::kNotEnoughSpaceId);
    }
    return display;
}

LocalInstallRefusal LocalUpdateSession::PrepareInstall(const CardList& cards,
                                                       LocalInstallJob& job) const
{
    // A run going on is refused before the other checks are made.
    if (installing_) {
        return LocalInstallRefusal::Busy;
    }
    return PrepareLocalInstall(CheckedPackages(), serial_, cards, job);
}

void LocalUpdateSession::InstallStarted()
{
    installing_ = true;
}

void LocalUpdateSession::OnPackageStarted(std::string fileName, std::uint64_t size)
{
    currentPackage_ = std::move(fileName);
    packageSize_ = size;
    packageCopied_ = 0;
    bar_ = {kBarSteps, 0};
}

void LocalUpdateSession::OnBytesCopied(std::uint64_t bytes)
{
    packageCopied_ += bytes;
    // A package of size 0 shows a full bar at once, which also avoids dividing by zero.
    if (packageSize_ == 0) {
        bar_.value = kBarSteps;
        return;
    }
    // Bytes beyond the package's size are capped, so the bar never passes its maximum; 1000 of
    // 4000 bytes gives 250.
    const std::uint64_t done = std::min(packageCopied_, packageSize_);
    bar_.value = static_cast<int>(done * kBarSteps / packageSize_);
}

void LocalUpdateSession::OnVerifying()
{
    // The verifying text is put before the file name, which stays in the status line.
    currentPackage_ = Text(text::kVerifyingId) + " " + currentPackage_;
}

void LocalUpdateSession::OnPackageDone()
{
    bar_.value = kBarSteps;
}

LocalRunEnd LocalUpdateSession::OnInstallDone(std::int64_t processed,
                                              std::vector<InstallFailure> failures)
{
    installing_ = false;
    currentPackage_.clear();
    ResetBar();
    // The end message is shown only when at least one package was processed; a run stopped before
    // its first package shows none.
    return LocalRunEnd{processed > 0, std::move(failures)};
}

void LocalUpdateSession::ResetBar()
{
    bar_ = {kBarSteps, 0};
}

std::string LocalUpdateSession::PageMessage() const
{
    // Scanning wins over a missing device.
    if (scanning_) {
        std::string message = Text(text::kScanningId);
        // The counts are appended only once a total has been reported.
        if (scanTotal_ > 0) {
            message += " " + std::to_string(scanExamined_) + "/" + std::to_string(scanTotal_);
        }
        return message;
    }
    return haveDevice_ ? std::string() : Text(text::kNoDeviceId);
}

StatusLine LocalUpdateSession::Status() const
{
    std::string message = PageMessage();
    // A page message takes the status line; otherwise it shows the package being installed, empty
    // between runs.
    if (!message.empty()) {
        return {std::move(message), true};
    }
    return {currentPackage_, false};
}

} // namespace korvex
