/*
 * Exercises StopEvent in both modes: an auto-reset signal is cleared by the first Wait that
 * returns true, while a manual-reset one holds until Reset. IsSignalled only looks, so calling it
 * twice leaves the signal in place. A timed Wait without a signal returns false after at least its
 * timeout, and a negative timeout gives false. A signal from another thread wakes a waiter: one
 * waiter in auto-reset mode, every waiter in manual mode.
 */
#include "platform/stop_event.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace korvex::platform {
namespace {

using namespace std::chrono_literals;

TEST(StopEventTest, AutoResetSignalIsConsumedByOneWait)
{
    StopEvent event(StopEvent::Mode::AutoReset);
    EXPECT_FALSE(event.Wait());
    event.Signal();
    EXPECT_TRUE(event.IsSignalled());
    EXPECT_TRUE(event.IsSignalled());
    EXPECT_TRUE(event.Wait());
    EXPECT_FALSE(event.IsSignalled());
    // The earlier successful Wait consumed the signal, so this one finds none.
    EXPECT_FALSE(event.Wait());
}

TEST(StopEventTest, ManualResetSignalStaysUntilReset)
{
    StopEvent event(StopEvent::Mode::ManualReset);
    event.Signal();
    EXPECT_TRUE(event.Wait());
    EXPECT_TRUE(event.Wait(10ms));
    event.Reset();
    EXPECT_FALSE(event.IsSignalled());
    EXPECT_FALSE(event.Wait());
}

TEST(StopEventTest, TimedWaitWithoutSignalWaitsAtLeastTheTimeout)
{
    StopEvent event(StopEvent::Mode::AutoReset);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_FALSE(event.Wait(-5ms));
}

TEST(StopEventTest, SignalFromAnotherThreadWakesAWaiter)
{
    StopEvent event(StopEvent::Mode::AutoReset);
    std::thread signaller([&] {
        std::this_thread::sleep_for(20ms);
        event.Signal();
    });
    EXPECT_TRUE(event.Wait(StopEvent::kInfinite));
    signaller.join();
    EXPECT_FALSE(event.IsSignalled());
}

// Runs `count` waiters that each wait up to `timeout` and counts how many saw the signal.
int WaitersWoken(StopEvent& event, int count, std::chrono::milliseconds timeout)
{
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < count; ++i) {
        waiters.emplace_back([&] {
            if (event.Wait(timeout)) {
                ++woken;
            }
        });
    }
    // The pause lets the waiters start waiting before the signal, so the count shows how many a
    // single signal releases.
    std::this_thread::sleep_for(50ms);
    event.Signal();
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    return woken;
}

TEST(StopEventTest, AutoResetReleasesOneWaiterManualResetReleasesAll)
{
    StopEvent autoReset(StopEvent::Mode::AutoReset);
    // Of three waiters with 300 ms each, one takes the auto-reset signal and the other two time
    // out.
    EXPECT_EQ(WaitersWoken(autoReset, 3, 300ms), 1);
    StopEvent manualReset(StopEvent::Mode::ManualReset);
    EXPECT_EQ(WaitersWoken(manualReset, 3, 5000ms), 3);
}

} // namespace
} // namespace korvex::platform
