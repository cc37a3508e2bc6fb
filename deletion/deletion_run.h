#pragma once

#include <optional>
#include <string>

#include "core/item_queue.h"
#include "core/worker_thread.h"

namespace korvex {

class MessageTarget;

// The texts a run's row reports are made of.
struct DeletionRowTexts {
    std::string deleted = " deleted.";                              // follows a deleted row's name
    std::string filesLeft = "%1: %2 file(s) could not be deleted."; // %1 the row, %2 the count
};

// One deletion worker at a time with its queue and stop request. The page queues the checked
// rows and starts the worker; the worker deletes the language files of one row after the
// other and reports through WM_DELETE_STATUS:
//   1 when it starts,
//   2 after each row, with "<make>_<version>_<language>" followed by the deleted text in
//     Message::text and 0 in lParam; when some of the row's files could not be deleted, lParam
//     is their number and the text the files-left text, so that such a row is never said to be
//     deleted,
//   3 when the queue is empty or a stop was requested (tested before each row, so the row in
//     hand is always finished),
//  -1 when a version folder cannot be listed (the rows after it stay queued) or the work
//     failed.
// The final report (3 or -1) is the worker's last act: once it is posted, IsRunning() is false
// and a new run may start. A stopped worker still reports the row in hand and its end.
class DeletionRun {
public:
    explicit DeletionRun(MessageTarget& target);
    // Stops the worker after its current row and waits for it.
    ~DeletionRun();

    DeletionRun(const DeletionRun&) = delete;
    DeletionRun& operator=(const DeletionRun&) = delete;

    // The rows waiting for the worker.
    ItemQueue& Queue() { return queue_; }

    // Starts a worker on the queued rows below vehiclesRoot (ending in '/'). Returns 1 when it
    // was started. Returns 0, changing nothing, while the worker of an earlier run is still at
    // work (its queue and root must not change under it), and when no thread can be started.
    // A stop requested before the start does not reach the new worker.
    int Start(std::string vehiclesRoot, DeletionRowTexts texts);

    // Asks the worker to stop before its next row. Returns at once.
    void RequestStop();

    // Asks the worker to stop and waits until its thread has ended; the row in hand is
    // finished first.
    void StopAndWait();

    // True from Start until the worker has decided to post its final report.
    bool IsRunning() const { return worker_.IsRunning(); }

private:
    void DeletionWorker(const std::string& vehiclesRoot, const DeletionRowTexts& texts);
    // Deletes one row's files; how many could not go, or nothing when its version folder cannot
    // be listed.
    static std::optional<int> DeleteRow(const std::string& vehiclesRoot, const UpdateItem& item);
    void Finish(std::int64_t report);

    MessageTarget& target_;
    ItemQueue queue_;
    WorkerThread worker_{ReportsAfterStop::Delivered};
};

} // namespace korvex
