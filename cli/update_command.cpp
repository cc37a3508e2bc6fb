// `update`: sign in, show what the server has that is newer, download and install it. The
// command drives the online page's session: the same rows, the same offers, the same queue.

#include "cli/commands.h"
#include "cli/confirm.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/progress_display.h"
#include "cli/scratch_folder.h"
#include "cli/terminal_text.h"
#include "core/messages.h"
#include "core/recording_target.h"
#include "online/net_update_session.h"
#include "online/net_update_texts.h"
#include "online/sign_in_input.h"
#include "online/update_client.h"
#include "platform/code_page.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace korvex::cli {

namespace {

namespace text = net_update_text;

// Both waiting loops check Interrupted only between waits, so this bounds how long an interrupt
// goes unnoticed while no message arrives.
constexpr std::chrono::milliseconds kPollInterval{250};

// Waits for the next message; nothing only on an interrupt.
std::optional<Message> NextMessage(RecordingTarget& target)
{
    // Loops over timeouts, so a message may take any time to come. Once Interrupted is true it
    // returns nothing, even if a message is still queued.
    while (!Interrupted()) {
        if (auto message = target.Next(kPollInterval)) {
            return message;
        }
    }
    return std::nullopt;
}

std::string ServerFailureText(const CliContext& context, std::uint32_t textId, std::int64_t status)
{
    // kNoNetwork is reported with the unreachable text and id. Any other id falls to the generic
    // text with the raw status appended, e.g. status -3 gives "(server status -3)".
    switch (textId) {
    case text::kLoginRefused:
        return context.Text(textId, "Sign-in refused. Check your user name and password.");
    case text::kServerUnreachable:
    case text::kNoNetwork:
        return context.Text(text::kServerUnreachable, "Cannot reach the update server.");
    case text::kServerNotTrusted:
        return context.Text(textId, "The update server's certificate could not be verified; "
                                    "nothing was sent to it.");
    default:
        return context.Text(text::kRequestFailed,
                            "The request could not be completed. Please try again later.") +
               " (server status " + std::to_string(status) + ")";
    }
}

// A sign-in that failed on this side (the working folder or list file could not be made) is
// not the server's fault.
bool IsLocalFailure(std::int64_t status)
{
    // SignIn returns kExitFailure for these two statuses and kExitServerFailed for every other
    // error ending.
    return status == static_cast<std::int64_t>(ServerStatus::FolderNotCreated) ||
           status == static_cast<std::int64_t>(ServerStatus::ListFileNotCreated);
}

// How a package is named to the user.
std::string PackageLabel(const std::string& name, const std::string& version,
                         const std::string& language)
{
    return name + " " + version + " " + language;
}

// One update from sign-in to the summary, as the online page runs it.
class UpdateRun {
public:
    UpdateRun(CliContext& context, UpdateClient& client, RecordingTarget& target,
              const UpdateOptions& options)
        : context_(context), client_(client), target_(target), options_(options),
          session_(context.Texts())
    {
    }

