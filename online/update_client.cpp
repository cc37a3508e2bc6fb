/*
 * Builds and stops the update client's workers. The constructor fills defaults for the code page,
 * clock and server. The Start calls store their inputs and launch a WorkerThread. The Stop calls
 * request a stop, close the session to break off transfers, and join the worker. The path of a
 * package file is derived from the data folder.
 */
#include "online/update_client.h"

#include "core/messages.h"
#include "online/server_keys.h"
#include "platform/file_system.h"
#include "platform/system_language.h"

namespace korvex {

namespace {

// The resource language id alone picks between the two built-in hosts; the port is appended as
// ":port".
std::string DefaultServer(std::uint16_t resourceLangId)
{
    const std::string_view host =
        resourceLangId == platform::kLangChinesePrc ? kFirstUpdateHost : kSecondUpdateHost;
    return std::string(host) + ":" + std::to_string(kUpdatePort);
}

} // namespace

// A zero code page, an empty clock or an empty server each falls back to a default here, so later
// code never tests for them.
UpdateClient::UpdateClient(UpdateClientSettings settings)
    : dataDir_(std::move(settings.dataDir)),
      codePage_(settings.codePage != 0 ? settings.codePage : platform::SystemAnsiCodePage()),
      clock_(settings.clock ? std::move(settings.clock) : CurrentLoginClock),
      texts_(std::move(settings.texts)), verifyInstalls_(settings.verifyInstalls),
      signInDeadline_(settings.signInDeadline), httpSettings_{
                                                    settings.server.empty()
                                                        ? DefaultServer(settings.resourceLangId)
                                                        : std::move(settings.server),
                                                    settings.connectTimeout,
                                                    settings.stallTimeout,
                                                    settings.lowSpeedLimit,
                                                    settings.lowSpeedWindow,
                                                    std::move(settings.caFile)}
{
}

// Login is stopped before the run, so the session is closed once no list transfer can still use
// it.
UpdateClient::~UpdateClient()
{
    StopLogin();
    StopRun();
}

bool UpdateClient::StartLogin(const std::string& user, const std::string& password,
                              const std::string& serial, const std::string& cardRoot,
                              const std::string& deviceLanguage, MessageTarget* page)
{
    page_ = page;
    // The old worker is joined before the login texts are overwritten, so no earlier worker runs
    // while they change. They are stored even when page is null.
    listWorker_.Stop();
    loginUser_ = user;
    loginPassword_ = password;
    loginSerial_ = serial;
    cardRoot_ = cardRoot;
    deviceLanguage_ = deviceLanguage;
    if (page == nullptr) {
        return false;
    }
    return listWorker_.Start([this] { LoginAndListWorker(); });
}

int UpdateClient::StopLogin()
{
    listWorker_.RequestStop();
    session_.Close(); // breaks off a transfer in flight at once
    listWorker_.Stop();
    session_.Close(); // the worker may have opened the session before it saw the stop
    return 1;
}

std::string UpdateClient::BuildLoginBody() const
{
    return BuildLoginBlock({loginUser_, loginPassword_, loginSerial_}, clock_(), codePage_);
}

bool UpdateClient::StartDownloadWorker(MessageTarget* page)
{
    if (page == nullptr) {
        return false;
    }
    page_ = page;
    // The card root is copied into the lambda, so a later StartLogin cannot change the card of a
    // running download.
    return downloadWorker_.Start([this, cardRoot = cardRoot_] { DownloadWorker(cardRoot); });
}

int UpdateClient::StopDownloads()
{
    downloadWorker_.RequestStop();
    session_.Close(); // breaks off a transfer in flight at once
    downloadWorker_.Stop();
    // FinishInstalls is only signalled when an install worker exists to consume the auto-reset
    // event.
    if (installWorker_.IsRunning()) {
        FinishInstalls();
    }
    return 1;
}

void UpdateClient::StopRun()
{
    StopDownloads();
    // Nobody waits for the remaining packages any more: the install worker finishes the one it
    // may be installing and ends.
    installWorker_.RequestStop();
    // The wake lets an install worker blocked on an empty queue see the stop request before Stop
    // joins it.
    downloadedQueue.Wake();
    installWorker_.Stop();
}

void UpdateClient::FinishInstalls()
{
    // The event is set before the wake, so the woken worker finds it set.
    installStopEvent.Signal();
    downloadedQueue.Wake();
}

void UpdateClient::PostServerStatus(ServerStatus status, std::int64_t subCode)
{
    // The status goes out as wParam and the sub-code as lParam of WM_SERVER_STATUS.
    listWorker_.Post(page_, WM_SERVER_STATUS, static_cast<std::int64_t>(status), subCode);
}

std::string UpdateClient::DownloadFolder() const
{
    return dataDir_ + "DownLoad/";
}

std::optional<std::string> UpdateClient::DownloadPath(const UpdateItem& item) const
{
    return platform::PathBelow(DownloadFolder(), item.fileName);
}

} // namespace korvex
