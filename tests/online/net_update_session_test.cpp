/*
 * Tests the page logic of the online update session without a window. NetUpdateSession takes a
 * text lookup and turns server status codes, item reports, download and copy progress and close
 * requests into a page state, a page message, row statuses and counters. RunTest brings a session
 * through a listed sign-in and a two-item queue in SetUp, so each test starts just after
 * RunStarted with alpha on row 1 and beta on row 2. Expected strings name text ids.
 */
#include "online/net_update_session.h"

#include "core/global_data.h"
#include "core/item_queue.h"
#include "core/messages.h"
#include "core/update_item.h"
#include "online/net_update_texts.h"
#include "online/server_status.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace korvex {
namespace {

namespace text = net_update_text;

// Every text is "#<id>", so a test sees which text the session chose.
std::string IdText(std::uint32_t id)
{
    // The card-removed text keeps a %1 placeholder so a test can see the serial put into it.
    return id == text::kCardRemovedDuringUpdate ? "card %1 removed" : "#" + std::to_string(id);
}

std::int64_t Code(ItemStatus status)
{
    return static_cast<std::int64_t>(status);
}

UpdateItem Item(std::string name, std::string version)
{
    UpdateItem item;
    item.name = std::move(name);
    item.version = std::move(version);
    item.language = "EN";
    return item;
}

TEST(NetUpdateSessionTest, ServerStatusChoosesTextAndNextStep)
{
    using A = ServerStatusAction;
    struct Case {
        std::int64_t code;
        std::int64_t subCode;
        bool listEmpty;
        ServerStatusOutcome expected;
    };
    // Each row gives code, sub-code, whether the pending queue is empty, then the expected text id
    // and action. For example, code 0 shows the list when the queue has items and otherwise stops
    // the sign-in, both with text 194, while code -3 picks its text by sub-code.
    const std::vector<Case> cases = {
        {3, 0, true, {192, A::Repaint}},       {11, 0, true, {200, A::Repaint}},
        {0, 0, false, {194, A::ShowList}},     {0, 0, true, {194, A::StopLogin}},
        {-1, 0, true, {187, A::ErrorEnding}},  {-2, 0, true, {189, A::ErrorEnding}},
        {-4, 0, true, {189, A::ErrorEnding}},  {-5, 0, true, {189, A::ErrorEnding}},
        {-3, 1, true, {191, A::ErrorEnding}},  {-3, 2, true, {189, A::ErrorEnding}},
        {-3, 4, true, {189, A::ErrorEnding}},  {-3, 5, true, {189, A::ErrorEnding}},
        {-3, 3, true, {0, A::ErrorEnding}},    {-6, 0, true, {193, A::ErrorEnding}},
        {-8, 0, true, {193, A::ErrorEnding}},  {-9, 0, true, {193, A::ErrorEnding}},
        {-10, 0, true, {193, A::ErrorEnding}}, {-11, 0, true, {0, A::ErrorEnding}},
        {-7, 0, true, {0, A::ErrorEnding}},    {42, 0, true, {0, A::ErrorEnding}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerStatusOutcomeFor(c.code, c.subCode, c.listEmpty), c.expected)
            << c.code << "/" << c.subCode;
    }
}

TEST(NetUpdateSessionTest, ACompleteListShowsWhatItLeftOutOnceAndANewSignInForgetsIt)
{
    NetUpdateSession session(IdText);
    ItemQueue pending;
    pending.Push(Item("alpha", "V2"));
    const std::string notice = "2 entries of the server's list were ignored.";
    // A list status with a notice appends it to text 194 and keeps it in listNotice; SignInStarted
    // clears it, and a later status 3 ignores the notice passed with it.
    session.OnServerStatus(0, 0, pending, notice);
    EXPECT_EQ(session.pageMessage, "#194 " + notice);
    EXPECT_EQ(session.listNotice, notice);
    session.SignInStarted(true);
    EXPECT_EQ(session.listNotice, "");
    session.OnServerStatus(3, 0, pending, "not a list's notice");
    EXPECT_EQ(session.pageMessage, "#192");
}

TEST(NetUpdateSessionTest, ControlsFollowTheState)
{
    struct Case {
        PageState state;
        bool haveCard;
        ControlLook look;
    };
    // signIn visible/enabled, update visible/enabled, credentials, selector, progress
    const std::vector<Case> cases = {
        {PageState::Idle, true, {true, true, false, false, true, true, false}},
        {PageState::SigningIn, true, {true, false, false, false, false, false, false}},
        {PageState::ListShown, true, {false, false, true, true, false, true, false}},
        {PageState::Updating, true, {false, false, true, false, false, false, true}},
        {PageState::Finishing, true, {false, false, true, false, false, false, true}},
        {PageState::Updating, false, {false, false, false, false, true, true, false}},
    };
    // Without a card, even the Updating state shows no button and no progress, while the
    // credentials and selector stay enabled.
    for (const Case& c : cases) {
        EXPECT_EQ(LookFor(c.state, c.haveCard), c.look) << static_cast<int>(c.state);
    }
}

class RunTest : public testing::Test {
protected:
    // A listed page with rows 0 virirurira (nothing newer), 1 alpha, 2 beta.
    void SetUp() override
    {
        // Row 0 comes from AddUpdateShowRow with nothing newer, so alpha and beta take rows 1 and
        // 2, the row numbers the item reports use.
        session_.list.AddUpdateShowRow("EN", "V01.00");
        session_.list.AddOrMergeRow("alpha", "EN", "V1", "", "");
        session_.list.AddOrMergeRow("beta", "EN", "V1", "", "");
        pending_.Push(Item("alpha", "V2"));
        pending_.Push(Item("beta", "V3"));
        // Status 0 with a non-empty queue shows the list; BuildDownloadQueue then queues both
        // rows, and RunStarted begins the run the tests drive.
        EXPECT_EQ(session_.OnServerStatus(0, 0, pending_), ServerStatusAction::ShowList);
        EXPECT_EQ(session_.pageState, PageState::ListShown);
        EXPECT_EQ(session_.BuildDownloadQueue(pending_), 2);
        session_.RunStarted();
    }