    // The card is loaded and put in the report before sign-in, so the report names the card even
    // when sign-in fails. The offers go to the report after ChooseMakes, so the check marks it
    // clears are in what the report gets. The result is an exit status.
    int Run(const CardInfo& card)
    {
        serial_ = card.serial;
        session_.LoadCard(context_.Data(), card.serial);
        context_.Report().SetCard(card);
        context_.Report().SetDryRun(options_.dryRun);
        if (const int status = SignIn(card); status != kExitSuccess) {
            return status;
        }
        PrintLine(context_.Text(text::kLoginAccepted, "Signed in successfully."));
        ChooseMakes();
        context_.Report().SetOffers(session_.list.Rows());
        if (CheckedCount() == 0) {
            PrintLine("The software on the card is up to date.");
            return kExitSuccess;
        }
        PrintOffers();
        // A dry run stops after listing the offers and before Confirm: nothing is asked and no
        // worker starts.
        if (options_.dryRun) {
            PrintLine("Dry run: nothing was downloaded or installed.");
            return kExitSuccess;
        }
        const Confirmation confirmation = Confirm(
            "Install " + std::to_string(CheckedCount()) + " package(s)?", options_.assumeYes);
        // Any answer but Yes ends the command without touching the card, with the status
        // RefusalStatus gives for that answer.
        if (confirmation != Confirmation::Yes) {
            return RefusalStatus(confirmation);
        }
        // Checked rows can still give an empty queue. That case is reported as up to date, not as
        // an error.
        if (session_.BuildDownloadQueue(client_.pendingQueue) == 0) {
            PrintLine("The software on the card is up to date.");
            return kExitSuccess;
        }
        if (!StartWorkers()) {
            ReportError(context_.Text(text::kStatusFailed, "Failed") +
                        ": the update could not be started");
            return kExitFailure;
        }
        // FollowWorkers returns only once the session says the run is no longer active, so
        // Summarise sees the outcome of every package, including retried ones.
        FollowWorkers();
        return Summarise();
    }

private:
    // The kind of transfer in hand. Size and progress messages are shown only in the matching
    // phase, so download numbers never move the install bar, and the reverse.
    enum class Phase { None, Download, Install };

    // Signs in and merges the server's list into the rows. The session stays open: the
    // downloads go through it.
    int SignIn(const CardInfo& card)
    {
        PrintLine(context_.Text(text::kSigningIn, "Signing in..."));
        const CGlobalData& data = context_.Data();
        session_.SignInStarted(client_.StartLogin(options_.user, options_.password, card.serial,
                                                  card.drive, data.deviceLanguage, &target_));
        // The session sets pageState from StartLogin's result. Anything but SigningIn counts as a
        // failure to start, and the wait below is never entered.
        if (session_.pageState != PageState::SigningIn) {
            ReportError(context_.Text(text::kRequestFailed, "The request could not be completed."));
            return kExitFailure;
        }
        while (const auto message = NextMessage(target_)) {
            // During sign-in only server status messages matter; all others are dropped. Repaint
            // is an intermediate step, so the wait goes on.
            if (message->id != WM_SERVER_STATUS) {
                continue;
            }
            switch (session_.OnServerStatus(message->wParam, message->lParam, client_.pendingQueue,
                                            message->text)) {
            case ServerStatusAction::Repaint:
                continue;
            // Both list outcomes return success. Only the empty list stops the login, since then
            // nothing will be downloaded through it.
            case ServerStatusAction::ShowList:
                ReportListNotice();
                return kExitSuccess;
            case ServerStatusAction::StopLogin: // an empty list: nothing to offer
                client_.StopLogin();
                ReportListNotice();
                return kExitSuccess;
            case ServerStatusAction::ErrorEnding:
                client_.StopLogin();
                // wParam is the server status: it chooses the text together with lParam, is shown
                // in the generic text, and decides the exit status below.
                ReportError(ServerFailureText(
                    context_,
                    ServerStatusOutcomeFor(message->wParam, message->lParam, false).messageId,
                    message->wParam));
                return IsLocalFailure(message->wParam) ? kExitFailure : kExitServerFailed;
            }
        }
        // Reached only when NextMessage returns nothing, that is, on an interrupt.
        client_.StopLogin();
        ReportError("interrupted");
        return kExitFailure;
    }

    void ReportListNotice() const
    {
        if (!session_.listNotice.empty()) {
            ReportError(session_.listNotice);
        }
    }

