/*
 * Runs one body on a std::thread with an atomic running flag, a manual-reset stop event and a gate
 * mutex. In Dropped mode Post and RequestStop share that mutex, so once RequestStop returns no
 * report passes the gate.
 */
#include "core/worker_thread.h"

#include <system_error>

namespace korvex {

WorkerThread::~WorkerThread()
{
    Stop();
}

bool WorkerThread::Start(std::function<void()> body)
{
    if (running_) {
        return true;
    }
    if (thread_.joinable()) {
        thread_.join(); // the last body has marked itself finished and is ending
    }
    // The event is manual-reset, so it stays signalled from the last stop until it is reset here.
    stop_.Reset();
    running_ = true;
    auto run = [this, body = std::move(body)] {
        body();
        running_ = false;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            thread_ = std::thread(run);
            return true;
        } catch (const std::system_error&) {
        }
    }
    // Both attempts threw, so the flag set before them is cleared again.
    running_ = false;
    return false;
}

bool WorkerThread::IsRunning() const
{
    return running_;
}

void WorkerThread::MarkFinished()
{
    running_ = false;
}

void WorkerThread::RequestStop()
{
    if (!GateCloses()) {
        stop_.Signal(); // no gate to close: never waits for a body that is posting
        return;
    }
    std::lock_guard lock(gate_);
    stop_.Signal();
}

void WorkerThread::Stop()
{
    RequestStop();
    if (thread_.joinable()) {
        thread_.join();
    }
    running_ = false;
}

bool WorkerThread::Pause(std::chrono::milliseconds duration)
{
    // Pause is false exactly when Wait reports the stop event, so a stop ends the pause early.
    return !stop_.Wait(duration);
}

void WorkerThread::Post(MessageTarget* target, Message message)
{
    if (!GateCloses()) {
        if (target != nullptr) {
            target->Post(std::move(message));
        }
        return;
    }
    std::lock_guard lock(gate_);
    // Tested under the gate, so a post racing with RequestStop either completes before the signal
    // or is dropped.
    if (target != nullptr && !stop_.IsSignalled()) {
        target->Post(std::move(message));
    }
}

} // namespace korvex
