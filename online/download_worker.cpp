#include "core/messages.h"
#include "online/download_file.h"
#include "online/server_keys.h"
#include "online/software_list.h"
#include "online/update_client.h"
#include "platform/code_page.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <new>

namespace korvex {

namespace {

constexpr int kDownloadAttempts = 3;
// A failing server gets a moment before it is asked again; the first attempt goes at once.
constexpr std::chrono::milliseconds kPauseBeforeRetry{300};
// A package name the server can be asked for: the request body holds at most 4096 bytes.
constexpr std::size_t kLongestRequestName = 4095;
// Package sizes are 32-bit numbers on the device and in the package format.
constexpr std::uint64_t kLargestPackage = std::numeric_limits<std::uint32_t>::max();

std::int64_t WholeSecondsNow()
{
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

// Receives one package answer into its download file, checks the package magic at its start and
// reports the size and, every two seconds or so, the progress.
class PackageAnswer : public HttpAnswerSink {
public:
    using Report = std::function<void(std::uint32_t id, std::int64_t wParam, std::int64_t lParam)>;

    PackageAnswer(std::string path, std::int32_t row, Report report)
        : path_(std::move(path)), row_(row), report_(std::move(report))
    {
    }

    bool OnHeaders(std::optional<std::uint64_t> contentLength) override
    {
        if (!contentLength) {
            return false; // a package answer always says its size
        }
        if (!CreateFile()) {
            fileNotCreated_ = true;
            return false;
        }
        total_ = *contentLength;
        report_(WM_DOWNLOAD_SIZE, static_cast<std::int64_t>(total_), 0);
        lastReport_ = WholeSecondsNow();
        if (total_ > kLargestPackage) {
            bad_ = true;
            return false;
        }
        return true;
    }

    bool OnBody(std::string_view bytes) override
    {
        if (bytes.size() > total_ - received_) {
            bad_ = true; // more than the answer announced
            return false;
        }
        if (!MagicSoFarMatches(bytes) || !file_.Write(bytes)) {
            bad_ = true;
            return false;
        }
        received_ += bytes.size();
        const std::int64_t now = WholeSecondsNow();
        if (now - lastReport_ > 1) {
            lastReport_ = now;
            report_(WM_DOWNLOAD_PROGRESS, row_, static_cast<std::int64_t>(received_));
        }
        return true;
    }

    bool FileCreated() const { return file_.IsOpen(); }
    bool FileNotCreated() const { return fileNotCreated_; }

    // True when the whole announced answer arrived and looks like a package. An empty answer
    // counts: the installer refuses it later.
    bool Complete() const
    {
        return !bad_ && received_ == total_ && (received_ == 0 || received_ >= 2);
    }

    bool Commit() { return file_.Commit(); }
    void Discard() { file_.Discard(); }

private:
    bool CreateFile() { return file_.Create(path_) || file_.Create(path_); }

    // Checks the first two body bytes against the package magic "QZ", however the body was
    // split into blocks.
    bool MagicSoFarMatches(std::string_view bytes)
    {
        static constexpr std::string_view kMagic = "QZ";
        for (std::size_t i = 0; i < bytes.size() && received_ + i < kMagic.size(); ++i) {
            if (bytes[i] != kMagic[received_ + i]) {
                return false;
            }
        }
        return true;
    }

    const std::string path_;
    const std::int32_t row_;
    const Report report_;
    DownloadFile file_;
    std::uint64_t total_ = 0;
    std::uint64_t received_ = 0;
    std::int64_t lastReport_ = 0;
    bool bad_ = false;
    bool fileNotCreated_ = false;
};

} // namespace

enum class UpdateClient::AttemptResult {
    Downloaded, // complete; the package lies under its name
    Failed,     // the answer was no complete package: reported, and the next attempt follows
    NotSent,    // no package answer came at all: the next attempt follows without a report
    GiveUp,     // no attempt can succeed: the item fails at once
    Stopped,    // the worker was stopped
};

void UpdateClient::PostFromDownloadWorker(std::uint32_t id, std::int64_t wParam,
                                          std::int64_t lParam)
{
    downloadWorker_.Post(page_, id, wParam, lParam);
}

int UpdateClient::DownloadWorker(const std::string& cardRoot)
{
    try {
        downloadedQueue.Clear();
        failedQueue.Clear();
        UpdateItem item;
        while (!downloadWorker_.StopRequested() && pendingQueue.Pop(item)) {
            if (item.name == "TolvaDisplay") {
                continue; // never installed from the server
            }
            FillPackagePaths(item, cardRoot);
            DownloadItem(item);
        }
        if (downloadWorker_.StopRequested()) {
            return 0;
        }
        downloadWorker_.MarkFinished();
        PostFromDownloadWorker(WM_DOWNLOAD_DONE, 0, 0);
    } catch (const std::bad_alloc&) {
        downloadWorker_.MarkFinished();
        PostFromDownloadWorker(WM_ITEM_STATUS, static_cast<std::int64_t>(ItemStatus::WorkerFailed),
                               0);
    }
    return 0;
}

// Downloads one item with up to three attempts, then hands it to the install worker or, when
// every attempt failed, to failedQueue.
void UpdateClient::DownloadItem(UpdateItem& item)
{
    auto postStatus = [this, &item](ItemStatus status) {
        PostFromDownloadWorker(WM_ITEM_STATUS, static_cast<std::int64_t>(status), item.row);
    };
    for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
        postStatus(ItemStatus::DownloadStarted);
        if (attempt > 0 && !downloadWorker_.Pause(kPauseBeforeRetry)) {
            return;
        }
        const AttemptResult result = DownloadAttempt(item);
        if (result == AttemptResult::Stopped) {
            return;
        }
        if (result == AttemptResult::Downloaded) {
            // Reported before it is queued: once queued, the install worker may report the
            // item's installation at once, and the page must see the download first.
            postStatus(ItemStatus::Downloaded);
            downloadedQueue.Push(item);
            return;
        }
        if (result == AttemptResult::GiveUp) {
            break;
        }
        if (result == AttemptResult::Failed) {
            postStatus(ItemStatus::DownloadFailed);
        }
    }
    if (const auto path = DownloadPath(item)) {
        std::remove(path->c_str());
    }
    failedQueue.Push(item);
    postStatus(ItemStatus::DownloadFailed);
}

UpdateClient::AttemptResult UpdateClient::DownloadAttempt(const UpdateItem& item)
{
    const std::string requestName = platform::FromUtf8(item.fileName, codePage_);
    const auto path = DownloadPath(item);
    if (requestName.size() > kLongestRequestName || !path) {
        return AttemptResult::GiveUp;
    }
    std::string body(1, kDownloadRequestTag);
    body += requestName;

    PackageAnswer answer(*path, item.row,
                         std::bind_front(&UpdateClient::PostFromDownloadWorker, this));
    const HttpResult result = session_.Get(body, answer, downloadWorker_.StopRequest());
    if (result.outcome == HttpOutcome::Stopped || downloadWorker_.StopRequested()) {
        answer.Discard();
        return AttemptResult::Stopped;
    }
    if (answer.FileNotCreated()) {
        return AttemptResult::GiveUp;
    }
    if (!answer.FileCreated()) {
        return AttemptResult::NotSent;
    }
    if (result.outcome == HttpOutcome::Answered && answer.Complete() && answer.Commit()) {
        return AttemptResult::Downloaded;
    }
    answer.Discard();
    return AttemptResult::Failed;
}

} // namespace korvex
