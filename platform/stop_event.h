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

    explicit StopEvent(Mode mode);

    void Signal();
    void Reset();

    // True when signalled within the timeout (0 tests without waiting); consumes the signal
    // of an auto-reset event.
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
