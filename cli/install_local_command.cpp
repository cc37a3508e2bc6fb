// `install-local`: install the packages of a folder onto the card, with the local-update page's
// engine: its scan, its session and its install worker.

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "cli/confirm.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/progress_display.h"
#include "core/messages.h"
#include "core/recording_target.h"
#include "local/local_install_worker.h"
#include "local/local_update_session.h"
#include "local/package_scan.h"
#include "online/net_update_texts.h"
#include "package/install_problem.h"
#include "platform/card_volume.h"
#include "platform/file_system.h"

#include <chrono>
#include <cstdio>

namespace korvex::cli {

namespace {

// How often the run's messages are awaited before an interrupt is looked for again.
constexpr std::chrono::milliseconds kInterruptPoll{100};

// Why the install may not start, for the user.
std::string RefusalText(const CliContext& context, LocalInstallRefusal refusal)
{
    std::string_view fallback = "the install cannot start";
    switch (refusal) {
    case LocalInstallRefusal::NoDevice:
        fallback = "No device memory card found.";
        break;
    case LocalInstallRefusal::NotEnoughSpace:
        fallback = "Not enough space on the memory card.";
        break;
    case LocalInstallRefusal::NothingChecked:
        fallback = "No package to install.";
        break;
    case LocalInstallRefusal::None:
    case LocalInstallRefusal::Busy:
        break;
    }
    return context.Text(RefusalTextId(refusal), fallback);
}

// Shows a run's reports of single packages as they arrive.
class PackageReports {
public:
    PackageReports(CliContext& context, const LocalPackageList& packages)
        : context_(context), packages_(packages)
    {
    }

    void Show(const Message& message)
    {
        switch (message.id) {
        case WM_LOCAL_PACKAGE_STARTED:
            current_ = message.text;
            copied_ = 0;
            display_.Begin(current_, "installing", static_cast<std::uint64_t>(message.lParam));
            break;
        case WM_LOCAL_BYTES_COPIED:
            copied_ += static_cast<std::uint64_t>(message.lParam);
            display_.SetDone(copied_);
            break;
        case WM_LOCAL_VERIFYING:
            display_.Begin(current_, "verifying");
            break;
        case WM_LOCAL_PACKAGE_DONE:
            ShowDone(message.lParam == 1, message.text);
            break;
        default:
            break;
        }
    }

private:
    void ShowDone(bool installed, const std::string& reason)
    {
        context_.Report().AddPackage({TitleOf(current_), {}, {}, current_, installed, reason});
        if (installed) {
            display_.Event(current_ + ": " +
                           context_.Text(net_update_text::kStatusInstalled, "Installed"));
            return;
        }
        display_.Event(current_ + ": " +
                       context_.Text(net_update_text::kStatusNotInstalled, "Error"));
        ReportError(current_ + " was not installed: " + reason);
    }

    // The title the scan gave the package file.
    std::string TitleOf(const std::string& file) const
    {
        for (const LocalPackage& package : packages_) {
            if (FileNameOf(package.path) == file) {
                return package.title;
            }
        }
        return file;
    }

    CliContext& context_;
    const LocalPackageList& packages_;
    ProgressDisplay display_;
    std::string current_; // file name of the package being installed
    std::uint64_t copied_ = 0;
};

// Runs the job on the install worker and shows its reports until it has ended; an interrupt
// stops it after the package in hand. Returns how many packages were installed.
std::size_t RunInstall(CliContext& context, const LocalInstallJob& job)
{
    RecordingTarget reports;
    // No pause after the last package: there is no bar to look at once the run has ended.
    LocalInstallWorker worker(reports, context.Texts(), std::chrono::milliseconds(0));
    if (!worker.Start(job)) {
        ReportError("the install could not be started");
        return 0;
    }
    PackageReports shown(context, job.packages);
    bool stopAsked = false;
    for (;;) {
        if (Interrupted() && !stopAsked) {
            worker.RequestStop();
            stopAsked = true;
        }
        const std::optional<Message> message = reports.Next(kInterruptPoll);
        if (!message) {
            continue;
        }
        if (message->id != WM_LOCAL_INSTALL_DONE) {
            shown.Show(*message);
            continue;
        }
        const auto processed = static_cast<std::size_t>(message->wParam);
        const std::size_t failed = worker.Finish().size();
        for (std::size_t i = processed; i < job.packages.size(); ++i) {
            const LocalPackage& package = job.packages[i];
            context.Report().AddPackage(
                {package.title, {}, {}, FileNameOf(package.path), false, "interrupted"});
            ReportError(FileNameOf(package.path) + " was not installed: interrupted");
        }
        return processed - failed;
    }
}

} // namespace

int RunInstallLocalCommand(CliContext& context, const InstallLocalOptions& options)
{
    if (!platform::DirectoryExists(options.folder)) {
        ReportError("cannot read the folder " + options.folder);
        return kExitFailure;
    }
    LocalUpdateSession session(context.Texts());
    session.ChooseFolder(options.folder);
    session.ScanStarted();
    session.ScanEnded(ScanPackageFolder(options.folder, ScanSettingsForSystemLanguage()));
    for (const std::string& path : LeftOutCandidates(options.folder, session.Packages())) {
        context.Report().AddSkipped(FileNameOf(path), "not a package");
        PrintLine("Skipping " + FileNameOf(path) +
                  ": not a package (no valid package header or zip archive).");
    }
    const LocalPackageList& packages = session.Packages();
    if (packages.empty()) {
        ReportError("the folder " + options.folder + " holds no packages");
        return kExitFailure;
    }
    const auto card = context.ChooseWritableCard(options.serial);
    if (!card) {
        return kExitFailure;
    }
    session.ChooseCard(card->serial);
    context.Report().SetCard(*card);
    PrintLine("Packages for the card " + card->serial + " at " + card->drive + ":");
    for (const LocalPackage& package : packages) {
        PrintLine("  " + FileNameOf(package.path));
    }
    const Confirmation confirmation =
        Confirm("Install " + std::to_string(packages.size()) + " package(s)?", options.assumeYes);
    if (confirmation != Confirmation::Yes) {
        return RefusalStatus(confirmation);
    }
    LocalInstallJob job;
    const LocalInstallRefusal refusal = session.PrepareInstall(context.Data().cardList, job);
    if (refusal != LocalInstallRefusal::None) {
        ReportError(RefusalText(context, refusal));
        return kExitFailure;
    }
    // One run per card: say so before anything starts; the worker holds the lock for the run.
    if (platform::FolderLock(job.productFolder).Busy()) {
        ReportError(DescribeInstallProblem(InstallProblem::CardBusy, {}, context.Texts()));
        return kExitFailure;
    }
    job.verify = options.verify;
    CatchInterrupts();
    const std::size_t installed = RunInstall(context, job);
    PrintLine(Format("%zu of %zu installed.", installed, job.packages.size()));
    return installed == job.packages.size() ? kExitSuccess : kExitFailure;
}

} // namespace korvex::cli
