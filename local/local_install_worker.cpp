/*
 * Checks whether a local install may start and runs it on a thread of its own. PrepareLocalInstall
 * turns the checked packages, a serial and the detected cards into a LocalInstallJob. Start stores
 * that job and launches Run, which installs each package in list order under a lock on the card's
 * product folder and posts progress messages to the target. Finish, called after the done message,
 * joins the thread and hands back the failures Run collected, which frees the worker for the next
 * run.
 */
#include "local/local_install_worker.h"

#include "core/message_target.h"
#include "core/messages.h"
#include "card/card_layout.h"
#include "card/card_list.h"
#include "package/install_package.h"
#include "platform/card_volume.h"
#include "platform/file_system.h"

namespace korvex {

// Each package's 32-bit size is added into a 64-bit total; an empty list gives 0.
std::uint64_t TotalSize(const LocalPackageList& packages)
{
    std::uint64_t total = 0;
    for (const LocalPackage& package : packages) {
        total += package.size;
    }
    return total;
}

LocalInstallRefusal PrepareLocalInstall(const LocalPackageList& checked, const std::string& serial,
                                        const CardList& cards, LocalInstallJob& job)
{
    // An empty serial skips the card lookup, so it is refused as NoDevice just like a serial whose
    // card is gone. The device is checked before the check marks.
    const std::string drive = serial.empty() ? std::string() : cards.DriveForSerial(serial);
    if (drive.empty()) {
        return LocalInstallRefusal::NoDevice;
    }
    if (checked.empty()) {
        return LocalInstallRefusal::NothingChecked;
    }
    // When the volume's free space cannot be read, the space check is skipped and the install may
    // go on.
    const auto free = platform::FreeSpace(drive);
    if (free && TotalSize(checked) > *free) {
        return LocalInstallRefusal::NotEnoughSpace;
    }
    // verify keeps its default of true.
    job = LocalInstallJob{checked, serial, ProductFolder(drive)};
    return LocalInstallRefusal::None;
}

LocalInstallWorker::LocalInstallWorker(MessageTarget& target, TextSource texts,
                                       std::chrono::milliseconds fullBarPause)
    : target_(target), texts_(std::move(texts)), fullBarPause_(fullBarPause)
{
}

LocalInstallWorker::~LocalInstallWorker()
{
    worker_.Stop();
}

bool LocalInstallWorker::Start(LocalInstallJob job)
{
    if (busy_) {
        return false;
    }
    job_ = std::move(job);
    // Failures of an earlier run are dropped before the thread starts, so Finish returns only this
    // run's failures.
    failures_.clear();
    // busy_ follows whether the thread really started; a failed start leaves the worker free and
    // returns false.
    busy_ = worker_.Start([this] { Run(); });
    return busy_;
}

std::vector<InstallFailure> LocalInstallWorker::Finish()
{
    worker_.Stop(); // the run has reported its end: this only joins its thread
    busy_ = false;
    return std::move(failures_);
}

void LocalInstallWorker::Run()
{
    // One run per card: another run holding it makes every package fail untried.
    const platform::FolderLock cardLock(job_.productFolder);
    // position is the package's index in the run; processed ends as the count reported in
    // WM_LOCAL_INSTALL_DONE.
    std::int64_t processed = 0;
    for (const LocalPackage& package : job_.packages) {
        // A stop is looked at only between packages, so the package being installed is always
        // finished and reported.
        if (worker_.StopRequested()) {
            break;
        }
        const std::int64_t position = processed++;
        worker_.Post(&target_, Message{WM_LOCAL_PACKAGE_STARTED, position, package.size,
                                       FileNameOf(package.path)});
        auto fileCopied = [this, position](std::uint32_t size) {
            worker_.Post(&target_, WM_LOCAL_BYTES_COPIED, position, size);
        };
        auto verifying = [this, position] {
            worker_.Post(&target_, WM_LOCAL_VERIFYING, position, 0);
        };
        // If another run holds the card's lock, InstallPackage is not called and this default
        // result marks the package as failed because the card is busy.
        InstallResult result = InstallResult::Refused(InstallProblem::CardBusy);
        if (!cardLock.Busy()) {
            InstallPackage(fileCopied,
                           {package.path, job_.productFolder, job_.serial, package.deviceSoftware,
                            job_.verify},
                           &result, verifying);
        }
        std::string reason;
        if (!result.installed) {
            reason = result.Reason(texts_);
            failures_.push_back({FileNameOf(package.path), reason});
        }
        worker_.Post(&target_,
                     Message{WM_LOCAL_PACKAGE_DONE, position, result.installed ? 1 : 0, reason});
    }
    // The pause lets the full bar be seen, and only after at least one package.
    if (processed > 0) {
        worker_.Pause(fullBarPause_);
    }
    // The failure count is taken before the end is reported; the owner reads failures_ through
    // Finish only after WM_LOCAL_INSTALL_DONE.
    const auto failed = static_cast<std::int64_t>(failures_.size());
    worker_.MarkFinished();
    worker_.Post(&target_, WM_LOCAL_INSTALL_DONE, processed, failed);
}

} // namespace korvex
