#include "online/http_session.h"

#include "online/server_keys.h"
#include "platform/code_page.h"

#include <algorithm>
#include <array>
#include <limits>
#include <sys/socket.h>
#include <unistd.h>

namespace korvex {

namespace {

constexpr long kReceiveBufferBytes = 256 * 1024;

std::string ServerObjectUrl(std::string_view server)
{
    std::string url;
    if (server.find("://") == std::string_view::npos) {
        url = "http://";
    }
    url.append(server);
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    url.append(kServerObject);
    return url;
}

// The scheme of a usable http or https URL, in lower case; nothing for any other text.
std::optional<std::string> UrlScheme(const std::string& url)
{
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> scheme;
    char* part = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
        scheme = platform::AsciiLower(part);
    }
    curl_free(part);
    curl_url_cleanup(parsed);
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    return scheme;
}

bool IsCertificateFailure(CURLcode code)
{
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE ||
           code == CURLE_SSL_ISSUER_ERROR;
}

// The decimal number the text begins with after leading blanks; 0 when it begins with none; the
// largest value when it does not fit.
std::uint64_t LeadingNumber(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    std::uint64_t value = 0;
    for (std::size_t i = first; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::numeric_limits<std::uint64_t>::max();
        }
        value = value * 10 + digit;
    }
    return value;
}

// Why a transfer was given up by its pace; empty when it was not.
std::string GivenUpReason(TransferPace::Verdict verdict)
{
    switch (verdict) {
    case TransferPace::Verdict::Stalled:
        return "no data moved for the stall time-out";
    case TransferPace::Verdict::TooSlow:
        return "the transfer stayed below the lowest acceptable speed";
    case TransferPace::Verdict::Moving:
        break;
    }
    return {};
}

} // namespace

void InitHttp()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one request while libcurl runs it.
struct HttpSession::Transfer {
    Transfer(HttpAnswerSink& answerSink, const platform::StopEvent& stopRequest,
             const std::atomic<bool>& sessionClosing, const TransferPace::Limits& paceLimits)
        : sink(answerSink), stop(stopRequest), closing(sessionClosing),
          pace(paceLimits, std::chrono::steady_clock::now())
    {
    }

    HttpAnswerSink& sink;
    const platform::StopEvent& stop;
    const std::atomic<bool>& closing;
    TransferPace pace;
    TransferPace::Verdict verdict = TransferPace::Verdict::Moving; // not Moving: given up
    bool answerStarted = false;                                    // a status line arrived
    bool sinkRefused = false;
    long statusCode = 0;
    std::optional<std::uint64_t> contentLength;
    std::array<char, CURL_ERROR_SIZE> error{};
};

HttpSession::~HttpSession()
{
    Close();
}

HttpOpenResult HttpSession::Open(const HttpSettings& settings)
{
    Close();
    const std::string url = ServerObjectUrl(settings.server);
    std::lock_guard lock(mutex_);
    handle_ = curl_easy_init();
    if (handle_ == nullptr) {
        return HttpOpenResult::NoHandle;
    }
    const auto scheme = UrlScheme(url);
    if (!scheme || (!settings.caFile.empty() && *scheme != "https")) {
        curl_easy_cleanup(handle_);
        handle_ = nullptr;
        return HttpOpenResult::BadAddress;
    }
    // libcurl would add a form Content-Type for a body and, for a large one, Expect: empty
    // entries keep both off the wire. Accept: */* is what the server has always been sent.
    for (const char* header : {"Accept: */*", "Content-Type:", "Expect:"}) {
        curl_slist* extended = curl_slist_append(headers_, header);
        if (extended == nullptr) {
            curl_slist_free_all(headers_);
            headers_ = nullptr;
            curl_easy_cleanup(handle_);
            handle_ = nullptr;
            return HttpOpenResult::NoHandle;
        }
        headers_ = extended;
    }
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    // Only the server's own scheme: an https session never goes on in plain HTTP.
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, scheme->c_str());
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) {
        // The file's authorities replace the system's: its bundle and its folder of them.
        curl_easy_setopt(handle_, CURLOPT_CAINFO, settings.caFile.c_str());
        curl_easy_setopt(handle_, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(handle_, CURLOPT_USERAGENT, "http-get-demo");
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    // No proxy option is set: libcurl then takes the proxy from http_proxy, https_proxy and
    // all_proxy and the exceptions from no_proxy, as the user's other programs do.
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connectTimeout.count()));
    paceLimits_ = {settings.stallTimeout, settings.lowSpeedLimit, settings.lowSpeedWindow};
    curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &HttpSession::OnHeaderLine);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &HttpSession::OnBodyBytes);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &HttpSession::OnProgress);
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    // Large packages arrive in fewer, larger pieces: fewer callbacks and fewer writes.
    curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(handle_, CURLOPT_OPENSOCKETFUNCTION, &HttpSession::OnOpenSocket);
    curl_easy_setopt(handle_, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(handle_, CURLOPT_CLOSESOCKETFUNCTION, &HttpSession::OnCloseSocket);
    curl_easy_setopt(handle_, CURLOPT_CLOSESOCKETDATA, this);
    return HttpOpenResult::Opened;
}

