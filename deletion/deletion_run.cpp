#include "deletion/deletion_run.h"

#include <exception>
#include <system_error>
#include <utility>

#include "core/message_target.h"
#include "core/messages.h"
#include "card/card_layout.h"
#include "deletion/language_files.h"

namespace korvex {

DeletionRun::DeletionRun(MessageTarget& target) : target_(target) {}

DeletionRun::~DeletionRun()
{
    StopAndWait();
}

int DeletionRun::Start(std::string vehiclesRoot, std::string rowDoneSuffix)
{
    if (running_) {
        return 0;
    }
    if (worker_.joinable()) {
        worker_.join(); // has posted its final report and is only returning
    }
    // A stop meant for the previous run (asked when it had already ended) is no reason to
    // stop this one.
    stop_.Reset();
    running_ = true;
    try {
        worker_ =
            std::thread([this, root = std::move(vehiclesRoot), suffix = std::move(rowDoneSuffix)] {
                DeletionWorker(root, suffix);
            });
    } catch (const std::system_error&) {
        running_ = false;
        return 0;
    }
    return 1;
}

void DeletionRun::RequestStop()
{
    stop_.Signal();
}

void DeletionRun::StopAndWait()
{
    if (worker_.joinable()) {
        stop_.Signal();
        worker_.join();
    }
    stop_.Reset();
}

void DeletionRun::DeletionWorker(const std::string& vehiclesRoot, const std::string& rowDoneSuffix)
{
    target_.Post(WM_DELETE_STATUS, kDeleteStarted, 0);
    try {
        for (;;) {
            if (stop_.Wait() || queue_.IsEmpty()) {
                Finish(kDeleteFinished);
                return;
            }
            UpdateItem item;
            if (!queue_.Pop(item)) {
                continue;
            }
            if (!DeleteRow(vehiclesRoot, item)) {
                Finish(kDeleteFailed);
                return;
            }
            target_.Post(
                Message{WM_DELETE_STATUS, kDeleteRowDone, 0,
                        item.name + "_" + item.version + "_" + item.language + rowDoneSuffix});
        }
    } catch (const std::exception&) {
        Finish(kDeleteFailed);
    }
}

bool DeletionRun::DeleteRow(const std::string& vehiclesRoot, const UpdateItem& item)
{
    return DeleteLanguageFiles(VersionFolder(vehiclesRoot, item.name, item.version), item.language);
}

void DeletionRun::Finish(std::int64_t report)
{
    stop_.Reset();
    running_ = false;
    target_.Post(WM_DELETE_STATUS, report, 0);
}

} // namespace korvex
