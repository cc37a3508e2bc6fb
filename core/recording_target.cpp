/*
 * Appends each posted message to a vector under one mutex and notifies a condition variable.
 * Owners can copy, drain or pop the record, or wait on a predicate over all of it.
 */
#include "core/recording_target.h"

#include <algorithm>

namespace korvex {

void RecordingTarget::Post(Message message)
{
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    posted_.notify_all();
}

std::vector<Message> RecordingTarget::Messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

bool RecordingTarget::WaitUntil(const std::function<bool(const std::vector<Message>&)>& done,
                                std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The predicate runs with the lock held each time a post wakes the wait, so done sees a stable
    // vector. It must not post to this target, since Post takes the same mutex.
    return posted_.wait_for(lock, timeout, [&] { return done(messages_); });
}

bool RecordingTarget::WaitFor(std::uint32_t id, std::chrono::milliseconds timeout) const
{
    return WaitUntil(
        [id](const std::vector<Message>& messages) {
            return std::any_of(messages.begin(), messages.end(),
                               [id](const Message& m) { return m.id == id; });
        },
        timeout);
}

std::vector<Message> RecordingTarget::Take()
{
    std::lock_guard lock(mutex_);
    std::vector<Message> taken;
    // Swapping empties the record in one step, so a later WaitFor sees only messages posted after
    // the take.
    taken.swap(messages_);
    return taken;
}

std::optional<Message> RecordingTarget::Next(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    if (!posted_.wait_for(lock, timeout, [this] { return !messages_.empty(); })) {
        return std::nullopt;
    }
    Message message = std::move(messages_.front());
    messages_.erase(messages_.begin());
    return message;
}

} // namespace korvex
