#pragma once

#include "core/worker_thread.h"
#include "local/package_scan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korvex {

class MessageTarget;

// Scans a package folder on a thread of its own, so that the page stays responsive, and
// reports through the target: WM_LOCAL_SCAN_PROGRESS (wParam packages examined, lParam
// packages to examine) before the first and after each package, then WM_LOCAL_SCAN_DONE
// (wParam the scan's number, lParam packages found). The found packages wait in the worker
// until the page takes them; a scan that a newer one stopped reports nothing more. Start,
// TakeResult and the destructor belong to one thread (the page's). The result passes from the
// thread to the page only after the thread has been joined, so it needs no lock.
class PackageScanWorker {
public:
    explicit PackageScanWorker(MessageTarget& target);
    ~PackageScanWorker();
    PackageScanWorker(const PackageScanWorker&) = delete;
    PackageScanWorker& operator=(const PackageScanWorker&) = delete;

    // Starts scanning the folder and returns the scan's number. A scan still running is
    // stopped first (after the package it is examining) and its result dropped.
    std::int64_t Start(const std::string& folder, const ScanSettings& settings);

    // The packages of scan `number`, sorted by title, once its WM_LOCAL_SCAN_DONE arrived;
    // nothing when a newer scan has started since or the result was taken already.
    std::optional<LocalPackageList> TakeResult(std::int64_t number);

    // True from Start until the result is taken: the thread is joined only then (or when a
    // new scan starts or the worker is destroyed).
    bool Scanning() const { return scanning_; }

private:
    void Scan(const std::string& folder, const ScanSettings& settings, std::int64_t number);

    MessageTarget& target_;
    WorkerThread worker_;
    bool scanning_ = false;
    std::int64_t number_ = 0;
    std::optional<LocalPackageList> result_; // written by the thread, read after joining it
};

} // namespace korvex
