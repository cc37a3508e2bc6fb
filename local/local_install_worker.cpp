#include "local/local_install_worker.h"

#include <chrono>

#include "core/message_target.h"
#include "core/messages.h"
#include "card/card_layout.h"
#include "card/card_list.h"
#include "package/install_package.h"
#include "platform/card_volume.h"
#include "platform/file_system.h"

namespace korvex {
namespace {

constexpr auto kFullBarPause = std::chrono::milliseconds(1000);

} // namespace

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
    const std::string drive = serial.empty() ? std::string() : cards.DriveForSerial(serial);
    if (drive.empty()) {
        return LocalInstallRefusal::NoDevice;
    }
    if (checked.empty()) {
        return LocalInstallRefusal::NothingChecked;
    }
    const auto free = platform::FreeSpace(drive);
    if (free && TotalSize(checked) > *free) {
        return LocalInstallRefusal::NotEnoughSpace;
    }
    job = LocalInstallJob{checked, serial, ProductFolder(drive)};
    return LocalInstallRefusal::None;
}

LocalInstallWorker::LocalInstallWorker(MessageTarget& target, TextSource texts)
    : target_(target), texts_(std::move(texts))
{
}

LocalInstallWorker::~LocalInstallWorker()
{
    stop_.Signal();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool LocalInstallWorker::Start(LocalInstallJob job)
{
    if (Busy()) {
        return false;
    }
    job_ = std::move(job);
    failures_.clear();
    thread_ = std::thread([this] { Run(); });
    return true;
}

std::vector<InstallFailure> LocalInstallWorker::Finish()
{
    if (thread_.joinable()) {
        thread_.join();
    }
    return std::move(failures_);
}

void LocalInstallWorker::Run()
{
    // One run per card: another run holding it makes every package fail untried.
    const platform::FolderLock cardLock(job_.productFolder);
    std::int64_t processed = 0;
    for (const LocalPackage& package : job_.packages) {
        if (stop_.IsSignalled()) {
            break;
        }
        const std::int64_t position = processed++;
        target_.Post(
            Message{WM_LOCAL_PACKAGE_STARTED, position, package.size, FileNameOf(package.path)});
        auto fileCopied = [this, position](std::uint32_t size) {
            target_.Post(WM_LOCAL_BYTES_COPIED, position, size);
        };
        auto verifying = [this, position] { target_.Post(WM_LOCAL_VERIFYING, position, 0); };
        InstallResult result = InstallResult::Refused(InstallProblem::CardBusy);
        if (!cardLock.Busy()) {
            InstallPackage(fileCopied,
                           {package.path, job_.productFolder, job_.serial, package.deviceSoftware},
                           &result, verifying);
        }
        if (!result.installed) {
            failures_.push_back({FileNameOf(package.path), result.Reason(texts_)});
        }
        target_.Post(WM_LOCAL_PACKAGE_DONE, position, result.installed ? 1 : 0);
    }
    if (processed > 0) {
        stop_.Wait(kFullBarPause);
    }
    target_.Post(WM_LOCAL_INSTALL_DONE, processed, static_cast<std::int64_t>(failures_.size()));
}

} // namespace korvex
