#include "update_server.h"

#include "faulty_body.h"

#include "online/login_body.h"
#include "online/server_keys.h"
#include "platform/file_system.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::server {

namespace {

// A request body longer than this is no request of the protocol.
constexpr std::size_t kLongestRequestBody = 8192;
constexpr std::size_t kStreamBlock = 64 * 1024;
constexpr unsigned kIdleConnectionSeconds = 60;
constexpr unsigned kPayloadTooLarge = 413;

// The body of one request, collected as libmicrohttpd hands it over.
struct RequestBody {
    std::string bytes;
    bool tooLong = false;
};

std::string PeerAddress(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr) {
        return {};
    }
    const sockaddr* address = info->client_addr;
    const socklen_t length =
        address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    char host[NI_MAXHOST] = {};
    if (getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
        return {};
    }
    return host;
}

int ConnectionFd(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info == nullptr ? -1 : info->connect_fd;
}

MHD_Response* WithType(MHD_Response* response, const char* contentType)
{
    if (response != nullptr) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
    }
    return response;
}

MHD_Response* TextResponse(const std::string& text, const char* contentType)
{
    return WithType(MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()),
                                                    MHD_RESPMEM_MUST_COPY),
                    contentType);
}

MHD_Response* FaultyResponse(FaultyBody* body, Fault fault, const char* contentType)
{
    const std::uint64_t size = fault == Fault::NoLength ? MHD_SIZE_UNKNOWN : body->Size();
    MHD_Response* response = MHD_create_response_from_callback(
        size, kStreamBlock, &FaultyBody::Read, body, &FaultyBody::Free);
    if (response == nullptr) {
        delete body;
    }
    return WithType(response, contentType);
}

std::string WebPage(const std::string& title, const std::string& text)
{
    return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1><p>" + text +
           "</p></body></html>";
}

} // namespace

struct UpdateServer::Answer {
    unsigned status = MHD_HTTP_OK;
    MHD_Response* response = nullptr;
};

namespace {

UpdateServer::Answer PageAnswer(unsigned status, const std::string& title, const std::string& text)
{
    return {status, TextResponse(WebPage(title, text), "text/html")};
}

} // namespace

UpdateServer::UpdateServer(ServerOptions options, Accounts accounts)
    : options_(std::move(options)), accounts_(std::move(accounts)),
      catalog_(options_.packagesFolder), sessions_(options_.sessionExpiry)
{
}

UpdateServer::~UpdateServer()
{
    Stop();
}

bool UpdateServer::Start(std::string& error)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    if (inet_pton(AF_INET, options_.bindAddress.c_str(), &address.sin_addr) != 1) {
        error = "not an IPv4 address: " + options_.bindAddress;
        return false;
    }
    daemon_ = MHD_start_daemon(MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_THREAD_PER_CONNECTION,
                               options_.port, nullptr, nullptr, &UpdateServer::OnRequest, this,
                               MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_NOTIFY_COMPLETED,
                               &UpdateServer::OnCompleted, this, MHD_OPTION_CONNECTION_TIMEOUT,
                               kIdleConnectionSeconds, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        error = "cannot listen on " + options_.bindAddress + ":" + std::to_string(options_.port);
        return false;
    }
    return true;
}

std::uint16_t UpdateServer::Port() const
{
    const MHD_DaemonInfo* info =
        daemon_ == nullptr ? nullptr : MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info == nullptr ? 0 : info->port;
}

