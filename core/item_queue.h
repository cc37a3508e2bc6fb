#pragma once

#include "core/update_item.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace korvex {

// First-in-first-out queue of UpdateItem records shared between the UI thread and a worker.
// Each operation holds the queue's own lock for its duration only and never while anyone
// is notified, so no lock order exists between queues.
class ItemQueue {
public:
    // Appends a copy of the record. Returns 1, or 0 when memory ran out (the queue is then
    // unchanged).
    int Push(const UpdateItem& item);
    // Moves the front record into out and returns 1; returns 0 and leaves out untouched
    // when the queue is empty.
    int Pop(UpdateItem& out);
    // 1 when the queue holds no record, 0 otherwise.
    int IsEmpty() const;
    // Discards every record. Returns 1.
    int Clear();

    // Blocks until a record is queued, Wake() is called, or the timeout passes. Returns true
    // when the queue holds a record. Lets a consumer wait for work without spinning.
    bool WaitForRecord(std::chrono::milliseconds timeout);
    // Ends every current WaitForRecord early, e.g. because the consumer was asked to stop.
    void Wake();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<UpdateItem> items_;
    std::uint64_t wakeCount_ = 0;
};

} // namespace korvex
