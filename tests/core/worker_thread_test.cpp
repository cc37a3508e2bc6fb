#include "core/worker_thread.h"

#include "core/recording_target.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using namespace std::chrono_literals;

// A body that reports 1, waits for its stop, reports the step it was in (2) and its end (3).
void RunUntilStopped(WorkerThread& worker, RecordingTarget& target)
{
    worker.Post(&target, 1, 0, 0);
    while (worker.Pause(1ms)) {
    }
    worker.Post(&target, 2, 0, 0);
    worker.MarkFinished();
    worker.Post(&target, 3, 0, 0);
}

std::vector<std::uint32_t> Ids(const std::vector<Message>& messages)
{
    std::vector<std::uint32_t> ids;
    for (const Message& message : messages) {
        ids.push_back(message.id);
    }
    return ids;
}

TEST(WorkerThreadTest, StoppedBodyIsHeardAfterTheStopOnlyWhenItsReportsAreDelivered)
{
    struct Case {
        const char* name;
        ReportsAfterStop afterStop;
        std::vector<std::uint32_t> heard;
    };
    const Case cases[] = {
        {"dropped", ReportsAfterStop::Dropped, {1}},
        {"delivered", ReportsAfterStop::Delivered, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTarget target;
        WorkerThread worker(c.afterStop);
        ASSERT_TRUE(worker.Start([&] { RunUntilStopped(worker, target); }));
        ASSERT_TRUE(target.WaitFor(1, 10s));
        EXPECT_TRUE(worker.IsRunning());
        worker.Stop();
        EXPECT_FALSE(worker.IsRunning());
        EXPECT_EQ(Ids(target.Take()), c.heard);

        // The stop was for that run: the next one runs until it is stopped itself.
        ASSERT_TRUE(worker.Start([&] { RunUntilStopped(worker, target); }));
        ASSERT_TRUE(target.WaitFor(1, 10s));
        EXPECT_TRUE(worker.IsRunning());
        worker.RequestStop();
        worker.Stop();
        EXPECT_EQ(Ids(target.Take()), c.heard);
    }
}

} // namespace
} // namespace korvex
