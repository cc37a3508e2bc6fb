/*
 * A queue shared between threads: Post appends under the mutex and wakes one waiter, and Next
 * waits up to the timeout, then removes and returns the oldest message.
 */
#include "cli/queue_target.h"

#include <utility>

namespace korvex::cli {

void QueueTarget::Post(Message message)
{
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    posted_.notify_one();
}

std::optional<Message> QueueTarget::Next(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The predicate returns at once if messages are already waiting, and it ignores spurious
    // wakeups.
    if (!posted_.wait_for(lock, timeout, [this] { return !messages_.empty(); })) {
        return std::nullopt;
    }
    Message message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

} // namespace korvex::cli
