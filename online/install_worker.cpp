#include "core/messages.h"
#include "card/card_layout.h"
#include "package/install_package.h"
#include "online/update_client.h"
#include "platform/card_volume.h"
#include "platform/code_page.h"
#include "platform/file_handle.h"

#include <cstdio>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace korvex {

namespace {

// When the install worker has nothing to do it sleeps at most this long between looks at its
// finish request; a package or FinishInstalls wakes it at once.
constexpr std::chrono::milliseconds kIdleWait{200};

} // namespace

// "DownLoad/UpdateInfo.txt": the packages installed in this run, in installation order, each as
// its file name in UTF-16 little-endian code units followed by the bytes 0x0D 0x0A.
class UpdateClient::InstallRecord {
public:
    // Creates the file empty, trying twice.
    bool Create(const std::string& path)
    {
        for (int attempt = 0; attempt < 2 && !file_.IsOpen(); ++attempt) {
            file_.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        }
        return file_.IsOpen();
    }

    void Append(const std::string& fileName)
    {
        std::string bytes;
        for (const char16_t unit : platform::Utf8ToUtf16(fileName)) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>(unit >> 8));
        }
        bytes += "\r\n";
        // The record is a courtesy: a failed write (a full disk) must not stop installing.
        platform::WriteAll(file_.Get(), bytes);
    }

private:
    platform::FileHandle file_;
};

namespace {

// Passes the installer's progress reports through the install worker's report gate.
class GatedPage : public MessageTarget {
public:
    GatedPage(WorkerThread& worker, MessageTarget* page) : worker_(worker), page_(page) {}
    using MessageTarget::Post;
    void Post(Message message) override { worker_.Post(page_, std::move(message)); }

private:
    WorkerThread& worker_;
    MessageTarget* page_;
};

} // namespace

bool UpdateClient::StartInstallWorker()
{
    std::lock_guard lock(installStateMutex_);
    installStopEvent.Reset();
    return installWorker_.Start(
        [this, card = RunCard{cardRoot_, loginSerial_}] { InstallWorker(card); });
}

int UpdateClient::InstallWorker(const RunCard& card)
{
    try {
        InstallRecord record;
        if (record.Create(DownloadFolder() + "UpdateInfo.txt")) {
            // One run per card: another run holding it makes every package fail untried.
            const platform::FolderLock cardLock(ProductFolder(card.cardRoot));
            UpdateItem item;
            while (NextDownloaded(item)) {
                InstallItem(item, record, card, !cardLock.Busy());
            }
        }
    } catch (const std::bad_alloc&) {
    }
    {
        std::lock_guard lock(installStateMutex_);
        installWorker_.MarkFinished();
    }
    installStopEvent.Reset();
    installWorker_.Post(page_, WM_INSTALL_DONE, 0, 0);
    return 0;
}

// Waits for the next downloaded package. False once downloadedQueue is empty and the worker was
// asked to finish, or when the client is going away.
bool UpdateClient::NextDownloaded(UpdateItem& item)
{
    while (!installWorker_.StopRequested()) {
        if (downloadedQueue.Pop(item)) {
            return true;
        }
        {
            std::lock_guard lock(installStateMutex_);
            if (installStopEvent.Wait()) {
                if (downloadedQueue.IsEmpty()) {
                    installWorker_.MarkFinished();
                    return false;
                }
                installStopEvent.Signal(); // finish after the packages that are still queued
                continue;
            }
        }
        downloadedQueue.WaitForRecord(kIdleWait);
    }
    return false;
}

void UpdateClient::InstallItem(const UpdateItem& item, InstallRecord& record, const RunCard& card,
                               bool cardFree)
{
    auto postStatus = [this, &item](ItemStatus status) {
        installWorker_.Post(page_, WM_ITEM_STATUS, static_cast<std::int64_t>(status), item.row);
    };
    postStatus(ItemStatus::InstallStarted);
    const auto packagePath = DownloadPath(item);
    GatedPage page(installWorker_, page_);
    // A name that leads out of the download folder never had a package downloaded under it.
    InstallResult result = InstallResult::Refused(packagePath ? InstallProblem::CardBusy
                                                              : InstallProblem::HeaderInvalid);
    const PackageInstall install{packagePath.value_or(""), ProductFolder(card.cardRoot),
                                 card.serial, item.deviceSoftware, verifyInstalls_};
    if (!cardFree || !packagePath || !InstallPackage(page, install, &result)) {
        // The package stays in the download folder; the report says why it was refused.
        installWorker_.Post(page_,
                            {WM_ITEM_STATUS, static_cast<std::int64_t>(ItemStatus::InstallFailed),
                             item.row, result.Reason(texts_)});
        return;
    }
    record.Append(item.fileName);
    std::remove(packagePath->c_str());
    postStatus(ItemStatus::Installed);
}

} // namespace korvex
