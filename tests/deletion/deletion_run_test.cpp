/*
 * Runs DeletionRun against real version folders in a temporary directory. It checks the
 * WM_DELETE_STATUS reports, which files vanish and what stays queued. Tests push items on
 * run_.Queue() before Start, which takes the Vehicles root and a list of texts, then wait for a
 * finished or failed report. GateTarget holds the worker inside its first row report until Open,
 * so a test can stop, queue or start again while the worker is known to be between rows.
 */
#include "deletion/deletion_run.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/messages.h"
#include "core/recording_target.h"
#include "package_fixtures.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using test::WriteFile;

constexpr auto kTimeout = 10s;
// The first text follows the row label in a row report. The second, when given, is a template: "%1
// kept %2" became "alpha_V1_EN kept 1", with the label for %1 and the report's lParam 1 for %2.
const std::string kSuffix = " deleted.";

// Records the reports and holds the worker inside its first row report until released, so
// that a test can act while the worker is known to be between two rows.
class GateTarget : public RecordingTarget {
public:
    using RecordingTarget::Post;
    // The message is recorded before the worker blocks, so WaitUntil on the recorded list already
    // sees the row report while the worker is held. After Open, every later row report passes
    // straight through.
    void Post(Message message) override
    {
        const bool rowDone = message.wParam == kDeleteRowDone;
        RecordingTarget::Post(std::move(message));
        if (rowDone) {
            std::unique_lock lock(mutex_);
            open_.wait(lock, [this] { return isOpen_; });
        }
    }
    // The flag is set under the mutex before notifying, so a worker blocked on the predicate
    // cannot miss the opening.
    void Open()
    {
        {
            std::lock_guard lock(mutex_);
            isOpen_ = true;
        }
        open_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable open_;
    bool isOpen_ = false;
};

// Builds the report expected from the run, with lParam 0 and empty text unless given.
Message Report(std::int64_t code, std::string text = {})
{
    return Message{WM_DELETE_STATUS, code, 0, std::move(text)};
}

// True once the latest report is a row report, which means the worker is held in the gate until
// Open.
bool RowReported(const std::vector<Message>& messages)
{
    return !messages.empty() && messages.back().wParam == kDeleteRowDone;
}

// A run ends with either a finished or a failed report as its last message.
bool Ended(const std::vector<Message>& messages)
{
    return !messages.empty() &&
           (messages.back().wParam == kDeleteFinished || messages.back().wParam == kDeleteFailed);
}

// A card's Vehicles folder with one English and one Chinese file per version.
class DeletionRunTest : public ::testing::Test {
protected:
    // A failed test must not leave the worker held in the gate.
    ~DeletionRunTest() override { target_.Open(); }

    // diag.bin and the Chinese file must survive, because only English rows are ever queued.
    void AddVersion(const std::string& make, const std::string& version)
    {
        const std::string folder = root_ + make + "/" + version + "/";
        WriteFile(folder + "diag.bin", "x");
        WriteFile(folder + "cfg_en.ini", "x");
        WriteFile(folder + "cfg_cn.ini", "x");
    }
    bool HasEnglish(const std::string& make, const std::string& version) const
    {
        return fs::exists(root_ + make + "/" + version + "/cfg_en.ini");
    }
    void Queue(const std::string& make, const std::string& version)
    {
        UpdateItem item;
        item.name = make;
        item.version = version;
        item.language = "EN";
        run_.Queue().Push(item);
    }

