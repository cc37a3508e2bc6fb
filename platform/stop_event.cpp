#include "platform/stop_event.h"

namespace korvex::platform {

StopEvent::StopEvent(Mode mode) : mode_(mode) {}

void StopEvent::Signal()
{
    {
        const std::lock_guard lock(mutex_);
        set_ = true;
    }
    // An auto-reset event releases one waiter; a manual-reset event releases all of them.
    if (mode_ == Mode::AutoReset) {
        signalled_.notify_one();
    } else {
        signalled_.notify_all();
    }
}

void StopEvent::Reset()
{
    const std::lock_guard lock(mutex_);
    set_ = false;
}

bool StopEvent::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    const auto isSet = [this] { return set_; };
    // Waits of a year or more count as endless (a deadline that far would overflow the clock).
    if (timeout >= std::chrono::hours(24 * 365)) {
        signalled_.wait(lock, isSet);
    } else if (!signalled_.wait_for(lock, timeout, isSet)) {
        return false;
    }
    if (mode_ == Mode::AutoReset) {
        set_ = false;
    }
    return true;
}

bool StopEvent::IsSignalled() const
{
    const std::lock_guard lock(mutex_);
    return set_;
}

} // namespace korvex::platform