    // With --make, unchecks every other row and names a make without a newer version.
    void ChooseMakes()
    {
        // Without --make, every row keeps the check mark the session gave it.
        if (options_.makes.empty()) {
            return;
        }
        // A make matches a row by name, ignoring ASCII case, so --make foo selects a row named
        // FOO.
        const auto named = [this](const SoftwareRow& row) {
            return std::any_of(options_.makes.begin(), options_.makes.end(),
                               [&row](const std::string& make) {
                                   return platform::EqualsIgnoreAsciiCase(make, row.name);
                               });
        };
        const auto& rows = session_.list.Rows();
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if (!named(rows[index])) {
                session_.list.SetChecked(static_cast<int>(index), false);
            }
        }
        // Only checked rows count here. A make that names an unchecked row, or no row at all, is
        // reported; e.g. --make A --make B with only A's row checked prints the line for B.
        for (const std::string& make : options_.makes) {
            if (std::none_of(rows.begin(), rows.end(), [&make](const SoftwareRow& row) {
                    return row.checked && platform::EqualsIgnoreAsciiCase(make, row.name);
                })) {
                PrintLine("No newer version of " + make + " is offered.");
            }
        }
    }

    // The number of packages the confirmation asks about and PrintOffers lists.
    int CheckedCount() const
    {
        const auto& rows = session_.list.Rows();
        return static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                              [](const SoftwareRow& r) { return r.checked; }));
    }

    void PrintOffers() const
    {
        // Header and rows use the same minimum widths, so the columns line up unless a value is
        // longer than its width; a row with nothing installed shows '-'.
        PrintLine(Format("%-20s %-8s %-12s %s", "MAKE", "LANGUAGE", "INSTALLED", "OFFERED"));
        for (const SoftwareRow& row : session_.list.Rows()) {
            if (row.checked) {
                PrintLine(Format("%-20s %-8s %-12s %s", row.name.c_str(), row.language.c_str(),
                                 row.installed.empty() ? "-" : row.installed.c_str(),
                                 row.offered.c_str()));
            }
        }
    }

    bool StartWorkers()
    {
        // If the download worker fails, the session returns to ListShown. If the install worker
        // fails after the download worker started, downloads are stopped first and the session
        // goes to Idle. RunStarted is called only when both workers run.
        if (!client_.StartDownloadWorker(&target_)) {
            session_.RunNotStarted(PageState::ListShown);
            return false;
        }
        if (!client_.StartInstallWorker()) {
            client_.StopDownloads();
            session_.RunNotStarted(PageState::Idle);
            return false;
        }
        session_.RunStarted();
        return true;
    }

    void FollowWorkers()
    {
        bool stopping = false;
        // The loop is driven by session state rather than by messages, so a timeout with no
        // message just checks again.
        while (session_.RunActive()) {
            const auto message = target_.Next(kPollInterval);
            // stopping makes the interrupt act once: the notice and StopDownloads happen a single
            // time. Messages are still taken, so the package in hand can finish and the run can
            // end normally.
            if (Interrupted() && !stopping) {
                stopping = true;
                display_.Event("Interrupted: finishing the package in hand, then stopping.");
                client_.StopDownloads();
            }
            if (message) {
                Handle(*message);
            }
        }
    }

    void Handle(const Message& message)
    {
        switch (message.id) {
        case WM_ITEM_STATUS:
            HandleItemStatus(message);
            break;
        case WM_DOWNLOAD_SIZE:
            // The download total comes in wParam, and the bytes done so far in lParam.
            if (phase_ == Phase::Download) {
                display_.SetTotal(static_cast<std::uint64_t>(message.wParam));
            }
            break;
        case WM_DOWNLOAD_PROGRESS:
            if (phase_ == Phase::Download) {
                display_.SetDone(static_cast<std::uint64_t>(message.lParam));
            }
            break;
        case WM_COPY_PROGRESS:
            // The session hears every copy step in any phase. In the install phase the verifying
            // step restarts the display with no total, so the bar and speed start over; other
            // steps show the session's copyTotal and copyDone.
            session_.OnCopyProgress(message.wParam, message.lParam);
            if (phase_ == Phase::Install && message.wParam == kCopyVerifying) {
                display_.Begin(installingLabel_, "verifying");
            } else if (phase_ == Phase::Install) {
                display_.SetTotal(static_cast<std::uint64_t>(session_.copyTotal));
                display_.SetDone(static_cast<std::uint64_t>(session_.copyDone));
            }
            break;
        case WM_DOWNLOAD_DONE:
            // The session records the end of the downloads before the client is told to finish the
            // installs.
            session_.OnDownloadDone();
            client_.FinishInstalls();
            break;
        case WM_INSTALL_DONE:
            HandleInstallDone();
            break;
        default:
            break;
        }
    }

    void HandleItemStatus(const Message& message)
    {
        // A true result is treated as an out-of-memory stop: downloads are stopped and no row
        // status is shown for this message.
        if (session_.OnItemStatus(message.wParam, message.lParam, message.text)) {
            client_.StopDownloads();
            display_.Event(context_.Text(text::kStatusNotInstalled, "Error") +
                           ": the download stopped (out of memory)");
            return;
        }
        // lParam is the row index. A status for a row not in the list is ignored.
        const int row = static_cast<int>(message.lParam);
        if (!session_.list.HasRow(row)) {
            return;
        }
        const SoftwareRow& shown = session_.list.Row(row);
        const std::string label = PackageLabel(shown.name, shown.offered, shown.language);
        switch (static_cast<ItemStatus>(message.wParam)) {
        case ItemStatus::DownloadStarted:
            // Begin resets the display's counters, so each package's bar starts empty.
            // installingLabel_ keeps the name so the verifying step can restart the display under
            // it.
            phase_ = Phase::Download;
            display_.Begin(label, "downloading");
            break;
        case ItemStatus::Downloaded:
            display_.Event(label + ": " + context_.Text(text::kStatusReceived, "Received"));
            break;
        case ItemStatus::InstallStarted:
            phase_ = Phase::Install;
            installingLabel_ = label;
            display_.Begin(label, "installing");
            break;
        case ItemStatus::Installed:
            display_.Event(label + ": " + context_.Text(text::kStatusInstalled, "Installed"));
            break;
        case ItemStatus::DownloadFailed:
            display_.Event(label + ": " + context_.Text(text::kStatusFailed, "Failed") +
                           " (download)");
            break;
        case ItemStatus::InstallFailed:
            display_.Event(label + ": " + context_.Text(text::kStatusNotInstalled, "Error") + " (" +
                           message.text + ")");
            break;
        default:
            break;
        }
    }

    // The run's end: the failed downloads may be fetched again once more when the user says
    // so; without a terminal to ask on, they are not.
    void HandleInstallDone()
    {
        // The argument is true when the failed queue is empty, i.e. when no download failed.
        switch (session_.OnInstallDone(client_.failedQueue.IsEmpty() != 0)) {
        case InstallDoneAction::Ignore:
            return;
        case InstallDoneAction::AskRetry:
            if (Confirm(context_.Text(text::kRetryQuestion, "Retry the failed downloads?"),
                        false) == Confirmation::Yes) {
                // A retry returns before FinishRun and before clearing the failed queue, which
                // BeginRetry reads.
                Retry();
                return;
            }
            break;
        case InstallDoneAction::Finish:
            break;
        }
        // FinishRun gets the serial kept by Run. The failed queue is cleared afterwards, so its
        // items are not carried past this run.
        session_.FinishRun(context_.Data(), serial_);
        client_.failedQueue.Clear();
    }

    // The retry rebuilds the rows from the failed items alone, as the online page does; the
    // session keeps the outcome of every package of the run for the summary.
    void Retry()
    {
        session_.BeginRetry(client_.failedQueue, client_.pendingQueue);
        if (!StartWorkers()) {
            // If the retry's workers cannot start, the run is finished here with the outcomes it
            // has, so it still reaches the summary.
            session_.FinishRun(context_.Data(), serial_);
        }
    }

    // Names every package the session found not installed, with the reason.
    int Summarise()
    {
        // With 5 packages and 1 failure, this prints "4 of 5 installed." and returns kExitFailure.
        // Any failure fails the command.
        const auto& packages = session_.RunPackages();
        std::size_t failures = 0;
        for (const RunPackage& package : packages) {
            context_.Report().AddPackage(
                {package.name, package.version, package.language, {}, package.installed,
                 package.reason});
            if (!package.installed) {
                ++failures;
                ReportError(PackageLabel(package.name, package.version, package.language) +
                            " was not installed: " + package.reason);
            }
        }
        // Written through Event, so the status line is cleared first.
        display_.Event(context_.Text(text::kUpdateFinished, "Update finished.") + " " +
                       std::to_string(packages.size() - failures) + " of " +
                       std::to_string(packages.size()) + " installed.");
        return failures == 0 ? kExitSuccess : kExitFailure;
    }

    CliContext& context_;
    UpdateClient& client_;
    RecordingTarget& target_;
    const UpdateOptions& options_;
    NetUpdateSession session_;
    std::string serial_; // the card being updated
    ProgressDisplay display_;
    Phase phase_ = Phase::None;
    std::string installingLabel_; // the package being installed
};

