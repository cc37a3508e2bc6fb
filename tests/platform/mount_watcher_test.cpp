#include "platform/mount_watcher.h"

#include "core/messages.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace korvex::platform {
namespace {

using namespace std::chrono_literals;

static_assert(kDeviceArrival == kCardArrived && kDeviceRemoveComplete == kCardRemoved,
              "the watcher reports the events the pages receive");

// The mount points below a folder, from the mount table: stands in for the card drives,
// so that a tmpfs the test mounts counts.
std::vector<std::string> MountPointsBelow(const std::string& folder)
{
    std::vector<std::string> mountPoints;
    std::ifstream in("/proc/self/mounts");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string source, mountPoint;
        fields >> source >> mountPoint;
        if (mountPoint.starts_with(folder)) {
            mountPoints.push_back(mountPoint);
        }
    }
    return mountPoints;
}

// Collects the reported events and lets the test wait for them.
class EventLog {
public:
    void Add(std::int64_t event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        added_.notify_all();
    }

    std::vector<std::int64_t> WaitFor(std::size_t count, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        added_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable added_;
    std::vector<std::int64_t> events_;
};

// Tests that mount a tmpfs in a temporary folder; they need root and mount(8).
class MountingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0 || !test::HaveProgram("mount") || !test::HaveProgram("umount")) {
            GTEST_SKIP() << "mounting a tmpfs needs root and mount(8)";
        }
        std::filesystem::create_directory(mountPoint_);
    }

    // A mount left by a failed test would outlive the temporary folder.
    void TearDown() override
    {
        if (mounted_) {
            Unmount();
        }
    }

    bool Mount()
    {
        mounted_ = test::RunCommand({"mount", "-t", "tmpfs", "none", mountPoint_}).exitCode == 0;
        return mounted_;
    }

    bool Unmount()
    {
        mounted_ = test::RunCommand({"umount", mountPoint_}).exitCode != 0;
        return !mounted_;
    }

    test::TempDir temp_;
    std::string mountPoint_ = temp_ / "card";
    EventLog log_;
    bool mounted_ = false;
};

TEST_F(MountingTest, ReportsArrivalAndRemovalOfAMount)
{
    MountWatcher watcher([&] { return MountPointsBelow(temp_.Path().string()); },
                         [&](std::int64_t event) { log_.Add(event); });
    ASSERT_TRUE(watcher.Start());

    ASSERT_TRUE(Mount());
    const auto afterMount = log_.WaitFor(1, 5s);
    ASSERT_TRUE(Unmount());
    const auto afterUnmount = log_.WaitFor(2, 5s);

    EXPECT_EQ(afterMount, std::vector<std::int64_t>{kDeviceArrival});
    EXPECT_EQ(afterUnmount, (std::vector<std::int64_t>{kDeviceArrival, kDeviceRemoveComplete}));
}

TEST_F(MountingTest, MountsThatDoNotMatterAreNotReported)
{
    MountWatcher watcher([] { return std::vector<std::string>{}; },
                         [&](std::int64_t event) { log_.Add(event); },
                         MountWatcher::Options{"/proc/self/mounts", 50ms});
    ASSERT_TRUE(watcher.Start());
    ASSERT_TRUE(Mount());
    ASSERT_TRUE(Unmount());
    EXPECT_TRUE(log_.WaitFor(1, 500ms).empty());
}

TEST(MountWatcherTest, StartsOnceStopsWhileIdleAndRefusesAnUnwatchableTable)
{
    MountWatcher watcher([] { return std::vector<std::string>{}; }, [](std::int64_t) {});
    ASSERT_TRUE(watcher.Start());
    EXPECT_FALSE(watcher.Start());
    watcher.Stop(); // wakes the idle thread; a hang here ends the test by its timeout
    watcher.Stop();
    EXPECT_TRUE(watcher.Start());

    MountWatcher broken([] { return std::vector<std::string>{}; }, [](std::int64_t) {},
                        MountWatcher::Options{"/nonexistent/mounts", 200ms});
    EXPECT_FALSE(broken.Start());
}

} // namespace
} // namespace korvex::platform
