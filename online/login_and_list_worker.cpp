#include "core/messages.h"
#include "online/server_keys.h"
#include "online/software_list.h"
#include "online/update_client.h"
#include "platform/code_page.h"
#include "platform/file_system.h"

#include <new>

namespace korvex {

namespace {

// The login answer is judged by its first bytes; an answer larger than this is not a login
// answer and is not read on.
constexpr std::size_t kLoginAnswerKept = 1024;
constexpr std::uint64_t kLoginAnswerLimit = 1024 * 1024;

// A software list larger than this is refused: it bounds memory and the list file against a
// server that sends without end.
constexpr std::uint64_t kSoftwareListLimit = 4 * 1024 * 1024;

// Keeps the first `kept` bytes of an answer and refuses an answer longer than `limit` bytes,
// whatever its Content-Length says.
class BoundedAnswer : public HttpAnswerSink {
public:
    BoundedAnswer(std::size_t kept, std::uint64_t limit) : kept_(kept), limit_(limit) {}

    bool OnHeaders(std::optional<std::uint64_t> contentLength) override
    {
        contentLength_ = contentLength;
        tooLarge_ = contentLength && *contentLength > limit_;
        return !tooLarge_;
    }

    bool OnBody(std::string_view bytes) override
    {
        received_ += bytes.size();
        if (received_ > limit_) {
            tooLarge_ = true;
            return false;
        }
        if (bytes_.size() < kept_) {
            bytes_.append(bytes.substr(0, kept_ - bytes_.size()));
        }
        return true;
    }

    const std::string& Bytes() const { return bytes_; }
    const std::optional<std::uint64_t>& ContentLength() const { return contentLength_; }
    bool TooLarge() const { return tooLarge_; }

private:
    const std::size_t kept_;
    const std::uint64_t limit_;
    std::string bytes_;
    std::uint64_t received_ = 0;
    std::optional<std::uint64_t> contentLength_;
    bool tooLarge_ = false;
};

bool IsLoginAccepted(std::string_view answer)
{
    return platform::EqualsIgnoreAsciiCase(answer.substr(0, kLoginAccepted.size()), kLoginAccepted);
}

enum class SaveResult { Saved, FolderNotCreated, FileNotCreated };

// Writes the list file, trying twice, then once the folder was made, twice more.
SaveResult SaveSoftwareList(const std::string& folder, std::string_view list)
{
    const std::string path = folder + "SoftInfo.txt";
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (platform::WriteFileAtomically(path, list)) {
            return SaveResult::Saved;
        }
    }
    if (!platform::CreateFolders(folder)) {
        return SaveResult::FolderNotCreated;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (platform::WriteFileAtomically(path, list)) {
            return SaveResult::Saved;
        }
    }
    return SaveResult::FileNotCreated;
}

} // namespace

int UpdateClient::LoginAndListWorker()
{
    switch (session_.Open(httpSettings_)) {
    case HttpOpenResult::Opened:
        break;
    case HttpOpenResult::NoHandle:
        PostServerStatus(ServerStatus::NoSession);
        return -1;
    case HttpOpenResult::BadAddress:
        PostServerStatus(ServerStatus::BadServerAddress);
        return -1;
    }
    if (!Login()) {
        return -1;
    }
    PostServerStatus(ServerStatus::LoginAccepted);
    try {
        return FetchList();
    } catch (const std::bad_alloc&) {
        session_.Close();
        PostServerStatus(ServerStatus::ListTooLarge);
        return -1;
    }
}

// Sends the login and judges the answer. On failure the session is closed and the failure
// posted (unless the worker was stopped).
bool UpdateClient::Login()
{
    std::string body(1, kLoginRequestTag);
    body += BuildLoginBody();
    BoundedAnswer answer(kLoginAnswerKept, kLoginAnswerLimit);
    const HttpResult result =
        session_.Get(body, answer, listWorker_.StopRequest(), signInDeadline_);
    if (result.outcome == HttpOutcome::Stopped || listWorker_.StopRequested()) {
        return false;
    }
    LoginFailure failure = LoginFailure::Refused;
    switch (result.outcome) {
    case HttpOutcome::Answered:
        if (IsLoginAccepted(answer.Bytes())) {
            return true;
        }
        failure = LoginFailure::Refused;
        break;
    case HttpOutcome::NoSession:
        failure = LoginFailure::NotOpened;
        break;
    case HttpOutcome::NotSent:
        failure = LoginFailure::NotSent;
        break;
    case HttpOutcome::NotTrusted:
        failure = LoginFailure::NotTrusted;
        break;
    case HttpOutcome::BrokenOff:
    case HttpOutcome::Refused:
    case HttpOutcome::Stopped:
        failure = LoginFailure::AnswerUnread;
        break;
    }
    session_.Close();
    PostServerStatus(ServerStatus::LoginFailed, static_cast<std::int64_t>(failure));
    return false;
}

// Fetches, saves and parses the software list on the logged-in session. After a complete list
// the session stays open for the downloads.
int UpdateClient::FetchList()
{
    PostServerStatus(ServerStatus::ListRequestSending);
    BoundedAnswer list(kSoftwareListLimit, kSoftwareListLimit);
    const HttpResult result =
        session_.Get(kListRequestBody, list, listWorker_.StopRequest(), signInDeadline_);
    if (result.outcome == HttpOutcome::Stopped || listWorker_.StopRequested()) {
        return -1;
    }
    auto fail = [this](ServerStatus status) {
        session_.Close();
        PostServerStatus(status);
        return -1;
    };
    switch (result.outcome) {
    case HttpOutcome::Answered:
        break;
    case HttpOutcome::NoSession:
        return fail(ServerStatus::ListNotOpened);
    case HttpOutcome::Refused:
        return fail(list.TooLarge() ? ServerStatus::ListTooLarge : ServerStatus::ListNotReceived);
    default:
        return fail(ServerStatus::ListNotReceived);
    }
    if (!list.ContentLength()) {
        return fail(ServerStatus::ListWithoutLength);
    }
    switch (SaveSoftwareList(DownloadFolder(), list.Bytes())) {
    case SaveResult::Saved:
        break;
    case SaveResult::FolderNotCreated:
        return fail(ServerStatus::FolderNotCreated);
    case SaveResult::FileNotCreated:
        return fail(ServerStatus::ListFileNotCreated);
    }
    if (listWorker_.StopRequested()) {
        return -1;
    }
    pendingQueue.Clear();
    const SoftwareListFilter filter{deviceLanguage_, cardRoot_, codePage_};
    const SoftwareListReading reading = ParseSoftwareList(list.Bytes(), filter, pendingQueue);
    if (reading.result == SoftwareListResult::HtmlPage) {
        PostServerStatus(ServerStatus::ListIsWebPage);
        return -1;
    }
    // The complete list carries what the user is told about the entries it left out.
    listWorker_.Post(page_,
                     {WM_SERVER_STATUS, static_cast<std::int64_t>(ServerStatus::ListComplete), 0,
                      SoftwareListNotice(reading)});
    return 0;
}

} // namespace korvex
