/*
 * Checks RecordingTarget, which keeps posted messages in arrival order for tests to read, wait on
 * or consume. Messages reads without removing, while Take and Next remove what they return.
 * WaitFor and Next block until a matching message arrives or the timeout passes, and give a false
 * result on timeout. The last test pins every message id to a fixed number.
 */
#include "core/messages.h"
#include "core/recording_target.h"

#include <gtest/gtest.h>

#include <thread>

namespace korvex {
namespace {

TEST(RecordingTargetTest, KeepsMessagesFromSeveralThreadsInPostingOrderPerThread)
{
    RecordingTarget target;
    std::thread a([&] {
        for (int i = 0; i < 1000; ++i) {
            target.Post(WM_DOWNLOAD_PROGRESS, 1, i);
        }
    });
    std::thread b([&] {
        for (int i = 0; i < 1000; ++i) {
            target.Post(WM_COPY_PROGRESS, kCopyBytes, i);
        }
    });
    a.join();
    b.join();

    // Each thread posts lParam 0 to 999 under its own id. Starting both trackers at -1, every
    // message must carry exactly the previous value plus one, which fails if one thread's messages
    // are lost, doubled or reordered.
    std::int64_t lastProgress = -1;
    std::int64_t lastCopy = -1;
    const auto messages = target.Messages();
    ASSERT_EQ(messages.size(), 2000u);
    for (const auto& m : messages) {
        auto& last = m.id == WM_DOWNLOAD_PROGRESS ? lastProgress : lastCopy;
        EXPECT_EQ(m.lParam, last + 1);
        last = m.lParam;
    }
}

TEST(RecordingTargetTest, WaitForReturnsWhenTheMessageArrivesAndTextTravelsWithIt)
{
    RecordingTarget target;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        target.Post(Message{WM_DELETE_STATUS, kDeleteRowDone, 0, "alpha_V1.0_EN done"});
    });
    EXPECT_TRUE(target.WaitFor(WM_DELETE_STATUS, std::chrono::seconds(10)));
    poster.join();
    // WaitFor matches only the given id: the delete report already held does not satisfy a 1 ms
    // wait for WM_INSTALL_DONE.
    EXPECT_FALSE(target.WaitFor(WM_INSTALL_DONE, std::chrono::milliseconds(1)));

    const auto taken = target.Take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text, "alpha_V1.0_EN done");
    // Take empties the store, so Messages afterwards returns nothing.
    EXPECT_TRUE(target.Messages().empty());
}

TEST(RecordingTargetTest, NextHandsOutMessagesOneByOneAndWaitsForTheNext)
{
    RecordingTarget target;
    target.Post(WM_ITEM_STATUS, 1, 0);
    target.Post(WM_ITEM_STATUS, 2, 0);
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        target.Post(WM_INSTALL_DONE, 0, 0);
    });
    // The first two calls return the messages posted beforehand at once; the third blocks until
    // the poster's message arrives about 20 ms later.
    EXPECT_EQ(target.Next(std::chrono::seconds(10))->wParam, 1);
    EXPECT_EQ(target.Next(std::chrono::seconds(10))->wParam, 2);
    EXPECT_EQ(target.Next(std::chrono::seconds(10))->id, WM_INSTALL_DONE);
    poster.join();
    // With nothing left, a 1 ms Next returns a result that tests false, and every handed-out
    // message has left the store.
    EXPECT_FALSE(target.Next(std::chrono::milliseconds(1)));
    EXPECT_TRUE(target.Messages().empty());
}

TEST(MessagesTest, NumbersAreTheFixedOnes)
{
    // The ids are fixed numbers, so changing any of them fails here.
    EXPECT_EQ(WM_DOWNLOAD_DONE, 0x464u);
    EXPECT_EQ(WM_INSTALL_DONE, 0x465u);
    EXPECT_EQ(WM_ITEM_STATUS, 0x466u);
    EXPECT_EQ(WM_DOWNLOAD_PROGRESS, 0x467u);
    EXPECT_EQ(WM_DOWNLOAD_SIZE, 0x468u);
    EXPECT_EQ(WM_SERVER_STATUS, 0x469u);
    EXPECT_EQ(WM_DELETE_STATUS, 0x46Au);
    EXPECT_EQ(WM_COPY_PROGRESS, 0x46Bu);
    EXPECT_EQ(WM_CARD_CHANGED, 0xBD0u);
}

} // namespace
} // namespace korvex
