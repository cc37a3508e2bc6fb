/*
 * Tests of LocalInstallWorker, which runs a job made by PrepareLocalInstall asynchronously and
 * posts its progress as messages to a target. A run goes Start, then a wait for
 * WM_LOCAL_INSTALL_DONE, then Finish, which hands back the failures and ends the busy state. Each
 * test builds two packages from a fixed tree and scans them. PrepareLocalInstall's refusals and
 * DescribeSizes' texts are checked here as well.
 */
#include "local/local_install_worker.h"

#include "core/messages.h"
#include "core/recording_target.h"
#include "card/card_list.h"
#include "local/package_scan.h"
#include "local/size_display.h"
#include "local_fixtures.h"
#include "support/card_folder.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace korvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ReadFile;
using test::TempDir;

class LocalInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WriteCard(card, "SN0001");
        cards.AddExtraDrive(card);
        // The fixture card is added as an extra drive and must be the only card detected, so
        // serial SN0001 finds it.
        ASSERT_EQ(cards.DetectCards(), 1);
        // Package a holds a 5000-byte file and an English language file; package b holds a
        // 7000-byte file and a 1-byte file.
        ASSERT_EQ(test::BuildPackage(dir / "a",
                                     {{"Vehicles/A/V1/a.bin", std::string(5000, 'a')},
                                      {"Vehicles/A/V1/cfg_en.ini", "[VER_INFO]\r\n"}},
                                     packages + "a.zip"),
                  "");
        ASSERT_EQ(test::BuildPackage(dir / "b",
                                     {{"Vehicles/B/V2/b.bin", std::string(7000, 'b')},
                                      {"Vehicles/B/V2/c.bin", "c"}},
                                     packages + "b.zip"),
                  "");
        scanned = ScanPackageFolder(packages, ScanSettings{"EN", 1252});
        ASSERT_EQ(scanned.size(), 2u);
    }

    // Runs the job to its end; the messages it posted.
    std::vector<Message> RunToEnd(const LocalInstallJob& job, std::vector<InstallFailure>& failures)
    {
        // The recording target stores every posted message so the test can inspect the whole
        // sequence afterwards.
        RecordingTarget page;
        LocalInstallWorker worker(page);
        EXPECT_TRUE(worker.Start(job));
        EXPECT_TRUE(page.WaitFor(WM_LOCAL_INSTALL_DONE, 20s));
        // Finish is called only after the done message has arrived; after it the worker is no
        // longer busy.
        failures = worker.Finish();
        EXPECT_FALSE(worker.Busy());
        return page.Messages();
    }

    LocalInstallJob Job()
    {
        LocalInstallJob job;
        // The job is prepared against the fixture card with every scanned package, so it must not
        // be refused.
        EXPECT_EQ(PrepareLocalInstall(scanned, "SN0001", cards, job), LocalInstallRefusal::None);
        return job;
    }

    TempDir dir;
    test::PrivateTempScope temp{dir / "cache"};
    const std::string card = dir / "card/";
    const std::string packages = dir / "packages/";
    CardList cards;
    LocalPackageList scanned;
};

TEST_F(LocalInstallTest, RunInstallsEveryPackageAndReportsEachStepThroughTheTarget)
{
    const LocalInstallJob job = Job();
    EXPECT_EQ(job.serial, "SN0001");
    EXPECT_EQ(job.productFolder, card + "Brindlemar/");
    EXPECT_EQ(job.packages, scanned);

    std::vector<InstallFailure> failures;
    const std::vector<Message> messages = RunToEnd(job, failures);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(ReadFile(card + "Brindlemar/Vehicles/A/V1/a.bin"), std::string(5000, 'a'));
    EXPECT_EQ(ReadFile(card + "Brindlemar/Vehicles/B/V2/b.bin"), std::string(7000, 'b'));

    // Per package: started (size, file name), the bytes of each file, verifying, done; then
    // the end.
    std::size_t next = 0;
    for (std::int64_t position = 0; position < 2; ++position) {
        const LocalPackage& package = job.packages[static_cast<std::size_t>(position)];
        ASSERT_LT(next, messages.size());
        // The started message carries the package's position, its size and its file name.
        EXPECT_EQ(messages[next], (Message{WM_LOCAL_PACKAGE_STARTED, position, package.size,
                                           FileNameOf(package.path)}));
        std::int64_t copied = 0;
        // Byte counts arrive as any number of messages carrying the position; only their sum must
        // equal the package size.
        for (++next; next < messages.size() && messages[next].id == WM_LOCAL_BYTES_COPIED; ++next) {
            EXPECT_EQ(messages[next].wParam, position);
            copied += messages[next].lParam;
        }
        EXPECT_EQ(copied, package.size);
        ASSERT_LT(next + 1, messages.size());
        EXPECT_EQ(messages[next++], (Message{WM_LOCAL_VERIFYING, position, 0, {}}));
        // A done message with 1 means the package was installed; a failed one carries 0 and the
        // reason text.
        EXPECT_EQ(messages[next++], (Message{WM_LOCAL_PACKAGE_DONE, position, 1, {}}));
    }
    ASSERT_EQ(messages.size(), next + 1);
    // The end message carries the number of packages and, second, the number of failures, here 2
    // and 0.
    EXPECT_EQ(messages.back(), (Message{WM_LOCAL_INSTALL_DONE, 2, 0, {}}));
}