void UpdateServer::Stop()
{
    stopping_ = true;
    if (daemon_ != nullptr) {
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
}

MHD_Result UpdateServer::OnRequest(void* self, MHD_Connection* connection, const char* url,
                                   const char* method, const char*, const char* uploadData,
                                   std::size_t* uploadDataSize, void** requestState)
{
    auto* body = static_cast<RequestBody*>(*requestState);
    if (body == nullptr) {
        *requestState = new RequestBody;
        return MHD_YES;
    }
    if (*uploadDataSize > 0) {
        if (body->bytes.size() + *uploadDataSize > kLongestRequestBody) {
            body->tooLong = true;
        } else {
            body->bytes.append(uploadData, *uploadDataSize);
        }
        *uploadDataSize = 0;
        return MHD_YES;
    }
    auto& server = *static_cast<UpdateServer*>(self);
    Answer answer = body->tooLong
                        ? PageAnswer(kPayloadTooLarge, "Request too large",
                                     "The request body is longer than any request of this server.")
                        : server.Respond(connection, url, method, body->bytes);
    if (answer.response == nullptr) {
        return MHD_NO;
    }
    const MHD_Result queued = MHD_queue_response(connection, answer.status, answer.response);
    MHD_destroy_response(answer.response);
    return queued;
}

void UpdateServer::OnCompleted(void*, MHD_Connection*, void** requestState,
                               MHD_RequestTerminationCode)
{
    delete static_cast<RequestBody*>(*requestState);
    *requestState = nullptr;
}

UpdateServer::Answer UpdateServer::Respond(MHD_Connection* connection, const std::string& url,
                                           const std::string& method, const std::string& body)
{
    if (strcasecmp(url.c_str(), std::string(kServerObject).c_str()) != 0) {
        return PageAnswer(MHD_HTTP_NOT_FOUND, "Not found",
                          "This server answers " + std::string(kServerObject) + " only.");
    }
    if (method != MHD_HTTP_METHOD_GET) {
        return PageAnswer(MHD_HTTP_METHOD_NOT_ALLOWED, "Method not allowed",
                          "Requests are GET requests that carry a body.");
    }
    const std::string peer = PeerAddress(connection);
    if (!body.empty() && body.front() == kLoginRequestTag) {
        return Login(connection, peer, std::string_view(body).substr(1));
    }
    const bool isList = body == kListRequestBody;
    const bool isDownload = !body.empty() && body.front() == kDownloadRequestTag;
    if (!isList && !isDownload) {
        return PageAnswer(MHD_HTTP_BAD_REQUEST, "Unknown request",
                          "The request is not understood.");
    }
    if (!sessions_.Renew(peer)) {
        return PageAnswer(MHD_HTTP_FORBIDDEN, "Not signed in", "Sign in first.");
    }
    return isList ? List(connection) : Download(connection, body.substr(1));
}

UpdateServer::Answer UpdateServer::Login(MHD_Connection* connection, const std::string& peer,
                                         std::string_view block)
{
    const auto credentials = DecodeLoginBlock(block);
    const bool accepted =
        credentials && accounts_.Accepts(credentials->user, credentials->password);
    if (accepted) {
        sessions_.Open(peer);
    }
    return TextAnswer(connection, "login",
                      accepted ? options_.acceptAnswer : std::string(kLoginRefused));
}

UpdateServer::Answer UpdateServer::List(MHD_Connection* connection)
{
    auto text = ListText();
    if (!text) {
        return PageAnswer(MHD_HTTP_INTERNAL_SERVER_ERROR, "No list", "The list cannot be read.");
    }
    return TextAnswer(connection, "list", std::move(*text));
}

std::optional<std::string> UpdateServer::ListText() const
{
    if (options_.listFile.empty()) {
        return catalog_.SoftwareList();
    }
    std::string text;
    if (platform::ReadWholeFile(options_.listFile, text) != platform::ReadStatus::Read) {
        return std::nullopt;
    }
    return text;
}

Fault UpdateServer::TakeFault(const std::string& target)
{
    const std::lock_guard lock(faultsMutex_);
    return options_.faults.Take(target);
}

UpdateServer::Answer UpdateServer::TextAnswer(MHD_Connection* connection, const std::string& target,
                                              std::string text)
{
    const Fault fault = TakeFault(target);
    if (fault == Fault::None) {
        return {MHD_HTTP_OK, TextResponse(text, "text/plain")};
    }
    if (fault == Fault::HtmlPage) {
        return PageAnswer(MHD_HTTP_OK, "Service", "The service is busy.");
    }
    auto* body = new FaultyBody(fault, std::move(text), options_.faults.SlowRate(),
                                ConnectionFd(connection), stopping_);
    return {MHD_HTTP_OK, FaultyResponse(body, fault, "text/plain")};
}

UpdateServer::Answer UpdateServer::Download(MHD_Connection* connection, const std::string& fileName)
{
    const auto path = catalog_.PathOf(fileName);
    if (!path) {
        return PageAnswer(MHD_HTTP_NOT_FOUND, "No such package", "The package is not offered.");
    }
    const Fault fault = TakeFault(fileName);
    if (fault == Fault::HtmlPage) {
        return PageAnswer(MHD_HTTP_OK, "Service", "The service is busy.");
    }
    const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return PageAnswer(MHD_HTTP_INTERNAL_SERVER_ERROR, "Unreadable package",
                          "The package cannot be read.");
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (fault == Fault::None) {
        // Served straight from the file (sendfile), never loaded whole.
        return {MHD_HTTP_OK,
                WithType(MHD_create_response_from_fd64(size, fd), "application/octet-stream")};
    }
    auto* body = new FaultyBody(fault, fd, size, options_.faults.SlowRate(),
                                ConnectionFd(connection), stopping_);
    return {MHD_HTTP_OK, FaultyResponse(body, fault, "application/octet-stream")};
}

} // namespace korvex::server
