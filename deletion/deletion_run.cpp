/*
 * Runs the deletion worker on a WorkerThread. Start hands the root and texts to a thread that pops
 * queued rows, deletes each row's language files and posts WM_DELETE_STATUS reports to the target.
 * Finish marks the worker finished before its final post, and the destructor waits for the thread,
 * which uses this object's queue and target.
 */
#include "deletion/deletion_run.h"

#include <exception>
#include <utility>

#include "core/message_target.h"
#include "core/messages.h"
#include "core/text_source.h"
#include "card/card_layout.h"
#include "deletion/language_files.h"

namespace korvex {

namespace {

// How a finished row is named to the user: deleted, or with the files that are left.
std::string RowText(const UpdateItem& item, int leftOver, const DeletionRowTexts& texts)
{
    // For example, arvena, V10.10 and EN with no files left give "arvena_V10.10_EN deleted.". With
    // 2 files left, the default texts give "arvena_V10.10_EN: 2 file(s) could not be deleted.".
    const std::string row = item.name + "_" + item.version + "_" + item.language;
    if (leftOver == 0) {
        return row + texts.deleted;
    }
    return FillPlaceholders(texts.filesLeft, {row, std::to_string(leftOver)});
}

} // namespace

DeletionRun::DeletionRun(MessageTarget& target) : target_(target) {}

DeletionRun::~DeletionRun()
{
    // Waiting here keeps the thread from running on after queue_ and target_ are gone.
    StopAndWait();
}

int DeletionRun::Start(std::string vehiclesRoot, DeletionRowTexts texts)
{
    // A second Start while a worker runs is refused, leaving its queue and root untouched.
    if (worker_.IsRunning()) {
        return 0;
    }
    // Start clears a stop meant for the previous run (asked when it had already ended): it is
    // no reason to stop this one.
    const bool started = worker_.Start([this, root = std::move(vehiclesRoot),
                                        texts = std::move(texts)] { DeletionWorker(root, texts); });
    // A failed thread start also reports 0.
    return started ? 1 : 0;
}

void DeletionRun::RequestStop()
{
    worker_.RequestStop();
}

void DeletionRun::StopAndWait()
{
    worker_.Stop();
}

void DeletionRun::DeletionWorker(const std::string& vehiclesRoot, const DeletionRowTexts& texts)
{
    // The start report goes out before any row, so the page sees it first.
    worker_.Post(&target_, WM_DELETE_STATUS, kDeleteStarted, 0);
    try {
        for (;;) {
            // Stop and emptiness are tested only between rows, so a row already popped is always
            // deleted and reported.
            if (worker_.StopRequested() || queue_.IsEmpty()) {
                Finish(kDeleteFinished);
                return;
            }
            UpdateItem item;
            // A failed Pop loops back to the test above rather than ending the run.
            if (!queue_.Pop(item)) {
                continue;
            }
            const std::optional<int> leftOver = DeleteRow(vehiclesRoot, item);
            // A folder that cannot be listed ends the run at once; the rows still queued are not
            // removed here.
            if (!leftOver) {
                Finish(kDeleteFailed);
                return;
            }
            worker_.Post(&target_, Message{WM_DELETE_STATUS, kDeleteRowDone, *leftOver,
                                           RowText(item, *leftOver, texts)});
        }
    } catch (const std::exception&) {
        // Any std::exception thrown while deleting also ends the run with the failure report.
        Finish(kDeleteFailed);
    }
}

std::optional<int> DeletionRun::DeleteRow(const std::string& vehiclesRoot, const UpdateItem& item)
{
    return DeleteLanguageFiles(VersionFolder(vehiclesRoot, item.name, item.version), item.language);
}

void DeletionRun::Finish(std::int64_t report)
{
    // Marking finished before posting ensures IsRunning() is already false when the page handles
    // the final report, so it can start a new run from that handler.
    worker_.MarkFinished();
    worker_.Post(&target_, WM_DELETE_STATUS, report, 0);
}

} // namespace korvex