TEST_F(LocalInstallTest, FailedPackageIsReportedWithItsReasonAndCounted)
{
    const LocalInstallJob job = Job();
    // The first package of the run loses its zip data after the scan.
    const std::string broken = job.packages[0].path;
    const std::string bytes = ReadFile(broken);
    // Cutting the file to half its bytes keeps the scanned entry but breaks the zip data, so the
    // failure shows up only during the run.
    test::WriteFile(broken, bytes.substr(0, bytes.size() / 2));

    std::vector<InstallFailure> failures;
    const std::vector<Message> messages = RunToEnd(job, failures);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].package, FileNameOf(broken));
    EXPECT_EQ(failures[0].reason, "The package is not a readable zip archive.");

    std::vector<Message> done;
    for (const Message& message : messages) {
        if (message.id == WM_LOCAL_PACKAGE_DONE || message.id == WM_LOCAL_INSTALL_DONE) {
            done.push_back(message);
        }
    }
    const std::string reason = "The package is not a readable zip archive.";
    // The broken first package reports 0 with its reason, and the second is still installed. The
    // end message counts two packages and one failure.
    EXPECT_EQ(done, (std::vector<Message>{{WM_LOCAL_PACKAGE_DONE, 0, 0, reason},
                                          {WM_LOCAL_PACKAGE_DONE, 1, 1, {}},
                                          {WM_LOCAL_INSTALL_DONE, 2, 1, {}}}));
}

TEST_F(LocalInstallTest, JobUsesTheProductFolderAsTheCardSpellsIt)
{
    // The folder's case is changed on the card; the job must use the spelling found there, not a
    // fixed one.
    fs::rename(card + "Brindlemar", card + "BRINDLEMAR");
    EXPECT_EQ(Job().productFolder, card + "BRINDLEMAR/");
}

TEST_F(LocalInstallTest, RunOnACardWhoseFolderWentAwayFailsEveryPackageAndCreatesNothing)
{
    const LocalInstallJob job = Job();
    // The product folder disappears between preparing the job and running it. Each package fails
    // with the same reason, and the worker does not recreate the folder.
    fs::remove_all(card + "Brindlemar");

    std::vector<InstallFailure> failures;
    RunToEnd(job, failures);
    ASSERT_EQ(failures.size(), 2u);
    for (const InstallFailure& failure : failures) {
        EXPECT_EQ(failure.reason,
                  "The card folder " + card + "Brindlemar/ is missing; was the card removed?");
    }
    EXPECT_FALSE(fs::exists(card + "Brindlemar"));
}

TEST_F(LocalInstallTest, SecondRunIsRefusedUntilTheFirstIsFinished)
{
    RecordingTarget page;
    LocalInstallWorker worker(page);
    ASSERT_TRUE(worker.Start(Job()));
    EXPECT_TRUE(worker.Busy());
    // A second Start during a run is refused.
    EXPECT_FALSE(worker.Start(Job()));
    ASSERT_TRUE(page.WaitFor(WM_LOCAL_INSTALL_DONE, 20s));
    // The worker stays busy after the done message until Finish is called.
    EXPECT_FALSE(worker.Start(Job())) << "busy until the page has finished the run";
    worker.Finish();
    // Take empties the recorded messages, so the count below covers only the second run's two
    // packages.
    page.Take();
    ASSERT_TRUE(worker.Start(Job()));
    ASSERT_TRUE(page.WaitFor(WM_LOCAL_INSTALL_DONE, 20s));
    worker.Finish();
    std::size_t started = 0;
    for (const Message& message : page.Messages()) {
        started += message.id == WM_LOCAL_PACKAGE_STARTED ? 1 : 0;
    }
    EXPECT_EQ(started, 2u) << "one run's packages, not two runs'";
}

