#pragma once

#include "core/install_failure.h"
#include "core/text_source.h"
#include "core/worker_thread.h"
#include "local/local_package.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

class CardList;
class MessageTarget;

// What one local install run works on, fixed when the run starts: later changes of the page's
// list, check marks or device do not reach a running install.
struct LocalInstallJob {
    LocalPackageList packages; // the checked packages, in the list's order
    std::string serial;        // the device's serial number
    std::string productFolder; // the card's product folder, as the card spells it
    bool verify = true;        // read every package back from the card after writing it
};

// Why an install may not start.
enum class LocalInstallRefusal {
    None,           // it may start
    NoDevice,       // no device is chosen, or its card is gone
    NothingChecked, // no package is checked
    NotEnoughSpace, // the checked packages need more room than the card has free
    Busy,           // a run is going on
};

// The checked packages' sizes summed without wrapping.
std::uint64_t TotalSize(const LocalPackageList& packages);

// Checks whether the checked packages can be installed onto the card of `serial` and, when they
// can, fills `job`. The space check compares the packages' total with the free bytes of the
// card's volume.
LocalInstallRefusal PrepareLocalInstall(const LocalPackageList& checked, const std::string& serial,
                                        const CardList& cards, LocalInstallJob& job);

// Installs the packages of a job one after the other on a thread of its own and reports only
// through the target, never touching a widget:
// - WM_LOCAL_PACKAGE_STARTED: wParam position in the run, lParam the package's size, text its
//   file name;
// - WM_LOCAL_BYTES_COPIED: wParam position, lParam the size of each file copied to the card;
// - WM_LOCAL_PACKAGE_DONE: wParam position, lParam 1 when installed, 0 when it failed, and then
//   text the reason;
// - WM_LOCAL_INSTALL_DONE: wParam packages processed, lParam of them failed; `fullBarPause`
//   after the last package when any was processed, so that the full progress bar can be seen.
//   It comes also after a stop, counting the packages processed until then.
// Only one run at a time: Start refuses while a run is busy. Start, RequestStop, Finish and the
// destructor belong to the owner's thread.
class LocalInstallWorker {
public:
    // A page shows its full progress bar for a second after the last package.
    static constexpr std::chrono::milliseconds kPageFullBarPause{1000};

    // texts: the language of the failures' reasons; empty: English.
    explicit LocalInstallWorker(MessageTarget& target, TextSource texts = {},
                                std::chrono::milliseconds fullBarPause = kPageFullBarPause);
    // Stops after the package being installed (a package is never left half-copied by a stop)
    // and waits for the thread.
    ~LocalInstallWorker();
    LocalInstallWorker(const LocalInstallWorker&) = delete;
    LocalInstallWorker& operator=(const LocalInstallWorker&) = delete;

    // Starts a run; false, starting nothing, while another run is busy.
    bool Start(LocalInstallJob job);

    // True from a successful Start until Finish: the thread is joined only there (or when the
    // worker is destroyed).
    bool Busy() const { return busy_; }

    // Asks the run to end after the package being installed; returns at once. The run still
    // reports that package and its end.
    void RequestStop() { worker_.RequestStop(); }

    // After WM_LOCAL_INSTALL_DONE: waits for the thread (which has ended) and returns the
    // failures of the run, in run order. The worker is then free for the next run.
    std::vector<InstallFailure> Finish();

private:
    void Run();

    MessageTarget& target_;
    const TextSource texts_;
    const std::chrono::milliseconds fullBarPause_;
    WorkerThread worker_{ReportsAfterStop::Delivered};
    bool busy_ = false;
    LocalInstallJob job_;                  // read by the thread only while it runs
    std::vector<InstallFailure> failures_; // written by the thread, read after joining it
};

} // namespace korvex
