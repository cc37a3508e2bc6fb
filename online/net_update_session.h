#pragma once

#include "core/install_failure.h"
#include "core/text_source.h"
#include "online/software_list_model.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class CGlobalData;
class ItemQueue;

// The states of the online update page.
enum class PageState : std::int32_t {
    Idle = 0,      // signing in is possible
    SigningIn = 1, // the login and list worker runs
    ListShown = 2, // the server's list is merged; the update can start
    Updating = 3,  // the download and install workers run
    Finishing = 4, // the downloads are done; the last packages are being installed
};

// Which of the page's controls are shown and usable.
struct ControlLook {
    bool signInVisible = false;
    bool signInEnabled = false;
    bool updateVisible = false;
    bool updateEnabled = false;
    bool credentialsEnabled = false; // user name, password and the remember box
    bool selectorEnabled = false;
    bool progressVisible = false;

    bool operator==(const ControlLook&) const = default;
};

// The controls' look in a state; without any card both large buttons and the progress bar are
// hidden whatever the state.
ControlLook LookFor(PageState state, bool haveCard);

// What the page does after a WM_SERVER_STATUS besides showing its text.
enum class ServerStatusAction {
    Repaint,     // a step on the way; nothing else changes
    StopLogin,   // the list came empty: end the session, back to Idle
    ShowList,    // merge the list and offer the update
    ErrorEnding, // the sign-in failed: back to Idle
};

struct ServerStatusOutcome {
    std::uint32_t messageId = 0; // text for the page message; 0 empties it
    ServerStatusAction action = ServerStatusAction::ErrorEnding;

    bool operator==(const ServerStatusOutcome&) const = default;
};

// The page's answer to WM_SERVER_STATUS (code, subCode); listEmpty says whether the complete
// list held no accepted entry.
ServerStatusOutcome ServerStatusOutcomeFor(std::int64_t code, std::int64_t subCode, bool listEmpty);

// What the page does when the install worker has ended.
enum class InstallDoneAction {
    Ignore,   // no run of this page is going on (or the page is being closed)
    AskRetry, // some downloads failed: offer to fetch them again
    Finish,   // the run is over
};

// One package of an update run and how it ended.
struct RunPackage {
    std::string name; // make, lower case
    std::string version;
    std::string language;
    bool installed = false;
    std::string status; // the last status its row showed
    std::string reason; // why it is not installed; empty while nothing went wrong

    bool operator==(const RunPackage&) const = default;
};

// Everything the online update page decides, kept apart from the drawing: the rows, the page
// state, the run's counters and the page message. The page calls these on the UI thread with
// each user action and each worker report, then shows the result.
class NetUpdateSession {
public:
    explicit NetUpdateSession(TextSource texts);

    SoftwareListModel list;
    PageState pageState = PageState::Idle;
    bool closing = false;
    int queuedCount = 0;
    int installedCount = 0;
    std::string currentItemText; // name_version_language of the package being installed
    std::string pageMessage;
    // What the last complete list left out, for the user; empty when it left nothing out.
    std::string listNotice;
    std::uint32_t downloadTotal = 0;
    std::int64_t downloadStart = 0; // seconds
    std::int64_t copyTotal = 0;
    std::int64_t copyDone = 0;
    // The packages of the last run (retries included) that are not installed, each named
    // name_version_language, with the reason; filled when the run finishes.
    std::vector<InstallFailure> installFailures;

    bool RunActive() const
    {
        return pageState == PageState::Updating || pageState == PageState::Finishing;
    }

    void ShowText(std::uint32_t id);

    // Makes the card with the serial the one the job works on: reads its inventory and device
    // settings into `data` and rebuilds the rows from them, the device software's row first.
    void LoadCard(CGlobalData& data, const std::string& serial);

    // The sign-in worker was started or could not be.
    void SignInStarted(bool started);
    // Shows the status's text, moves to the next state and, for a complete list, merges it
    // from pendingQueue. `listNotice` is the text a complete list comes with (the entries it
    // left out); it is added to the page message and kept in listNotice.
    ServerStatusAction OnServerStatus(std::int64_t code, std::int64_t subCode,
                                      ItemQueue& pendingQueue, std::string_view listNotice = {});

    // Starts the counts of a new run and queues the chosen rows; returns queuedCount.
    int BuildDownloadQueue(ItemQueue& pendingQueue);
    // Both workers run: the page shows the run.
    void RunStarted();
    // A worker could not be started: the page goes back to the given state.
    void RunNotStarted(PageState back);

    // WM_ITEM_STATUS, with the reason a package could not be installed. Returns true when the
    // downloads must be stopped (the download worker failed). Reports outside a run (left over
    // from a stopped one) change nothing.
    bool OnItemStatus(std::int64_t code, std::int64_t row, std::string_view reason = {});
    void OnDownloadSize(std::uint32_t total, std::int64_t nowSeconds);
    void OnDownloadProgress(std::int64_t row, std::int64_t received, std::int64_t nowSeconds);
    void OnDownloadDone();
    // WM_COPY_PROGRESS; true when the page should repaint.
    bool OnCopyProgress(std::int64_t kind, std::int64_t bytes);
    InstallDoneAction OnInstallDone(bool failedQueueEmpty);
    // Rebuilds the rows from the failed items and queues them again; returns queuedCount.
    int BeginRetry(ItemQueue& failedQueue, ItemQueue& pendingQueue);
    // The run is over: back to Idle with the closing text, the rows rebuilt from the card with
    // the serial, and every package of the run that is not installed named in installFailures
    // and kept in its row with its status. A package the run never finished counts as failed.
    void FinishRun(CGlobalData& data, const std::string& serial);
    // Every package the run queued, in queue order, with how it ended so far.
    const std::vector<RunPackage>& RunPackages() const { return runPackages_; }
    // The run was broken off because the card with the serial was removed.
    void StopRunForRemovedCard(const std::string& serial);

    // The user asks to close the page: true when a question must come first.
    bool BeginClose();
    // The user answered No to the close question. True when the run ended meanwhile and its
    // end must be handled now.
    bool CloseDeclined();

private:
    std::string Text(std::uint32_t id) const { return texts_ ? texts_(id) : std::string(); }
    std::string DownloadProgressText(const SoftwareRow& row, std::int64_t received,
                                     std::int64_t nowSeconds) const;

    // Remembers the queued items (the workers have not started: the queue is refilled as it was).
    void NoteQueuedPackages(ItemQueue& pendingQueue);
    RunPackage* RunPackageOfRow(const SoftwareRow& row);
    // Keeps what a report said of the row's package: its status, and whether it is installed or
    // why not.
    void NoteOutcome(const SoftwareRow& row, bool installed, const std::string& failure);
    void CollectFailures();
    void KeepFailedRows();

    TextSource texts_;
    bool installDoneWhileClosing_ = false;
    std::vector<RunPackage> runPackages_;
};

} // namespace korvex
