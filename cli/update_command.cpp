// `update`: sign in, show what the server has that is newer, download and install it.

#include "core/messages.h"
#include "cli/commands.h"
#include "cli/confirm.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/progress_display.h"
#include "cli/queue_target.h"
#include "cli/update_offers.h"
#include "online/net_update_texts.h"
#include "online/software_list.h"
#include "online/update_client.h"
#include "platform/code_page.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace korvex::cli {

namespace {

constexpr std::chrono::milliseconds kPollInterval{250};
constexpr std::size_t kShortestPassword = 6;

// Waits for the next message, redrawing nothing; returns nothing only on an interrupt.
std::optional<Message> NextMessage(QueueTarget& target)
{
    while (!Interrupted()) {
        if (auto message = target.Next(kPollInterval)) {
            return message;
        }
    }
    return std::nullopt;
}

// Signs in and fetches the software list; on success the listed packages, otherwise the
// exit status with the reason already reported.
struct SignInResult {
    std::vector<UpdateItem> listed;
    int status = kExitSuccess;
};

std::string ServerFailureText(const CliContext& context, ServerStatus status, std::int64_t sub)
{
    if (status == ServerStatus::LoginFailed &&
        sub == static_cast<std::int64_t>(LoginFailure::Refused)) {
        return context.Text(net_update_text::kLoginRefused,
                            "Sign-in refused. Check your user name and password.");
    }
    if ((status == ServerStatus::LoginFailed &&
         sub == static_cast<std::int64_t>(LoginFailure::NotSent)) ||
        status == ServerStatus::BadServerAddress || status == ServerStatus::NoSession) {
        return context.Text(net_update_text::kServerUnreachable, "Cannot reach the update server.");
    }
    return context.Text(net_update_text::kRequestFailed,
                        "The request could not be completed. Please try again later.") +
           " (server status " + std::to_string(static_cast<std::int64_t>(status)) + ")";
}

SignInResult SignIn(CliContext& context, UpdateClient& client, QueueTarget& target,
                    const UpdateOptions& options, const CardInfo& card)
{
    const CGlobalData& data = context.Data();
    std::printf("%s\n", context.Text(net_update_text::kSigningIn, "Signing in...").c_str());
    if (!client.StartLogin(options.user, options.password, card.serial, card.drive,
                           data.deviceLanguage, &target)) {
        ReportError(
            context.Text(net_update_text::kRequestFailed, "The request could not be completed."));
        return {{}, kExitFailure};
    }
    while (const auto message = NextMessage(target)) {
        if (message->id != WM_SERVER_STATUS) {
            continue;
        }
        const auto status = static_cast<ServerStatus>(message->wParam);
        if (status == ServerStatus::LoginAccepted || status == ServerStatus::ListRequestSending) {
            continue;
        }
        if (status != ServerStatus::ListComplete) {
            client.StopLogin();
            ReportError(ServerFailureText(context, status, message->lParam));
            const bool local = status == ServerStatus::FolderNotCreated ||
                               status == ServerStatus::ListFileNotCreated;
            return {{}, local ? kExitFailure : kExitServerFailed};
        }
        // The session stays open: the downloads go through it.
        SignInResult result;
        UpdateItem item;
        while (client.pendingQueue.Pop(item)) {
            result.listed.push_back(item);
        }
        return result;
    }
    client.StopLogin();
    ReportError("interrupted");
    return {{}, kExitFailure};
}

// Keeps the offers of the named makes (all when none is named); names a make without one.
std::vector<Offer> ChosenOffers(std::vector<Offer> offers, const std::vector<std::string>& makes)
{
    if (makes.empty()) {
        return offers;
    }
    std::erase_if(offers, [&makes](const Offer& offer) {
        return std::none_of(makes.begin(), makes.end(), [&offer](const std::string& make) {
            return platform::EqualsIgnoreAsciiCase(make, offer.make);
        });
    });
    for (const std::string& make : makes) {
        if (std::none_of(offers.begin(), offers.end(), [&make](const Offer& offer) {
                return platform::EqualsIgnoreAsciiCase(make, offer.make);
            })) {
            std::printf("No newer version of %s is offered.\n", make.c_str());
        }
    }
    return offers;
}

void PrintOffers(const std::vector<Offer>& offers)
{
    std::printf("%-20s %-8s %-12s %s\n", "MAKE", "LANGUAGE", "INSTALLED", "OFFERED");
    for (const Offer& offer : offers) {
        std::printf("%-20s %-8s %-12s %s\n", offer.make.c_str(), offer.language.c_str(),
                    offer.installed.empty() ? "-" : offer.installed.c_str(), offer.offered.c_str());
    }
}

std::string PackageLabel(const Offer& offer)
{
    return offer.make + " " + offer.offered + " " + offer.language;
}

// Follows the download and install workers of one run and reports each package.
class UpdateRun {
public:
    UpdateRun(CliContext& context, UpdateClient& client, QueueTarget& target,
              std::vector<Offer> offers)
        : context_(context), client_(client), target_(target), offers_(std::move(offers)),
          outcome_(offers_.size())
    {
    }

