/*
 * Runs one package-folder scan at a time on a worker thread: Start stops any earlier scan, bumps
 * number_ and launches Scan, which posts progress, stores result_ and posts a done message
 * carrying its number. On the page's thread TakeResult accepts only the newest number, joins the
 * thread, and hands the list over.
 */
#include "local/package_scan_worker.h"

#include "core/message_target.h"
#include "core/messages.h"

namespace korvex {

PackageScanWorker::PackageScanWorker(MessageTarget& target) : target_(target) {}

PackageScanWorker::~PackageScanWorker()
{
    worker_.Stop();
}

std::int64_t PackageScanWorker::Start(const std::string& folder, const ScanSettings& settings)
{
    // Stopping before the reset keeps an earlier thread from writing result_ while it is cleared.
    worker_.Stop();
    result_.reset();
    // Captured by value, so each thread reports the number it was started with.
    const std::int64_t number = ++number_;
    scanning_ = worker_.Start([this, folder, settings, number] { Scan(folder, settings, number); });
    return number;
}

void PackageScanWorker::Scan(const std::string& folder, const ScanSettings& settings,
                             std::int64_t number)
{
    auto progress = [this](std::size_t examined, std::size_t total) {
        worker_.Post(&target_, WM_LOCAL_SCAN_PROGRESS, static_cast<std::int64_t>(examined),
                     static_cast<std::int64_t>(total));
    };
    LocalPackageList packages =
        ScanPackageFolder(folder, settings, progress, &worker_.StopRequest());
    const auto found = static_cast<std::int64_t>(packages.size());
    // result_ is written before the done message is posted, so TakeResult finds it once that
    // message arrives.
    result_ = std::move(packages);
    worker_.MarkFinished();
    worker_.Post(&target_, WM_LOCAL_SCAN_DONE, number, found);
}

std::optional<LocalPackageList> PackageScanWorker::TakeResult(std::int64_t number)
{
    // Refuses an older scan's number and a result taken already.
    if (number != number_ || !scanning_) {
        return std::nullopt;
    }
    worker_.Stop(); // it has posted its last message, so this only joins its thread
    scanning_ = false;
    std::optional<LocalPackageList> result = std::move(result_);
    result_.reset();
    return result;
}

} // namespace korvex
