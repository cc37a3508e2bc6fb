#pragma once

#include "core/message_target.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace korvex::cli {

// A MessageTarget whose posted messages the main thread takes one by one, in order: the
// workers post from their threads, the command reads and reacts on its own.
class QueueTarget : public MessageTarget {
public:
    using MessageTarget::Post;
    void Post(Message message) override;

    // The oldest message not taken yet; nothing when none arrives within the timeout.
    std::optional<Message> Next(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Message> messages_;
};

} // namespace korvex::cli
