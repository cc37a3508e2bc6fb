/*
 * Turns the kernel's change notices on the mount table into arrival and removal events. Start
 * opens the table and an eventfd, records the current mount points in known_, and starts Run on a
 * thread. Run blocks until the table is flagged, then lets WaitUntilQuiet absorb a burst of
 * changes. After that, Rescan compares a fresh listing with known_ and calls onChange_. Stop
 * signals the eventfd to wake whichever wait is pending, then joins.
 */
#include "platform/mount_watcher.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace korvex::platform {

namespace {

// Longest wait for a quiet table: a table that keeps changing is still looked at this often.
constexpr std::chrono::milliseconds kLongestSettle{2000};

enum class Woken { MountTable, Stop, Timeout };

// Waits for a change of the mount table (flagged as an error and priority event) or a stop.
Woken WaitForEvent(int mountsFd, int wakeFd, std::chrono::milliseconds timeout)
{
    // The table signals a change through POLLERR and POLLPRI, so those are asked for on it.
    pollfd fds[2] = {{mountsFd, POLLERR | POLLPRI, 0}, {wakeFd, POLLIN, 0}};
    while (true) {
        const int ready = poll(fds, 2, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // When both descriptors are ready, the stop request wins over the table change.
        if (ready < 0 || (fds[1].revents & POLLIN) != 0) {
            return Woken::Stop; // a failing poll must not spin: end the watch
        }
        if (ready == 0) {
            return Woken::Timeout;
        }
        return Woken::MountTable;
    }
}

std::set<std::string> AsSet(std::vector<std::string> mountPoints)
{
    return std::set<std::string>(std::make_move_iterator(mountPoints.begin()),
                                 std::make_move_iterator(mountPoints.end()));
}

} // namespace

MountWatcher::MountWatcher(MountPointLister listMountPoints, ChangeHandler onChange)
    : MountWatcher(std::move(listMountPoints), std::move(onChange), Options{})
{
}

MountWatcher::MountWatcher(MountPointLister listMountPoints, ChangeHandler onChange,
                           Options options)
    : listMountPoints_(std::move(listMountPoints)), onChange_(std::move(onChange)),
      options_(std::move(options))
{
}

MountWatcher::~MountWatcher()
{
    Stop();
}

bool MountWatcher::Start()
{
    if (thread_.joinable()) {
        return false;
    }
    mountsFd_.Reset(open(options_.mountsPath.c_str(), O_RDONLY | O_CLOEXEC));
    wakeFd_.Reset(eventfd(0, EFD_CLOEXEC));
    // If either open fails, Stop closes both; no thread exists yet, so nothing is joined.
    if (!mountsFd_.IsOpen() || !wakeFd_.IsOpen()) {
        Stop();
        return false;
    }
    known_ = AsSet(listMountPoints_());
    thread_ = std::thread(&MountWatcher::Run, this);
    return true;
}

void MountWatcher::Stop()
{
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // The thread never reads the eventfd, so its counter stays nonzero and POLLIN stays set
        // for the wait in Run and the wait in WaitUntilQuiet alike.
        [[maybe_unused]] const ssize_t written = write(wakeFd_.Get(), &one, sizeof one);
        thread_.join();
    }
    mountsFd_.Close();
    wakeFd_.Close();
}

void MountWatcher::Run()
{
    while (WaitForEvent(mountsFd_.Get(), wakeFd_.Get(), std::chrono::milliseconds(-1)) ==
               Woken::MountTable &&
           WaitUntilQuiet()) {
        Rescan();
    }
}

bool MountWatcher::WaitUntilQuiet()
{
    // A card often brings several mounts at once; one look after the last of them suffices.
    const auto deadline = std::chrono::steady_clock::now() + kLongestSettle;
    // Each table event restarts the quietTime wait, but the deadline is fixed. With changes every
    // 100 ms and a 200 ms quiet time, the rescan still comes after about 2 s.
    while (std::chrono::steady_clock::now() < deadline) {
        switch (WaitForEvent(mountsFd_.Get(), wakeFd_.Get(), options_.quietTime)) {
        case Woken::Stop:
            return false;
        case Woken::MountTable:
            break;
        case Woken::Timeout:
            return true;
        }
    }
    return true;
}

void MountWatcher::Rescan()
{
    std::set<std::string> current = AsSet(listMountPoints_());
    const bool removed = std::any_of(known_.begin(), known_.end(),
                                     [&](const std::string& m) { return !current.count(m); });
    const bool arrived = std::any_of(current.begin(), current.end(),
                                     [&](const std::string& m) { return !known_.count(m); });
    // Replaced before the handlers run, so the next rescan compares against this listing.
    known_ = std::move(current);
    // Removal is reported before arrival, so a card swapped within one settling period gives both
    // events in that order.
    if (removed) {
        onChange_(kDeviceRemoveComplete);
    }
    if (arrived) {
        onChange_(kDeviceArrival);
    }
}

} // namespace korvex::platform