void HttpSession::Close()
{
    closing_ = true;
    BreakConnections();
    {
        std::lock_guard lock(mutex_);
        if (handle_ != nullptr) {
            curl_easy_cleanup(handle_);
            handle_ = nullptr;
        }
        curl_slist_free_all(headers_);
        headers_ = nullptr;
    }
    closing_ = false;
}

HttpResult HttpSession::Get(std::string_view body, HttpAnswerSink& sink,
                            const platform::StopEvent& stop, std::chrono::milliseconds deadline)
{
    std::lock_guard lock(mutex_);
    if (handle_ == nullptr) {
        return {HttpOutcome::NoSession, "the session is not open"};
    }
    Transfer transfer{sink, stop, closing_, paceLimits_};
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle_, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, transfer.error.data());
    const CURLcode code = curl_easy_perform(handle_);
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);

    std::string detail = GivenUpReason(transfer.verdict);
    if (detail.empty()) {
        detail = transfer.error[0] != '\0' ? transfer.error.data() : curl_easy_strerror(code);
    }
    if (code == CURLE_OK) {
        return {HttpOutcome::Answered, {}};
    }
    if (transfer.sinkRefused) {
        return {HttpOutcome::Refused, std::move(detail)};
    }
    if (IsCertificateFailure(code)) {
        return {HttpOutcome::NotTrusted, std::move(detail)};
    }
    if (transfer.verdict == TransferPace::Verdict::Moving &&
        (code == CURLE_ABORTED_BY_CALLBACK || stop.IsSignalled() || closing_)) {
        return {HttpOutcome::Stopped, std::move(detail)};
    }
    return {transfer.answerStarted ? HttpOutcome::BrokenOff : HttpOutcome::NotSent,
            std::move(detail)};
}

std::size_t HttpSession::OnHeaderLine(char* data, std::size_t size, std::size_t count,
                                      void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.starts_with("HTTP/")) {
        // A new answer begins (an interim 1xx answer is followed by the real one).
        transfer.answerStarted = true;
        transfer.contentLength.reset();
        const std::size_t space = line.find(' ');
        transfer.statusCode = space == std::string_view::npos
                                  ? 0
                                  : static_cast<long>(LeadingNumber(line.substr(space)));
        return length;
    }
    if (line.empty()) {
        if (transfer.statusCode >= 100 && transfer.statusCode < 200) {
            return length;
        }
        if (!transfer.sink.OnHeaders(transfer.contentLength)) {
            transfer.sinkRefused = true;
            return 0;
        }
        return length;
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        platform::EqualsIgnoreAsciiCase(line.substr(0, colon), "Content-Length")) {
        transfer.contentLength = LeadingNumber(line.substr(colon + 1));
    }
    return length;
}

std::size_t HttpSession::OnBodyBytes(char* data, std::size_t size, std::size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    const std::size_t length = size * count;
    if (!transfer.sink.OnBody(std::string_view(data, length))) {
        transfer.sinkRefused = true;
        return 0;
    }
    return length;
}

int HttpSession::OnProgress(void* context, curl_off_t, curl_off_t received, curl_off_t,
                            curl_off_t sent)
{
    auto& transfer = *static_cast<Transfer*>(context);
    if (transfer.stop.IsSignalled() || transfer.closing) {
        return 1;
    }
    // libcurl's own low-speed limit averages over a few seconds only and ends a dead transfer
    // seconds after its time; judging the moved bytes here keeps both bounds close.
    transfer.verdict = transfer.pace.Update(static_cast<std::uint64_t>(received + sent),
                                            std::chrono::steady_clock::now());
    return transfer.verdict == TransferPace::Verdict::Moving ? 0 : 1;
}

void HttpSession::BreakConnections()
{
    std::lock_guard lock(socketsMutex_);
    for (const curl_socket_t socket : sockets_) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

curl_socket_t HttpSession::OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address)
{
    auto& session = *static_cast<HttpSession*>(self);
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD) {
        std::lock_guard lock(session.socketsMutex_);
        session.sockets_.push_back(socket);
    }
    return socket;
}

int HttpSession::OnCloseSocket(void* self, curl_socket_t socket)
{
    auto& session = *static_cast<HttpSession*>(self);
    // Closed under the lock, so that BreakConnections never reaches a number reused meanwhile.
    std::lock_guard lock(session.socketsMutex_);
    std::erase(session.sockets_, socket);
    return ::close(socket);
}

} // namespace korvex
