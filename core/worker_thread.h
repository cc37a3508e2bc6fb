#pragma once

#include "core/message_target.h"
#include "platform/stop_event.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace korvex {

// What becomes of the reports a body posts once a stop was requested.
enum class ReportsAfterStop {
    Dropped,   // the report gate closes: nothing of the stopped body reaches its target
    Delivered, // the body finishes its step and reports it and its end as usual
};

// One worker thread with its stop request and its report gate, the shape of every job that runs
// off the UI thread. Start, Stop and IsRunning are called from one thread (the page's); the body
// runs on the worker thread and tests StopRequested between its steps.
//
// Stopping never kills the thread: it asks the body to end, aborts a transfer through the stop
// request, closes the report gate and waits for the thread. Once Stop has begun, no report of the
// stopped body reaches its target, even one that was about to be posted; a worker made with
// ReportsAfterStop::Delivered keeps the gate open instead, for jobs whose owner needs to learn
// how far a stopped run got.
class WorkerThread {
public:
    WorkerThread() = default;
    explicit WorkerThread(ReportsAfterStop afterStop) : afterStop_(afterStop) {}
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the body on a new thread unless the worker runs already; a failed thread creation is
    // tried once more. True when the worker runs afterwards.
    bool Start(std::function<void()> body);

    // True from Start until the body called MarkFinished or returned.
    bool IsRunning() const;

    // Called by the body just before its final report: from now on a Start makes a new worker.
    void MarkFinished();

    // Asks the body to end without waiting for it; closes the report gate at once.
    void RequestStop();

    // Asks the body to end and waits until its thread has ended.
    void Stop();

    // The stop request, for the body to test and to hand to HTTP transfers.
    const platform::StopEvent& StopRequest() const { return stop_; }
    bool StopRequested() const { return stop_.IsSignalled(); }

    // Waits for the given time; false when a stop was requested before or meanwhile.
    bool Pause(std::chrono::milliseconds duration);

    // Posts the report unless a stop was requested (always with ReportsAfterStop::Delivered).
    // The gate's own lock is held while posting; it is taken by nothing else than Stop, and
    // posting never waits for the receiver.
    void Post(MessageTarget* target, Message message);
    void Post(MessageTarget* target, std::uint32_t id, std::int64_t wParam, std::int64_t lParam)
    {
        Post(target, Message{id, wParam, lParam, {}});
    }

private:
    bool GateCloses() const { return afterStop_ == ReportsAfterStop::Dropped; }

    const ReportsAfterStop afterStop_ = ReportsAfterStop::Dropped;
    std::thread thread_;
    std::atomic<bool> running_{false};
    platform::StopEvent stop_{platform::StopEvent::Mode::ManualReset};
    std::mutex gate_;
};

} // namespace korvex