    TempDir temp_;
    // Members are initialised in declaration order, so temp_ exists before root_ uses it, and
    // target_ before run_ is bound to it.
    std::string root_ = temp_ / "card/Brindlemar/Vehicles/";
    GateTarget target_;
    DeletionRun run_{target_};
};

TEST_F(DeletionRunTest, DeletesEveryQueuedRowAndReportsEachWithItsText)
{
    AddVersion("Alpha", "V10.20"); // the inventory spells makes in lower case
    AddVersion("beta", "V1.0");
    Queue("alpha", "V10.20");
    Queue("beta", "V1.0");
    // Opening before Start lets every report pass without holding the worker.
    target_.Open();

    ASSERT_EQ(run_.Start(root_, {kSuffix}), 1);
    ASSERT_TRUE(target_.WaitUntil(Ended, kTimeout));

    EXPECT_EQ(target_.Messages(),
              (std::vector<Message>{
                  Report(kDeleteStarted), Report(kDeleteRowDone, "alpha_V10.20_EN deleted."),
                  Report(kDeleteRowDone, "beta_V1.0_EN deleted."), Report(kDeleteFinished)}));
    EXPECT_FALSE(HasEnglish("Alpha", "V10.20"));
    EXPECT_FALSE(HasEnglish("beta", "V1.0"));
    EXPECT_TRUE(fs::exists(root_ + "beta/V1.0/cfg_cn.ini"));
    EXPECT_TRUE(fs::exists(root_ + "beta/V1.0/diag.bin"));
    EXPECT_FALSE(run_.IsRunning());
}

TEST_F(DeletionRunTest, StopFinishesTheRowInHandAndLeavesTheRestQueued)
{
    for (const char* version : {"V1", "V2", "V3"}) {
        AddVersion("alpha", version);
        Queue("alpha", version);
    }
    ASSERT_EQ(run_.Start(root_, {kSuffix}), 1);
    // The worker is now held after its first row, with V2 and V3 still queued.
    ASSERT_TRUE(target_.WaitUntil(RowReported, kTimeout));

    // The stop is requested before the release, so the worker finishes the row in hand and the run
    // ends with finished, not failed.
    run_.RequestStop();
    target_.Open();
    ASSERT_TRUE(target_.WaitUntil(Ended, kTimeout));

    EXPECT_EQ(target_.Messages(),
              (std::vector<Message>{Report(kDeleteStarted),
                                    Report(kDeleteRowDone, "alpha_V1_EN deleted."),
                                    Report(kDeleteFinished)}));
    EXPECT_FALSE(HasEnglish("alpha", "V1"));
    EXPECT_TRUE(HasEnglish("alpha", "V2"));
    EXPECT_TRUE(HasEnglish("alpha", "V3"));
    // The rows the stopped worker never reached stay queued.
    EXPECT_EQ(run_.Queue().IsEmpty(), 0);
}

TEST_F(DeletionRunTest, NewRunIsRefusedWhileAStoppedWorkerFinishesItsRow)
{
    AddVersion("alpha", "V1");
    AddVersion("beta", "V1");
    Queue("alpha", "V1");
    ASSERT_EQ(run_.Start(root_, {kSuffix}), 1);
    ASSERT_TRUE(target_.WaitUntil(RowReported, kTimeout));
    run_.RequestStop();

    // The worker is still at work: a second start must neither run nor touch its queue.
    Queue("beta", "V1");
    EXPECT_TRUE(run_.IsRunning());
    // While the stopped worker is still running, Start returns 0; the beta row pushed meanwhile
    // must not be taken by that worker.
    EXPECT_EQ(run_.Start(temp_ / "elsewhere/", {kSuffix}), 0);

    target_.Open();
    ASSERT_TRUE(target_.WaitUntil(Ended, kTimeout));
    EXPECT_TRUE(HasEnglish("beta", "V1"));

    // Once it has ended, the rows queued meanwhile run, although a stop was requested before.
    target_.Take();
    // A stop requested while nothing runs does not affect the next Start.
    run_.RequestStop();
    ASSERT_EQ(run_.Start(root_, {kSuffix}), 1);
    ASSERT_TRUE(target_.WaitUntil(Ended, kTimeout));
    EXPECT_EQ(
        target_.Messages(),
        (std::vector<Message>{Report(kDeleteStarted), Report(kDeleteRowDone, "beta_V1_EN deleted."),
                              Report(kDeleteFinished)}));
    EXPECT_FALSE(HasEnglish("beta", "V1"));
}

TEST_F(DeletionRunTest, FolderThatCannotBeListedEndsTheRunAndLeavesTheRestQueued)
{
    AddVersion("alpha", "V1");
    // The missing V9 folder makes the run report failure; V1 behind it is neither deleted nor
    // taken off the queue.
    Queue("alpha", "V9"); // no such version folder
    Queue("alpha", "V1");
    target_.Open();

    ASSERT_EQ(run_.Start(root_, {kSuffix}), 1);
    ASSERT_TRUE(target_.WaitUntil(Ended, kTimeout));

    EXPECT_EQ(target_.Messages(),
              (std::vector<Message>{Report(kDeleteStarted), Report(kDeleteFailed)}));
    EXPECT_TRUE(HasEnglish("alpha", "V1"));
    UpdateItem left;
    // Pop yields V1, so the failing V9 item was consumed and only what followed it remains.
    ASSERT_EQ(run_.Queue().Pop(left), 1);
    EXPECT_EQ(left.version, "V1");
}

TEST_F(DeletionRunTest, RowWhoseFilesCannotBeDeletedIsNotSaidToBeDeleted)
{
    // A 1 MB volume mounted on the card folder can be made read-only, so deletion really fails;
    // without the right to mount, the test is skipped.
    test::SmallVolume volume(temp_ / "card", "1m");
    if (!volume.Mounted()) {
        GTEST_SKIP() << "needs the right to mount a small volume";
    }
    AddVersion("alpha", "V1");
    ASSERT_TRUE(volume.MakeReadOnly());
    Queue("alpha", "V1");
    target_.Open();

    ASSERT_EQ(run_.Start(root_, {kSuffix, "%1 kept %2"}), 1);
    ASSERT_TRUE(target_.WaitUntil(Ended, kTimeout));

    // A row whose files stay gets lParam 1 and the second text, so it is never reported as
    // deleted.
    EXPECT_EQ(target_.Messages(), (std::vector<Message>{Report(kDeleteStarted),
                                                        Message{WM_DELETE_STATUS, kDeleteRowDone, 1,
                                                                "alpha_V1_EN kept 1"},
                                                        Report(kDeleteFinished)}));
    EXPECT_TRUE(HasEnglish("alpha", "V1"));
}

TEST_F(DeletionRunTest, StopAndWaitReturnsOnceTheWorkerHasEnded)
{
    AddVersion("alpha", "V1");
    AddVersion("alpha", "V2");
    Queue("alpha", "V1");
    Queue("alpha", "V2");
    ASSERT_EQ(run_.Start(root_, {kSuffix}), 1);
    ASSERT_TRUE(target_.WaitUntil(RowReported, kTimeout));

    // The opener releases the gate after 50 ms, so StopAndWait must block through the held row
    // report and return only after the final report.
    std::thread opener([this] {
        std::this_thread::sleep_for(50ms);
        target_.Open();
    });
    run_.StopAndWait();
    opener.join();

    EXPECT_FALSE(run_.IsRunning());
    EXPECT_EQ(target_.Messages().back(), Report(kDeleteFinished));
    // The stop came after the first row, so V2 keeps its English file.
    EXPECT_TRUE(HasEnglish("alpha", "V2"));
}

} // namespace
} // namespace korvex
