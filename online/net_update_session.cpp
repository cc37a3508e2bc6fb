/*
 * Turns the worker threads' reports into what the online update page shows, and keeps the
 * bookkeeping for one update run. LookFor picks which controls are visible and enabled from the
 * page state and whether a card is present. ServerStatusOutcomeFor maps a server status code to a
 * text id and an action, and OnServerStatus applies both. During a run, BuildDownloadQueue records
 * every queued package in runPackages_. OnItemStatus then updates the matching list row and,
 * through NoteOutcome, its run record. FinishRun needs its steps in order: failures are collected
 * before LoadCard rebuilds the list, and rows for packages that were not installed are added back
 * afterwards.
 */
#include "online/net_update_session.h"

#include "card/device_settings.h"
#include "card/inventory.h"
#include "core/global_data.h"
#include "core/item_queue.h"
#include "core/messages.h"
#include "online/net_update_texts.h"
#include "online/server_status.h"

#include <cstdio>

namespace korvex {

namespace text = net_update_text;

namespace {

// How a row's package is named to the user: name_version_language.
std::string PackageText(const SoftwareRow& row)
{
    // The middle part is the offered version, which is the same field RunPackageOfRow compares
    // against a package's version.
    return row.name + "_" + row.offered + "_" + row.language;
}

} // namespace

// Without a card the state is ignored: only the credentials and the selector are enabled, and
// neither sign-in nor update is visible.
ControlLook LookFor(PageState state, bool haveCard)
{
    ControlLook look;
    if (!haveCard) {
        look.credentialsEnabled = true;
        look.selectorEnabled = true;
        return look;
    }
    switch (state) {
    case PageState::Idle:
        look.signInVisible = look.signInEnabled = true;
        look.credentialsEnabled = look.selectorEnabled = true;
        break;
    case PageState::SigningIn:
        look.signInVisible = true;
        break;
    case PageState::ListShown:
        look.updateVisible = look.updateEnabled = true;
        look.selectorEnabled = true;
        break;
    // Both states show the update button disabled, together with the progress display.
    case PageState::Updating:
    case PageState::Finishing:
        look.updateVisible = true;
        look.progressVisible = true;
        break;
    }
    return look;
}

// An empty pending queue turns a complete list into StopLogin instead of ShowList. ListTooLarge, a
// code outside ServerStatus and an unknown login subcode all get text id 0, which clears the
// message, and ErrorEnding.
ServerStatusOutcome ServerStatusOutcomeFor(std::int64_t code, std::int64_t subCode, bool listEmpty)
{
    using Action = ServerStatusAction;
    switch (static_cast<ServerStatus>(code)) {
    case ServerStatus::LoginAccepted:
        return {text::kLoginAccepted, Action::Repaint};
    case ServerStatus::ListRequestSending:
        return {text::kRequestingList, Action::Repaint};
    case ServerStatus::ListComplete:
        return {text::kListReceived, listEmpty ? Action::StopLogin : Action::ShowList};
    case ServerStatus::NoSession:
        return {text::kNoNetwork, Action::ErrorEnding};
    case ServerStatus::BadServerAddress:
    case ServerStatus::ListNotOpened:
    case ServerStatus::ListNotReceived:
        return {text::kServerUnreachable, Action::ErrorEnding};
    case ServerStatus::LoginFailed:
        switch (static_cast<LoginFailure>(subCode)) {
        case LoginFailure::Refused:
            return {text::kLoginRefused, Action::ErrorEnding};
        case LoginFailure::AnswerUnread:
        case LoginFailure::NotSent:
        case LoginFailure::NotOpened:
            return {text::kServerUnreachable, Action::ErrorEnding};
        case LoginFailure::NotTrusted:
            return {text::kServerNotTrusted, Action::ErrorEnding};
        }
        // Reached only for a subcode that is none of the LoginFailure values.
        return {0, Action::ErrorEnding};
    case ServerStatus::ListWithoutLength:
    case ServerStatus::FolderNotCreated:
    case ServerStatus::ListFileNotCreated:
    case ServerStatus::ListIsWebPage:
        return {text::kRequestFailed, Action::ErrorEnding};
    case ServerStatus::ListTooLarge:
        break;
    }
    return {0, Action::ErrorEnding};
}

NetUpdateSession::NetUpdateSession(TextSource texts) : texts_(std::move(texts)) {}

void NetUpdateSession::ShowText(std::uint32_t id)
{
    // Id 0 stands for no message and is never looked up as a text.
    pageMessage = id == 0 ? std::string() : Text(id);
}

void NetUpdateSession::LoadCard(CGlobalData& data, const std::string& serial)
{
    data.selectedSerial = serial;
    RefreshInventory(data, serial);
    ReadDeviceSettings(data);
    list.FillSoftwareList(data.installedMakes);
    list.AddUpdateShowRow(data.deviceLanguage, data.deviceSoftwareVersion);
}

void NetUpdateSession::SignInStarted(bool started)
{
    listNotice.clear();
    ShowText(started ? text::kSigningIn : text::kRequestFailed);
    pageState = started ? PageState::SigningIn : PageState::Idle;
}

ServerStatusAction NetUpdateSession::OnServerStatus(std::int64_t code, std::int64_t subCode,
                                                    ItemQueue& pendingQueue,
                                                    std::string_view notice)
{
    const ServerStatusOutcome outcome =
        ServerStatusOutcomeFor(code, subCode, pendingQueue.IsEmpty() != 0);
    ShowText(outcome.messageId);
    // Only a complete list carries a notice, and it is joined to the shown text with one space.
    // For example, the list-received text followed by the notice gives "<text> <notice>".
    if (code == static_cast<std::int64_t>(ServerStatus::ListComplete)) {
        listNotice = notice;
        if (!listNotice.empty()) {
            pageMessage += (pageMessage.empty() ? "" : " ") + listNotice;
        }
    }
    switch (outcome.action) {
    case ServerStatusAction::Repaint:
        break;
    case ServerStatusAction::ShowList:
        pageState = PageState::ListShown;
        // The server list is merged into the rows only when it is shown, never on StopLogin or an
        // error.
        list.MergeServerList(pendingQueue);
        break;
    case ServerStatusAction::StopLogin:
    case ServerStatusAction::ErrorEnding:
        pageState = PageState::Idle;
        break;
    }
    return outcome.action;
}

int NetUpdateSession::BuildDownloadQueue(ItemQueue& pendingQueue)
{
    // Each new run starts its counters and failure list from zero, and runPackages_ is emptied
    // before NoteQueuedPackages refills it.
    installedCount = 0;
    currentItemText.clear();
    installFailures.clear();
    runPackages_.clear();
    queuedCount = list.BuildDownloadQueue(pendingQueue);
    NoteQueuedPackages(pendingQueue);
    if (queuedCount == 0) {
        ShowText(text::kNothingChecked);
    }
    return queuedCount;
}

// Drains the queue into a vector and pushes each item back in the order it was popped. Each
// package gets a run record that starts as not installed and has an empty status and reason.
void NetUpdateSession::NoteQueuedPackages(ItemQueue& pendingQueue)
{
    std::vector<UpdateItem> items;
    UpdateItem item;
    while (pendingQueue.Pop(item) != 0) {
        items.push_back(item);
    }
    for (const UpdateItem& queued : items) {
        runPackages_.push_back(
            RunPackage{queued.name, queued.version, queued.language, false, {}, {}});
        pendingQueue.Push(queued);
    }
}

// Returns the first record that matches on name, offered version and language, or nullptr when the
// row is not part of this run.
RunPackage* NetUpdateSession::RunPackageOfRow(const SoftwareRow& row)
{
    for (RunPackage& package : runPackages_) {
        if (package.name == row.name && package.version == row.offered &&
            package.language == row.language) {
            return &package;
        }
    }
    return nullptr;
}

void NetUpdateSession::RunStarted()
{
    pageMessage.clear();
    pageState = PageState::Updating;
}

void NetUpdateSession::RunNotStarted(PageState back)
{
    ShowText(text::kStatusFailed);
    pageState = back;
}

bool NetUpdateSession::OnItemStatus(std::int64_t code, std::int64_t row, std::string_view reason)
{
    // Reports that arrive while no run is active change nothing. Only WorkerFailed returns true.
    if (!RunActive()) {
        return false;
    }
    // WorkerFailed is answered before the row lookup, so it needs no valid row and leaves all rows
    // unchanged.
    if (code == static_cast<std::int64_t>(ItemStatus::WorkerFailed)) {
        ShowText(text::kServerUnreachable);
        return true;
    }
    if (!list.HasRow(static_cast<int>(row))) {
        return false;
    }
    SoftwareRow& target = list.Row(static_cast<int>(row));
    std::string failure; // why the package is not installed, when this report says so
    switch (static_cast<ItemStatus>(code)) {
    case ItemStatus::DownloadStarted:
        target.status = Text(text::kStatusFetching);
        break;
    case ItemStatus::Downloaded:
        target.status = Text(text::kStatusReceived);
        break;
    case ItemStatus::InstallStarted:
        target.status = Text(text::kStatusInstalling);
        currentItemText = PackageText(target);
        break;
    case ItemStatus::Installed:
        target.status = Text(text::kStatusInstalled);
        target.installedFromList = true;
        ++installedCount;
        currentItemText.clear();
        break;
    case ItemStatus::DownloadFailed:
        target.status = Text(text::kStatusFailed);
        failure = Text(text::kNotDownloaded);
        break;
    case ItemStatus::InstallFailed:
        target.status = Text(text::kStatusNotInstalled);
        failure = std::string(reason);
        break;
    case ItemStatus::WorkerFailed:
        break;
    }
    // Only Installed counts as installed. Reports with no failure text, such as DownloadStarted,
    // keep any earlier reason.
    NoteOutcome(target, code == static_cast<std::int64_t>(ItemStatus::Installed), failure);
    return false;
}

void NetUpdateSession::NoteOutcome(const SoftwareRow& row, bool installed,
                                   const std::string& failure)
{
    RunPackage* package = RunPackageOfRow(row);
    if (package == nullptr) {
        return;
    }
    package->status = row.status;
    package->installed = installed;
    // An empty failure leaves the earlier reason in place. A later progress report therefore does
    // not wipe out why an earlier attempt failed.
    if (installed) {
        package->reason.clear();
    } else if (!failure.empty()) {
        package->reason = failure;
    }
}

void NetUpdateSession::OnDownloadSize(std::uint32_t total, std::int64_t nowSeconds)
{
    downloadTotal = total;
    downloadStart = nowSeconds;
}

void NetUpdateSession::OnDownloadProgress(std::int64_t row, std::int64_t received,
                                          std::int64_t nowSeconds)
{
    if (!RunActive() || !list.HasRow(static_cast<int>(row))) {
        return;
    }
    pageMessage = DownloadProgressText(list.Row(static_cast<int>(row)), received, nowSeconds);
}

std::string NetUpdateSession::DownloadProgressText(const SoftwareRow& row, std::int64_t received,
                                                   std::int64_t nowSeconds) const
{
    // Seconds since OnDownloadSize stored downloadStart.
    const std::int64_t elapsed = nowSeconds - downloadStart;
    char numbers[64];
    if (elapsed > 0) {
        // Average since the size was announced, in thousands of bytes per second.
        const float speed = static_cast<float>(received / elapsed) / 1000.0f;
        std::snprintf(numbers, sizeof numbers, "%.2f KB/s", static_cast<double>(speed));
        return Text(text::kFetching) + " " + PackageText(row) + " " + Text(text::kPackage) + "! " +
               Text(text::kSpeed) + ":" + numbers;
    }
    // With no time elapsed yet, or a clock that went back, the text shows received bytes out of
    // the announced total, and the package name leaves out the language.
    std::snprintf(numbers, sizeof numbers, "%lld/%u B", static_cast<long long>(received),
                  downloadTotal);
    return Text(text::kFetching) + " " + row.name + "_" + row.offered + " " + Text(text::kPackage) +
           "!" + Text(text::kReceived) + ":" + numbers;
}

void NetUpdateSession::OnDownloadDone()
{
    ShowText(text::kDownloadsDone);
    pageState = PageState::Finishing;
}

bool NetUpdateSession::OnCopyProgress(std::int64_t kind, std::int64_t bytes)
{
    // A byte count of -1 is ignored. A total resets the done count. The result is true only for
    // bytes copied while Finishing, or when a verifying prefix was added to a non-empty item text.
    if (bytes == -1) {
        return false;
    }
    if (kind == kCopyTotal) {
        copyTotal = bytes;
        copyDone = 0;
        return false;
    }
    if (kind == kCopyBytes) {
        copyDone += bytes;
        return pageState == PageState::Finishing;
    }
    if (kind == kCopyVerifying && !currentItemText.empty()) {
        currentItemText = Text(text::kStatusVerifying) + " " + currentItemText;
        return true;
    }
    return false;
}

InstallDoneAction NetUpdateSession::OnInstallDone(bool failedQueueEmpty)
{
    // While the page is closing, the done report is only remembered, so that CloseDeclined can
    // hand it back.
    if (closing) {
        installDoneWhileClosing_ = true;
        return InstallDoneAction::Ignore;
    }
    if (!RunActive()) {
        return InstallDoneAction::Ignore;
    }
    // Any package left in the failed queue leads to a retry question instead of finishing.
    return failedQueueEmpty ? InstallDoneAction::Finish : InstallDoneAction::AskRetry;
}

int NetUpdateSession::BeginRetry(ItemQueue& failedQueue, ItemQueue& pendingQueue)
{
    // runPackages_ is kept, so a package that is not requeued keeps the outcome it had in the
    // first pass.
    installedCount = 0;
    currentItemText.clear();
    queuedCount = list.RequeueFailed(failedQueue, pendingQueue);
    return queuedCount;
}

void NetUpdateSession::FinishRun(CGlobalData& data, const std::string& serial)
{
    ShowText(text::kUpdateFinished);
    currentItemText.clear();
    pageState = PageState::Idle;
    // LoadCard refills the list, so failures are collected from the run records first, and
    // KeepFailedRows runs after it to put the failed packages back onto the fresh list.
    CollectFailures();
    LoadCard(data, serial);
    KeepFailedRows();
}

void NetUpdateSession::CollectFailures()
{
    installFailures.clear();
    for (RunPackage& package : runPackages_) {
        if (package.installed) {
            continue;
        }
        // A package with no recorded failure reason never got a report saying why, so it is listed
        // as not reached.
        if (package.reason.empty()) {
            package.reason = Text(text::kNotReached);
        }
        installFailures.push_back(
            {package.name + "_" + package.version + "_" + package.language, package.reason});
    }
}

void NetUpdateSession::KeepFailedRows()
{
    for (const RunPackage& package : runPackages_) {
        if (package.installed) {
            continue;
        }
        // The row shows the last status reported for the package, or the failed text when it never
        // got one.
        const int row = list.AddOrMergeRow(package.name, package.language, {}, package.version, {});
        if (list.HasRow(row)) {
            list.Row(row).status =
                package.status.empty() ? Text(text::kStatusFailed) : package.status;
        }
    }
}

void NetUpdateSession::StopRunForRemovedCard(const std::string& serial)
{
    pageMessage = FillPlaceholders(Text(text::kCardRemovedDuringUpdate), {serial});
    currentItemText.clear();
    pageState = PageState::Idle;
}

// The result tells the caller whether a run is still active at the moment closing begins.
bool NetUpdateSession::BeginClose()
{
    closing = true;
    return RunActive();
}

// Returns whether an install-done report arrived during the declined close, so the caller can
// still act on it; the flag is cleared either way.
bool NetUpdateSession::CloseDeclined()
{
    closing = false;
    const bool pending = installDoneWhileClosing_;
    installDoneWhileClosing_ = false;
    return pending;
}

} // namespace korvex
