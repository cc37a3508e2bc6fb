#pragma once

#include "core/message_target.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace korvex {

// A MessageTarget that keeps every posted message in order, for tests and the command-line
// front end: the workers post from their threads, the owner reads, waits or takes the messages
// one by one on its own. Thread-safe.
class RecordingTarget : public MessageTarget {
public:
    using MessageTarget::Post;
    void Post(Message message) override;

    // A copy of everything posted so far, in posting order.
    std::vector<Message> Messages() const;

    // Waits until the recorded messages satisfy the predicate; false on timeout.
    bool WaitUntil(const std::function<bool(const std::vector<Message>&)>& done,
                   std::chrono::milliseconds timeout) const;

    // Waits until a message with this id has been posted; false on timeout.
    bool WaitFor(std::uint32_t id, std::chrono::milliseconds timeout) const;

    // Removes and returns the messages recorded so far.
    std::vector<Message> Take();

    // Removes and returns the oldest message; nothing when none arrives within the timeout.
    std::optional<Message> Next(std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable posted_;
    std::vector<Message> messages_;
};

} // namespace korvex
