#include "local/package_scan_worker.h"

#include "core/message_target.h"
#include "core/messages.h"

namespace korvex {

PackageScanWorker::PackageScanWorker(MessageTarget& target) : target_(target) {}

PackageScanWorker::~PackageScanWorker()
{
    StopAndWait();
}

void PackageScanWorker::StopAndWait()
{
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    stop_ = false;
}

std::int64_t PackageScanWorker::Start(const std::string& folder, const ScanSettings& settings)
{
    StopAndWait();
    result_.reset();
    const std::int64_t number = ++number_;
    thread_ = std::thread([this, folder, settings, number] {
        auto progress = [this](std::size_t examined, std::size_t total) {
            target_.Post(WM_LOCAL_SCAN_PROGRESS, static_cast<std::int64_t>(examined),
                         static_cast<std::int64_t>(total));
        };
        LocalPackageList packages = ScanPackageFolder(folder, settings, progress, &stop_);
        const auto found = static_cast<std::int64_t>(packages.size());
        result_ = std::move(packages);
        target_.Post(WM_LOCAL_SCAN_DONE, number, found);
    });
    return number;
}

std::optional<LocalPackageList> PackageScanWorker::TakeResult(std::int64_t number)
{
    if (number != number_ || !Scanning()) {
        return std::nullopt;
    }
    thread_.join(); // it has posted its last message, so this returns at once
    std::optional<LocalPackageList> result = std::move(result_);
    result_.reset();
    return result;
}

} // namespace korvex