    int Run()
    {
        for (std::size_t row = 0; row < offers_.size(); ++row) {
            const Offer& offer = offers_[row];
            // The make goes in lower case, as the online page queues it: the card's folders
            // and the installer's recognition of the device's own software expect that.
            client_.pendingQueue.Push(QueuedItem(platform::AsciiLower(offer.make), offer.offered,
                                                 offer.language, static_cast<int>(row)));
        }
        if (!client_.StartDownloadWorker(&target_) || !client_.StartInstallWorker()) {
            client_.StopDownloads();
            ReportError(context_.Text(net_update_text::kStatusFailed, "Failed") +
                        ": the update could not be started");
            return kExitFailure;
        }
        FollowWorkers();
        return Summarise();
    }

private:
    struct Outcome {
        bool installed = false;
        std::string reason = "it was not downloaded";
    };
    enum class Phase { None, Download, Install };

    void FollowWorkers()
    {
        bool stopping = false;
        for (;;) {
            const auto message = target_.Next(kPollInterval);
            if (Interrupted() && !stopping) {
                stopping = true;
                display_.Event("Interrupted: finishing the package in hand, then stopping.");
                client_.StopDownloads();
            }
            if (!message) {
                continue;
            }
            if (message->id == WM_INSTALL_DONE) {
                return;
            }
            Handle(*message);
        }
    }

    void Handle(const Message& message)
    {
        switch (message.id) {
        case WM_ITEM_STATUS:
            HandleItemStatus(static_cast<ItemStatus>(message.wParam), message.lParam, message.text);
            break;
        case WM_DOWNLOAD_SIZE:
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
            HandleCopyProgress(message.wParam, message.lParam);
            break;
        case WM_DOWNLOAD_DONE:
            client_.FinishInstalls();
            break;
        default:
            break;
        }
    }

    // reason: why an install failed, as the installer says it.
    void HandleItemStatus(ItemStatus status, std::int64_t row, const std::string& reason)
    {
        if (status == ItemStatus::WorkerFailed) {
            client_.StopDownloads();
            display_.Event(context_.Text(net_update_text::kStatusNotInstalled, "Error") +
                           ": the download stopped (out of memory)");
            return;
        }
        if (row < 0 || static_cast<std::size_t>(row) >= offers_.size()) {
            return;
        }
        const std::string label = PackageLabel(offers_[static_cast<std::size_t>(row)]);
        Outcome& outcome = outcome_[static_cast<std::size_t>(row)];
        switch (status) {
        case ItemStatus::DownloadStarted:
            phase_ = Phase::Download;
            display_.Begin(label, "downloading");
            break;
        case ItemStatus::Downloaded:
            display_.Event(label + ": " +
                           context_.Text(net_update_text::kStatusReceived, "Received"));
            break;
        case ItemStatus::InstallStarted:
            phase_ = Phase::Install;
            copyDone_ = 0;
            installingLabel_ = label;
            display_.Begin(label, "installing");
            break;
        case ItemStatus::Installed:
            outcome.installed = true;
            outcome.reason.clear();
            display_.Event(label + ": " +
                           context_.Text(net_update_text::kStatusInstalled, "Installed"));
            break;
        case ItemStatus::DownloadFailed:
            outcome.reason = "the download failed";
            display_.Event(label + ": " + context_.Text(net_update_text::kStatusFailed, "Failed") +
                           " (download)");
            break;
        case ItemStatus::InstallFailed:
            outcome.reason = reason;
            display_.Event(label + ": " +
                           context_.Text(net_update_text::kStatusNotInstalled, "Error") + " (" +
                           outcome.reason + ")");
            break;
        default:
            break;
        }
    }

