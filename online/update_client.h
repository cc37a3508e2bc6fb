#pragma once

#include "core/item_queue.h"
#include "core/message_target.h"
#include "core/text_source.h"
#include "online/http_session.h"
#include "online/login_body.h"
#include "online/server_status.h"
#include "core/worker_thread.h"
#include "platform/stop_event.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace korvex {

struct UpdateItem;

// How an UpdateClient reaches the server and where it keeps its working files.
struct UpdateClientSettings {
    // The user's data folder, ending in '/': "DownLoad/" with the software list, the install
    // record and the downloaded packages lies in it.
    std::string dataDir;
    // Language id of the program's language library: 0x0804 (Chinese, PRC) picks the first
    // built-in update host, every other language the second.
    std::uint16_t resourceLangId = 0;
    // When not empty, the server to use instead of the built-in host: "host:port" or a URL base
    // ("https://host[:port]" runs the same protocol over TLS).
    std::string server;
    // When not empty, the PEM file of the certificate authorities an https server is checked
    // against instead of the system's.
    std::string caFile;
    // Longest wait for a connection, and for a request or an answer that does not move at all.
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::seconds stallTimeout{30};
    // A transfer slower than lowSpeedLimit bytes a second on average over lowSpeedWindow is
    // given up, and the sign-in and the list request each end within signInDeadline: a server
    // that trickles ends every attempt in bounded time.
    std::uint64_t lowSpeedLimit = 1024;
    std::chrono::milliseconds lowSpeedWindow{60000};
    std::chrono::milliseconds signInDeadline{120000};
    // Windows code page of the login texts, the software list and the package names on the wire;
    // 0 takes the system's ANSI code page.
    unsigned codePage = 0;
    // The clock that picks the login block's key offsets; empty takes the UTC clock.
    std::function<LoginClock()> clock;
    // The language of the reasons an install failure report gives; empty: English.
    TextSource texts;
    // Read each installed package back from the card and check it.
    bool verifyInstalls = true;
};

// The online update page's link to the update server: signs in and fetches the software list
// (login and list worker), downloads the chosen packages (download worker) and installs them onto
// the card (install worker), the last two as a pipeline. Workers report only by posting to the
// page's MessageTarget and pass items only through the three queues.
//
// Start*/Stop* are called from the page's thread. A stop never kills a thread: the worker is asked
// to end, a transfer in flight is aborted, and Stop returns once the worker has ended; no message
// of a stopped worker arrives afterwards. The destructor stops and joins every worker.
//
// The login texts (loginUser, loginPassword, loginSerial), the card root and the device language
// are members written by StartLogin before the worker starts, not process-wide values. A run
// works on a snapshot of its card (root and serial) taken when its workers start, so a later
// sign-in never redirects packages that are still on their way.
class UpdateClient {
public:
    explicit UpdateClient(UpdateClientSettings settings);
    ~UpdateClient();
    UpdateClient(const UpdateClient&) = delete;
    UpdateClient& operator=(const UpdateClient&) = delete;

    ItemQueue pendingQueue;    // items the server listed, then the items the user chose
    ItemQueue downloadedQueue; // packages downloaded and waiting for installation
    ItemQueue failedQueue;     // items whose download failed
    // Set by the page once the download worker has ended: the install worker then ends as soon
    // as downloadedQueue is empty. Auto-reset: the install worker's test consumes it.
    platform::StopEvent installStopEvent{platform::StopEvent::Mode::AutoReset};

    // Starts the login and list worker, stopping one that still runs. cardRoot is the root of
    // the card the packages go to (ending in '/'), deviceLanguage the device's language code,
    // which filters the list. False when page is null or no thread could be started.
    bool StartLogin(const std::string& user, const std::string& password, const std::string& serial,
                    const std::string& cardRoot, const std::string& deviceLanguage,
                    MessageTarget* page);
    // Stops the login and list worker and closes the server session. Returns 1.
    int StopLogin();

    // The scrambled login block of the current login texts (the login body without its '0').
    std::string BuildLoginBody() const;

    // Starts the download worker on pendingQueue. True when it runs already or was started;
    // false when page is null or no thread could be started.
    bool StartDownloadWorker(MessageTarget* page);
    // Starts the install worker on downloadedQueue. True when it runs already (a request to
    // finish it is then withdrawn) or was started.
    bool StartInstallWorker();
    // Stops the download worker, asks the install worker to finish what is already downloaded,
    // and closes the server session. Returns 1.
    int StopDownloads();
    // Signals installStopEvent and wakes the install worker if it waits for a package.
    void FinishInstalls();
    // Ends the run for a card change: stops the downloads, lets the install worker finish only
    // the package in hand, and returns once both workers have ended. Nothing of the run reaches
    // any card afterwards, and the next sign-in or run starts on a clean client.
    void StopRun();

    // The server the client talks to: the built-in host for the language or the override.
    const std::string& ServerAddress() const { return httpSettings_.server; }

private:
    int LoginAndListWorker();
    bool Login();
    int FetchList();
    // The card a run installs onto, copied when its worker starts.
    struct RunCard {
        std::string cardRoot;
        std::string serial;
    };
    int DownloadWorker(const std::string& cardRoot);
    void DownloadItem(UpdateItem& item);
    enum class AttemptResult;
    AttemptResult DownloadAttempt(const UpdateItem& item);
    int InstallWorker(const RunCard& card);
    bool NextDownloaded(UpdateItem& item);
    class InstallRecord;
    void InstallItem(const UpdateItem& item, InstallRecord& record, const RunCard& card,
                     bool cardFree);
    void PostServerStatus(ServerStatus status, std::int64_t subCode = 0);
    void PostFromDownloadWorker(std::uint32_t id, std::int64_t wParam, std::int64_t lParam);
    std::string DownloadFolder() const;
    // The item's package file in the download folder; nothing when its name would lead out of
    // the folder.
    std::optional<std::string> DownloadPath(const UpdateItem& item) const;

    const std::string dataDir_;
    const unsigned codePage_;
    const std::function<LoginClock()> clock_;
    const TextSource texts_;
    const bool verifyInstalls_;
    const std::chrono::milliseconds signInDeadline_;
    HttpSettings httpSettings_;
    HttpSession session_;

    std::atomic<MessageTarget*> page_{nullptr};
    std::string loginUser_;
    std::string loginPassword_;
    std::string loginSerial_;
    std::string cardRoot_;
    std::string deviceLanguage_;

    // Serialises the install worker's decision to end with StartInstallWorker's reuse of it.
    std::mutex installStateMutex_;

    WorkerThread listWorker_;
    WorkerThread downloadWorker_;
    WorkerThread installWorker_;
};

} // namespace korvex