    NetUpdateSession session_{IdText};
    CGlobalData data_;
    ItemQueue pending_;
    ItemQueue failed_;
};

TEST_F(RunTest, ItemStatusesMarkTheirRowsAndCount)
{
    struct Step {
        ItemStatus status;
        int row;
        std::string rowText;
        int installed;
        std::string current;
    };
    const std::vector<Step> steps = {
        {ItemStatus::DownloadStarted, 1, "#202", 0, ""},
        {ItemStatus::Downloaded, 1, "#203", 0, ""},
        {ItemStatus::InstallStarted, 1, "#204", 0, "alpha_V2_EN"},
        {ItemStatus::DownloadFailed, 2, "#212", 0, "alpha_V2_EN"},
        {ItemStatus::Installed, 1, "#205", 1, ""},
        {ItemStatus::InstallFailed, 2, "#217", 1, ""},
    };
    // Each report returns false and sets its row's text. InstallStarted names the current package
    // as name_version_language. A DownloadFailed on another row leaves that name, and Installed
    // clears it while raising the count.
    for (const Step& step : steps) {
        EXPECT_FALSE(session_.OnItemStatus(Code(step.status), step.row, "why"));
        EXPECT_EQ(session_.list.Row(step.row).status, step.rowText);
        EXPECT_EQ(session_.installedCount, step.installed);
        EXPECT_EQ(session_.currentItemText, step.current);
    }
    EXPECT_FALSE(session_.OnItemStatus(Code(ItemStatus::Installed), 7)); // no such row
    EXPECT_EQ(session_.installedCount, 1);
    // The run keeps how each of its packages ended, with the reason of the last failure.
    EXPECT_EQ(session_.RunPackages(),
              (std::vector<RunPackage>{{"alpha", "V2", "EN", true, "#205", ""},
                                       {"beta", "V3", "EN", false, "#217", "why"}}));

    // Unlike the item reports above, WorkerFailed returns true; it sets text 189 as the page
    // message and leaves row 0's status empty.
    EXPECT_TRUE(session_.OnItemStatus(Code(ItemStatus::WorkerFailed), 0));
    EXPECT_EQ(session_.pageMessage, "#189");
    EXPECT_EQ(session_.list.Row(0).status, "");

    // A row already installed from this list is not queued again; one that failed is.
    EXPECT_EQ(session_.BuildDownloadQueue(pending_), 1);
    UpdateItem again;
    ASSERT_EQ(pending_.Pop(again), 1);
    EXPECT_EQ(again.row, 2);
    EXPECT_EQ(session_.installedCount, 0);
    EXPECT_EQ(session_.RunPackages().size(), 1u);

    // Nothing left to queue: the page says so.
    session_.list.SetChecked(2, false);
    EXPECT_EQ(session_.BuildDownloadQueue(pending_), 0);
    EXPECT_EQ(session_.pageMessage, "#1183");
}

TEST_F(RunTest, FinishedRunNamesWhatIsNotInstalledAndKeepsItsRow)
{
    struct Case {
        const char* name;
        std::vector<ItemStatus> betaReports;
        std::string reason;
        std::string status;
    };
    // Covers three ways beta ends uninstalled: a reported download failure, no report at all, and
    // an install failure. The first two take their reason from texts 1180 and 1181; the third
    // keeps its own "why".
    const Case cases[] = {
        {"download failed, not retried", {ItemStatus::DownloadFailed}, "#1180", "#212"},
        {"never reached", {}, "#1181", "#212"},
        {"install failed", {ItemStatus::Downloaded, ItemStatus::InstallFailed}, "why", "#217"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh session and queue and re-runs SetUp by hand, because the
        // fixture runs it once per test.
        session_ = NetUpdateSession(IdText);
        pending_.Clear();
        SetUp();
        EXPECT_FALSE(session_.OnItemStatus(Code(ItemStatus::Installed), 1));
        for (ItemStatus report : c.betaReports) {
            EXPECT_FALSE(session_.OnItemStatus(Code(report), 2, "why"));
        }
        // FinishRun returns to Idle and records the uninstalled package with its reason.
        session_.FinishRun(data_, "");
        EXPECT_EQ(session_.pageState, PageState::Idle);
        EXPECT_EQ(session_.installFailures,
                  (std::vector<InstallFailure>{{"beta_V3_EN", c.reason}}));
        // The card (none here) holds nothing of it: its row stays with the offer and status.
        const auto& rows = session_.list.Rows();
        const auto beta = std::find_if(rows.begin(), rows.end(),
                                       [](const SoftwareRow& row) { return row.name == "beta"; });
        ASSERT_NE(beta, rows.end());
        EXPECT_EQ(beta->offered, "V3");
        EXPECT_EQ(beta->status, c.status);
    }
}

TEST_F(RunTest, ProgressShowsBytesInTheFirstSecondThenTheSpeed)
{
    // The last argument is a time in seconds. At 100, the start time, the message shows bytes done
    // of the total. At 103 it shows the rate: 4999 / 3 gives 1666 bytes per second, printed as
    // 1.67 KB/s, so KB here is 1000 bytes.
    session_.OnDownloadSize(5000, 100);
    session_.OnDownloadProgress(1, 1234, 100);
    EXPECT_EQ(session_.pageMessage, "#213 alpha_V2 #214!#215:1234/5000 B");
    session_.OnDownloadProgress(1, 4999, 103); // 4999 / 3 = 1666 bytes per second
    EXPECT_EQ(session_.pageMessage, "#213 alpha_V2_EN #214! #216:1.67 KB/s");
}

TEST_F(RunTest, EndOfTheRunAsksForRetryOnlyWithFailures)
{
    EXPECT_EQ(session_.OnInstallDone(true), InstallDoneAction::Finish);
    failed_.Push(Item("beta", "V3"));
    // The argument decides: true finishes, false asks about a retry, and OnDownloadDone moving to
    // Finishing does not change that.
    EXPECT_EQ(session_.OnInstallDone(false), InstallDoneAction::AskRetry);
    session_.OnDownloadDone();
    EXPECT_EQ(session_.pageState, PageState::Finishing);
    EXPECT_EQ(session_.OnInstallDone(false), InstallDoneAction::AskRetry);

    // BeginRetry queues the one failed item and leaves the list with a single row.
    EXPECT_EQ(session_.BeginRetry(failed_, pending_), 1);
    EXPECT_EQ(session_.list.Rows().size(), 1u);
    session_.FinishRun(data_, "");
    EXPECT_EQ(session_.pageState, PageState::Idle);
    EXPECT_EQ(session_.pageMessage, "#218");
    // A worker that ends after the run was broken off has nothing left to finish.
    EXPECT_EQ(session_.OnInstallDone(true), InstallDoneAction::Ignore);
    EXPECT_FALSE(session_.OnItemStatus(Code(ItemStatus::Installed), 1));
}

TEST_F(RunTest, DecliningToCloseStillHandlesTheEndOfTheRun)
{
    // BeginClose returns true while a run is going, meaning a question is open; an end of run
    // arriving meanwhile is ignored.
    EXPECT_TRUE(session_.BeginClose());
    EXPECT_EQ(session_.OnInstallDone(true), InstallDoneAction::Ignore); // question is open
    // Declining returns true here because the run ended while the question was open, so the next
    // install-done finishes it.
    EXPECT_TRUE(session_.CloseDeclined());
    EXPECT_FALSE(session_.closing);
    EXPECT_EQ(session_.OnInstallDone(true), InstallDoneAction::Finish);

    EXPECT_TRUE(session_.BeginClose());
    EXPECT_FALSE(session_.CloseDeclined()); // the run did not end meanwhile
    session_.FinishRun(data_, "");
    EXPECT_FALSE(session_.BeginClose()); // idle: no question
}

TEST_F(RunTest, RemovedCardEndsTheRunWithItsSerial)
{
    session_.currentItemText = "alpha_V2_EN";
    // The serial fills %1 of the card-removed text, and the run ends at once in Idle with the
    // current package cleared.
    session_.StopRunForRemovedCard("SN0042");
    EXPECT_EQ(session_.pageMessage, "card SN0042 removed");
    EXPECT_EQ(session_.pageState, PageState::Idle);
    EXPECT_EQ(session_.currentItemText, "");
}

TEST_F(RunTest, CopyProgressRepaintsOnlyWhileFinishing)
{
    // Before OnDownloadDone the copy reports still count but return false, so nothing repaints.
    // Afterwards a byte report returns true, and the negative one is not added, leaving 40 + 20 =
    // 60 of 100.
    EXPECT_FALSE(session_.OnCopyProgress(kCopyTotal, 100));
    EXPECT_FALSE(session_.OnCopyProgress(kCopyBytes, 40));
    session_.OnDownloadDone();
    EXPECT_TRUE(session_.OnCopyProgress(kCopyBytes, 20));
    EXPECT_FALSE(session_.OnCopyProgress(kCopyBytes, -1));
    EXPECT_EQ(session_.copyTotal, 100);
    EXPECT_EQ(session_.copyDone, 60);
}

TEST_F(RunTest, VerifyingIsShownBeforeThePackageBeingInstalled)
{
    session_.currentItemText = "alpha_V2_EN";
    // kCopyVerifying puts text 1162 before the current package text and asks for a repaint.
    EXPECT_TRUE(session_.OnCopyProgress(kCopyVerifying, 0));
    EXPECT_EQ(session_.currentItemText, "#1162 alpha_V2_EN");
}

} // namespace
} // namespace korvex