int CheckCredentials(const CliContext& context, const UpdateOptions& options)
{
    // Runs before any card is chosen or network is used. A missing user name or a short password
    // ends with kExitUsage.
    const SignInInputProblem problem = CheckSignInInput(options.user, options.password);
    switch (problem) {
    case SignInInputProblem::None:
        return kExitSuccess;
    case SignInInputProblem::UserMissing:
        ReportError(context.Text(SignInInputTextId(problem), "Please enter your user name."));
        break;
    case SignInInputProblem::PasswordTooShort:
        // An empty password falls under the short-password case but gets its own line, naming
        // where a password can come from.
        ReportError(options.password.empty()
                        ? "no password: give --password or set KORVEX_PASSWORD"
                        : context.Text(SignInInputTextId(problem),
                                       "The password must be at least 6 characters long."));
        break;
    }
    return kExitUsage;
}

} // namespace

int RunUpdateCommand(CliContext& context, const UpdateOptions& options)
{
    if (const int status = CheckCredentials(context, options); status != kExitSuccess) {
        return status;
    }
    // A dry run writes nothing to the card, so a read-only card will do.
    const auto card = context.ChooseCard(options.serial, /*forWriting=*/!options.dryRun);
    if (!card) {
        return kExitFailure;
    }
    // Interrupts are caught only once a card is chosen, just before the sign-in and download loops
    // that poll Interrupted.
    CatchInterrupts();

    const CGlobalData& data = context.Data();
    UpdateClientSettings settings;
    settings.dataDir = data.dataDir;
    // A dry run keeps the software list it fetches in a folder of its own, removed at the end,
    // so the download folder stays as it was. It outlives the client and its workers.
    std::optional<ScratchFolder> scratch;
    if (options.dryRun) {
        // The folder is built inside the optional declared before target and client, so it is
        // destroyed after both.
        scratch.emplace(".dry-run-");
        if (scratch->Path().empty()) {
            ReportError("no private temporary folder for the dry run could be made");
            return kExitFailure;
        }
        settings.dataDir = scratch->Path();
    }
    settings.resourceLangId = data.resourceLangId;
    settings.server = data.serverAddress;
    settings.caFile = data.caFile;
    settings.texts = context.Texts();
    settings.verifyInstalls = options.verify;
    // The target outlives the client: destroying the client stops its workers, which may
    // still be posting until then.
    RecordingTarget target;
    UpdateClient client(std::move(settings));
    // The UpdateRun is a temporary. It and its display end when Run returns, before client and
    // target.
    return UpdateRun(context, client, target, options).Run(*card);
}

} // namespace korvex::cli
