#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace korvex::platform {

// A stop request that workers test between steps and may wait on. Auto-reset: a successful
// Wait consumes the signal. Manual-reset: the signal stays until Reset.
class StopEvent {
public:
    enum class Mode { AutoReset, ManualReset };

    // A timeout that never runs out.
    static constexpr std::chrono::milliseconds kInfinite = std::chrono::milliseconds::max();

    explicit StopEvent(Mode mode);

    void Signal();
    void Reset();

    // True when signalled within the timeout (0 or less tests without waiting, kInfinite waits
    // until signalled); consumes the signal of an auto-reset event, so that of several waiters
    // on one signal only one returns true.
    bool Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

    // True when signalled, without consuming the signal.
    bool IsSignalled() const;

private:
    const Mode mode_;
    mutable std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

} // namespace korvex::platform
