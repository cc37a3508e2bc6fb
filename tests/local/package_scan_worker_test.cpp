/*
 * Checks the background package scan from outside. SetUp builds three zip packages in one folder
 * and one in another. Each test starts a scan that reports to a RecordingTarget, waits for the
 * done message carrying that scan's number, then takes the result by the same number. The
 * expectations fix the message order: progress 0 to N of N, then done with the number and the
 * count. They also require the result to equal a direct ScanPackageFolder call, to be handed over
 * once, and to be lost to a later Start.
 */
#include "local/package_scan_worker.h"

#include "core/messages.h"
#include "core/recording_target.h"
#include "local_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

using namespace std::chrono_literals;

const ScanSettings kEnglish{"EN", 1252};

class PackageScanWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"1", "2", "3"}) {
            ASSERT_EQ(test::BuildPackage(dir / (std::string("tree") + name), {{"x.bin", name}},
                                         folderA + name + ".zip"),
                      "");
        }
        ASSERT_EQ(test::BuildPackage(dir / "tree4", {{"y.bin", "4"}}, folderB + "4.zip"), "");
    }

    // Waits up to 20 seconds for a WM_LOCAL_SCAN_DONE whose wParam is this scan's number, so a
    // done message from a replaced scan does not end the wait.
    bool WaitForDone(RecordingTarget& page, std::int64_t number)
    {
        return page.WaitUntil(
            [number](const std::vector<Message>& messages) {
                for (const Message& message : messages) {
                    if (message.id == WM_LOCAL_SCAN_DONE && message.wParam == number) {
                        return true;
                    }
                }
                return false;
            },
            20s);
    }

    test::TempDir dir;
    test::PrivateTempScope temp{dir / "cache"};
    // The trailing slash lets folderA + name + ".zip" name a file inside the folder rather than a
    // sibling of it.
    const std::string folderA = dir / "a/";
    const std::string folderB = dir / "b/";
};

TEST_F(PackageScanWorkerTest, ReportsProgressThenHandsOverTheSortedPackagesOnce)
{
    RecordingTarget page;
    PackageScanWorker worker(page);
    const std::int64_t number = worker.Start(folderA, kEnglish);
    EXPECT_TRUE(worker.Scanning());
    ASSERT_TRUE(WaitForDone(page, number));
    EXPECT_EQ(page.Messages(), (std::vector<Message>{{WM_LOCAL_SCAN_PROGRESS, 0, 3, {}},
                                                     {WM_LOCAL_SCAN_PROGRESS, 1, 3, {}},
                                                     {WM_LOCAL_SCAN_PROGRESS, 2, 3, {}},
                                                     {WM_LOCAL_SCAN_PROGRESS, 3, 3, {}},
                                                     {WM_LOCAL_SCAN_DONE, number, 3, {}}}));
    const auto result = worker.TakeResult(number);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, ScanPackageFolder(folderA, kEnglish));
    EXPECT_FALSE(worker.Scanning());
    EXPECT_FALSE(worker.TakeResult(number).has_value()) << "handed over once";
}

TEST_F(PackageScanWorkerTest, NewScanReplacesTheOneRunning)
{
    RecordingTarget page;
    PackageScanWorker worker(page);
    const std::int64_t first = worker.Start(folderA, kEnglish);
    const std::int64_t second = worker.Start(folderB, kEnglish);
    EXPECT_NE(first, second);
    ASSERT_TRUE(WaitForDone(page, second));
    // The number returned by the latest Start gives a result; the first Start's number is refused.
    EXPECT_FALSE(worker.TakeResult(first).has_value());
    const auto result = worker.TakeResult(second);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 1u);
    EXPECT_EQ(result->front().path, folderB + "4.zip");
}

} // namespace
} // namespace korvex