    void HandleCopyProgress(std::int64_t kind, std::int64_t bytes)
    {
        if (phase_ != Phase::Install || bytes < 0) {
            return;
        }
        if (kind == kCopyTotal) {
            display_.SetTotal(static_cast<std::uint64_t>(bytes));
        } else if (kind == kCopyBytes) {
            copyDone_ += static_cast<std::uint64_t>(bytes);
            display_.SetDone(copyDone_);
        } else if (kind == kCopyVerifying) {
            display_.Begin(installingLabel_, "verifying");
        }
    }

    int Summarise()
    {
        int failures = 0;
        for (std::size_t row = 0; row < offers_.size(); ++row) {
            if (!outcome_[row].installed) {
                ++failures;
                ReportError(PackageLabel(offers_[row]) +
                            " was not installed: " + outcome_[row].reason);
            }
        }
        display_.Event(context_.Text(net_update_text::kUpdateFinished, "Update finished.") + " " +
                       std::to_string(offers_.size() - static_cast<std::size_t>(failures)) +
                       " of " + std::to_string(offers_.size()) + " installed.");
        return failures == 0 ? kExitSuccess : kExitFailure;
    }

    CliContext& context_;
    UpdateClient& client_;
    QueueTarget& target_;
    const std::vector<Offer> offers_;
    std::vector<Outcome> outcome_;
    ProgressDisplay display_;
    Phase phase_ = Phase::None;
    std::uint64_t copyDone_ = 0;
    std::string installingLabel_;
};

int CheckCredentials(const CliContext& context, const UpdateOptions& options)
{
    if (options.user.empty()) {
        ReportError(context.Text(net_update_text::kUserMissing, "Please enter your user name."));
        return kExitUsage;
    }
    if (options.password.size() < kShortestPassword) {
        ReportError(options.password.empty()
                        ? "no password: give --password or set KORVEX_PASSWORD"
                        : context.Text(net_update_text::kPasswordTooShort,
                                       "The password must be at least 6 characters long."));
        return kExitUsage;
    }
    return kExitSuccess;
}

} // namespace

int RunUpdateCommand(CliContext& context, const UpdateOptions& options)
{
    if (const int status = CheckCredentials(context, options); status != kExitSuccess) {
        return status;
    }
    const auto card = context.ChooseWritableCard(options.serial);
    if (!card) {
        return kExitFailure;
    }
    context.SelectCard(*card);
    CatchInterrupts();

    const CGlobalData& data = context.Data();
    UpdateClientSettings settings;
    settings.dataDir = data.dataDir;
    settings.resourceLangId = data.resourceLangId;
    settings.server = data.serverAddress;
    settings.texts = context.Texts();
    settings.verifyInstalls = options.verify;
    // The target outlives the client: destroying the client stops its workers, which may
    // still be posting until then.
    QueueTarget target;
    UpdateClient client(std::move(settings));
    SignInResult signIn = SignIn(context, client, target, options, *card);
    if (signIn.status != kExitSuccess) {
        return signIn.status;
    }
    std::printf("%s\n",
                context.Text(net_update_text::kLoginAccepted, "Signed in successfully.").c_str());

    const std::vector<Offer> offers =
        ChosenOffers(NewerOffers(signIn.listed, data.installedMakes,
                                 {data.deviceLanguage, data.deviceSoftwareVersion}),
                     options.makes);
    if (offers.empty()) {
        std::printf("The software on the card is up to date.\n");
        return kExitSuccess;
    }
    PrintOffers(offers);
    const Confirmation confirmation =
        Confirm("Install " + std::to_string(offers.size()) + " package(s)?", options.assumeYes);
    if (confirmation != Confirmation::Yes) {
        return RefusalStatus(confirmation);
    }
    return UpdateRun(context, client, target, offers).Run();
}

} // namespace korvex::cli
