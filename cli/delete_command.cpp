// `delete`: delete one language of one installed version from the card, with the deletion
// page's engine: its rows, its queue and its run.

#include "card/card_layout.h"
#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "cli/confirm.h"
#include "cli/exit_status.h"
#include "core/messages.h"
#include "core/recording_target.h"
#include "deletion/deletion_rows.h"
#include "deletion/deletion_run.h"
#include "deletion/deletion_texts.h"
#include "platform/code_page.h"

#include <chrono>
#include <cstdio>

namespace korvex::cli {

namespace {

// How long the run's next report is awaited before waiting again.
constexpr std::chrono::milliseconds kReportWait{100};

// Used both when the make is refused up front and when queueing leaves no row.
constexpr std::string_view kProtectedText = "the display unit's software cannot be deleted";

// Runs the queued row on the deletion run, which reports to `reports`, and shows its reports
// until it has ended. Returns why the row's files are not all gone; empty when they are.
std::string RunDeletion(const CliContext& context, DeletionRun& run, RecordingTarget& reports,
                        const std::string& vehiclesRoot, const std::string& versionFolder)
{
    // The default texts are the fallbacks for each library text, so the run's row messages are
    // translated whenever a library has them.
    const DeletionRowTexts defaults;
    const DeletionRowTexts texts{context.Text(deletion_text::kRowDoneSuffixId, defaults.deleted),
                                 context.Text(deletion_text::kFilesLeftId, defaults.filesLeft)};
    // Only a start result of 1 counts as started; any other value ends the deletion before a
    // report is awaited.
    if (run.Start(vehiclesRoot, texts) != 1) {
        const std::string failure = "the deletion could not be started";
        ReportError(failure);
        return failure;
    }
    std::string failure;
    for (;;) {
        // A timeout yields nothing and the loop waits again. The loop returns only on Finished or
        // Failed, so it keeps waiting until the run sends one of them.
        const std::optional<Message> report = reports.Next(kReportWait);
        if (!report || report->id != WM_DELETE_STATUS) {
            continue;
        }
        switch (report->wParam) {
        case kDeleteRowDone:
            // A positive lParam marks a row whose files were not all removed; its text becomes the
            // failure, and a later failing row replaces it.
            if (report->lParam > 0) {
                ReportError(report->text);
                failure = report->text;
            } else {
                PrintLine(report->text);
            }
            break;
        case kDeleteFinished:
            // The finish line is printed only when no row failed, since a failed row has already
            // written its own error.
            if (failure.empty()) {
                PrintLine(context.Text(deletion_text::kFinishedId, "Deletion finished."));
            }
            return failure;
        case kDeleteFailed:
            // Failed ends the run at once, naming the version folder that could not be read.
            failure =
                context.Text(deletion_text::kFailedId, "A software folder could not be read.") +
                " (" + versionFolder + ")";
            ReportError(failure);
            return failure;
        default:
            break;
        }
    }
}

} // namespace

int RunDeleteCommand(CliContext& context, const DeleteOptions& options)
{
    DeleteOptions wanted = options;
    // Example: --language en becomes EN, so the row lookup matches the card's codes.
    wanted.language = platform::AsciiUpper(options.language); // codes are upper case on cards
    // Protected makes are refused as a usage error before any card is chosen.
    if (IsProtectedMake(wanted.make)) {
        ReportError(kProtectedText);
        return kExitUsage;
    }
    const auto card = context.ChooseCard(options.serial);
    if (!card) {
        return kExitFailure;
    }
    // Selecting loads the installed makes that the row lookup below searches.
    context.SelectCard(*card);
    context.Report().SetCard(*card);
    const std::string label = wanted.make + " " + wanted.version + " " + wanted.language;
    const std::optional<DeletionRow> row =
        FindDeletionRow(DeletionRowsFor(context.Data().installedMakes), wanted.make, wanted.version,
                        wanted.language);
    if (!row) {
        ReportError(label + " is not installed on the card at " + card->drive);
        return kExitFailure;
    }
    // The card is chosen without the writing check, so a missing row is reported before a
    // read-only card is.
    if (card->readOnly) {
        ReportError("the memory card at " + card->drive +
                    " is read-only: nothing can be deleted; nothing was changed");
        return kExitFailure;
    }
    const Confirmation confirmation =
        Confirm(context.Text(deletion_text::kConfirmId,
                             "Delete the checked software from the memory card?") +
                    " (" + label + ")",
                options.assumeYes);
    if (confirmation != Confirmation::Yes) {
        return RefusalStatus(confirmation);
    }

    RecordingTarget reports;
    DeletionRun run(reports);
    // Zero queued rows gets the protected-make text and the usage status.
    if (QueueCheckedRows({*row}, run.Queue()) == 0) {
        ReportError(kProtectedText);
        return kExitUsage;
    }
    const std::string vehiclesRoot = VehiclesFolder(card->drive);
    const std::string versionFolder = VersionFolder(vehiclesRoot, row->make, row->version);
    const std::string failure = RunDeletion(context, run, reports, vehiclesRoot, versionFolder);
    // One outcome is recorded either way; the failure text is the reason, empty on success.
    context.Report().AddPackage(
        {row->make, row->version, row->language, {}, failure.empty(), failure});
    return failure.empty() ? kExitSuccess : kExitFailure;
}

} // namespace korvex::cli
