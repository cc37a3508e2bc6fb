/*
 * Guards a deque of records with one mutex. Push and Wake notify the condition variable only after
 * the lock is released. A wake counter lets a waiting consumer be let go without a record
 * arriving.
 */
#include "core/item_queue.h"

#include <new>

namespace korvex {

int ItemQueue::Push(const UpdateItem& item)
{
    try {
        std::lock_guard lock(mutex_);
        items_.push_back(item);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    changed_.notify_all();
    return 1;
}

int ItemQueue::Pop(UpdateItem& out)
{
    std::lock_guard lock(mutex_);
    if (items_.empty()) {
        return 0;
    }
    out = std::move(items_.front());
    items_.pop_front();
    return 1;
}

int ItemQueue::IsEmpty() const
{
    std::lock_guard lock(mutex_);
    return items_.empty() ? 1 : 0;
}

int ItemQueue::Clear()
{
    std::lock_guard lock(mutex_);
    items_.clear();
    return 1;
}

bool ItemQueue::WaitForRecord(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    const std::uint64_t wakeAtStart = wakeCount_;
    // The counter is compared with its value on entry, so a Wake made before this call began does
    // not end this wait.
    changed_.wait_for(lock, timeout, [&] { return !items_.empty() || wakeCount_ != wakeAtStart; });
    return !items_.empty();
}

void ItemQueue::Wake()
{
    {
        std::lock_guard lock(mutex_);
        ++wakeCount_;
    }
    changed_.notify_all();
}

} // namespace korvex