TEST_F(LocalInstallTest, DestroyingTheWorkerStopsAfterThePackageBeingInstalled)
{
    RecordingTarget page;
    {
        LocalInstallWorker worker(page);
        ASSERT_TRUE(worker.Start(Job()));
    }
    std::int64_t started = 0;
    std::int64_t done = 0;
    for (const Message& message : page.Messages()) {
        started += message.id == WM_LOCAL_PACKAGE_STARTED ? 1 : 0;
        done += message.id == WM_LOCAL_PACKAGE_DONE ? 1 : 0;
    }
    EXPECT_LE(started, 1);
    EXPECT_EQ(done, started) << "a package that started was finished";
}

TEST_F(LocalInstallTest, InstallIsRefusedWithoutDeviceOrCheckedPackageOrSpace)
{
    const std::uint64_t free = platform::FreeSpace(card).value_or(0);
    ASSERT_GT(free, 0u);
    // Enough packages of the largest size to pass the free space by at least 4 GB.
    LocalPackageList huge(static_cast<std::size_t>(free / 0xFFFFFFFFu + 2),
                          LocalPackage{packages + "a.zip", 0xFFFFFFFFu, "", "A"});
    EXPECT_GT(TotalSize(huge), free);

    struct Case {
        const char* name;
        LocalPackageList checked;
        std::string serial;
        LocalInstallRefusal refusal;
    };
    const Case cases[] = {
        {"no serial", scanned, "", LocalInstallRefusal::NoDevice},
        {"card gone", scanned, "SN0002", LocalInstallRefusal::NoDevice},
        {"nothing checked", {}, "SN0001", LocalInstallRefusal::NothingChecked},
        {"too large", huge, "SN0001", LocalInstallRefusal::NotEnoughSpace},
        {"fits", scanned, "SN0001", LocalInstallRefusal::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalInstallJob job;
        EXPECT_EQ(PrepareLocalInstall(c.checked, c.serial, cards, job), c.refusal);
        // The job's package list is filled only when nothing was refused.
        EXPECT_EQ(job.packages.empty(), c.refusal != LocalInstallRefusal::None);
    }
}

TEST(SizeDisplayTest, ShowsReadableSizesAndSaysWhenTheCardIsTooSmall)
{
    // Below 1 MiB sizes are whole kilobytes, rounded down (1023 bytes show as "0 KB"). From 1 MiB
    // up they show one decimal. 5 << 32 bytes shows as 20.0 GB, which needs 64-bit arithmetic.
    const std::pair<std::uint64_t, std::string> sizes[] = {
        {1023, "0 KB"},      {1024, "1 KB"},      {(1 << 20) - 1, "1023 KB"},
        {1 << 20, "1.0 MB"}, {3 << 19, "1.5 MB"}, {5ull << 32, "20.0 GB"}, // no 32-bit wrap
    };
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(DescribeSizes(bytes, "").selectedText, text) << bytes;
    }
    // Without a card path, or with a path that does not exist, the remaining space shows as "---".
    EXPECT_EQ(DescribeSizes(1024, "").remainingText, "---");
    EXPECT_EQ(DescribeSizes(1024, "/no/such/card/").remainingText, "---");

    TempDir card;
    const SizeDisplay fits = DescribeSizes(0, card.Path().string());
    EXPECT_FALSE(fits.notEnoughSpace);
    EXPECT_THAT(fits.remainingText, testing::MatchesRegex("[0-9.]+ [KMG]B"));

    // A size that cannot fit sets notEnoughSpace and leaves the remaining text empty.
    const SizeDisplay tooLarge = DescribeSizes(~0ull, card.Path().string());
    EXPECT_TRUE(tooLarge.notEnoughSpace);
    EXPECT_EQ(tooLarge.remainingText, "");
}

} // namespace
} // namespace korvex
