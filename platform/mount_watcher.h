#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_handle.h"

namespace korvex::platform {

// The device-change events a watcher reports, numbered as the pages know them.
inline constexpr std::int64_t kDeviceArrival = 0x8000;
inline constexpr std::int64_t kDeviceRemoveComplete = 0x8004;

// Watches the mount table and reports when the set of mount points that matter (the card
// drives) gains or loses members. The kernel flags every change of the table; the watcher
// then waits until the table has been quiet for a short while, lists the mount points again
// and reports kDeviceRemoveComplete when some went away and kDeviceArrival when some came.
//
// Both functions run on the watcher's own thread: listMountPoints must be safe to call there,
// and onChange must only hand the event on (post it), never touch windows.
class MountWatcher {
public:
    using MountPointLister = std::function<std::vector<std::string>()>;
    using ChangeHandler = std::function<void(std::int64_t event)>;

    struct Options {
        std::string mountsPath = "/proc/self/mounts";
        std::chrono::milliseconds quietTime{200};
    };

    MountWatcher(MountPointLister listMountPoints, ChangeHandler onChange);
    MountWatcher(MountPointLister listMountPoints, ChangeHandler onChange, Options options);
    ~MountWatcher();
    MountWatcher(const MountWatcher&) = delete;
    MountWatcher& operator=(const MountWatcher&) = delete;

    // Takes the current mount points as the starting point and starts watching. False when the
    // mount table cannot be watched or the watcher already runs.
    bool Start();

    // Stops watching and waits for the thread, which wakes at once; a report that is being
    // delivered is finished first. Safe to call when not running.
    void Stop();

private:
    void Run();
    bool WaitUntilQuiet(); // false when asked to stop meanwhile
    void Rescan();

    MountPointLister listMountPoints_;
    ChangeHandler onChange_;
    Options options_;
    FileHandle mountsFd_;
    FileHandle wakeFd_;
    std::set<std::string> known_;
    std::thread thread_;
};

} // namespace korvex::platform
