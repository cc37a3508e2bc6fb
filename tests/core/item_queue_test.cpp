/*
 * Checks ItemQueue through its public calls only. Pop, Push, Clear and IsEmpty answer 1 or 0. Pop
 * writes its output only when it hands out an item, and Clear drops what was pushed before it.
 * Items leave in push order, and WaitForRecord blocks until a push or a Wake, or until its
 * timeout. MakeItem gives each number its own item, so equality checks can tell items apart.
 */
#include "core/item_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace korvex {
namespace {

// Every field but the language is built from n, and the last field holds n itself, so MakeItem(3)
// and MakeItem(4) differ while equal n gives equal items.
UpdateItem MakeItem(int n)
{
    const std::string s = std::to_string(n);
    return UpdateItem{"Make" + s,
                      "V" + s,
                      "EN",
                      "Make" + s + "_V" + s + "_EN.Zip",
                      "/card/Brindlemar/Vehicles/Make" + s + "/V" + s,
                      n};
}

TEST(ItemQueueTest, PopOnEmptyQueueLeavesOutputUntouched)
{
    ItemQueue queue;
    // Filling out with a known item first lets the test see that a failed Pop leaves it unchanged.
    UpdateItem out = MakeItem(7);
    EXPECT_EQ(queue.Pop(out), 0);
    EXPECT_EQ(out, MakeItem(7));
    EXPECT_EQ(queue.IsEmpty(), 1);
}

TEST(ItemQueueTest, ItemsComeOutInPushOrderAndClearDiscardsOnlyEarlierOnes)
{
    ItemQueue queue;
    EXPECT_EQ(queue.Push(MakeItem(1)), 1);
    EXPECT_EQ(queue.Push(MakeItem(2)), 1);
    EXPECT_EQ(queue.Clear(), 1);
    EXPECT_EQ(queue.IsEmpty(), 1);
    // Items pushed after the Clear must still come out; only the two pushed before it are gone.
    queue.Push(MakeItem(3));
    queue.Push(MakeItem(4));
    EXPECT_EQ(queue.IsEmpty(), 0);

    UpdateItem out;
    ASSERT_EQ(queue.Pop(out), 1);
    EXPECT_EQ(out, MakeItem(3));
    ASSERT_EQ(queue.Pop(out), 1);
    EXPECT_EQ(out, MakeItem(4));
    EXPECT_EQ(queue.Pop(out), 0);
}

TEST(ItemQueueTest, RecordsCrossThreadsIntactAndInOrder)
{
    constexpr int kCount = 20000;
    ItemQueue queue;
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) {
            queue.Push(MakeItem(i));
        }
    });

    std::vector<UpdateItem> received;
    // On an empty queue the consumer blocks in WaitForRecord for at most 50 ms instead of
    // spinning, then tries Pop again, so a missed wake-up costs at most one timeout.
    while (static_cast<int>(received.size()) < kCount) {
        UpdateItem out;
        if (queue.Pop(out) == 1) {
            received.push_back(out);
        } else {
            queue.WaitForRecord(std::chrono::milliseconds(50));
        }
    }
    producer.join();

    // All 20000 items pushed from the other thread must arrive whole and in push order; the
    // streamed index names the first wrong one.
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(received[i], MakeItem(i)) << "record " << i;
    }
    EXPECT_EQ(queue.IsEmpty(), 1);
}

TEST(ItemQueueTest, WaitForRecordReturnsOnPushAndOnWake)
{
    ItemQueue queue;
    // With nothing queued, a 1 ms wait times out and returns false.
    EXPECT_FALSE(queue.WaitForRecord(std::chrono::milliseconds(1)));

    std::thread pusher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Push(MakeItem(1));
    });
    EXPECT_TRUE(queue.WaitForRecord(std::chrono::seconds(10)));
    pusher.join();

    UpdateItem out;
    queue.Pop(out);
    const auto start = std::chrono::steady_clock::now();
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Wake();
    });
    // Wake ends the wait with false even though nothing was pushed; the 5 s bound shows the wait
    // ended well before its 10 s timeout.
    EXPECT_FALSE(queue.WaitForRecord(std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    waker.join();
}

} // namespace
} // namespace korvex
