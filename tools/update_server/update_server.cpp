/*
 * Runs libmicrohttpd with one thread per connection and maps its callbacks onto RequestHandler.
 * OnRequest collects the request body, hands the finished request to the handler and turns the
 * Reply into a response; OnCompleted frees the body. Faulty answers become callback responses
 * backed by a FaultyBody, which shares the server's stopping flag so that Stop ends their waits.
 * Port means something only after Start succeeds. Stop, which the destructor also runs, may be
 * called more than once.
 */
#include "update_server.h"

#include "faulty_body.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::server {

namespace {

constexpr std::size_t kStreamBlock = 64 * 1024;
constexpr unsigned kIdleConnectionSeconds = 60;

std::string PeerAddress(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr) {
        return {};
    }
    const sockaddr* address = info->client_addr;
    // getnameinfo needs the length that matches the address family.
    const socklen_t length =
        address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    char host[NI_MAXHOST] = {};
    // NI_NUMERICHOST gives the plain address text, which becomes the session table's key. On
    // failure the result is an empty string.
    if (getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
        return {};
    }
    return host;
}

int ConnectionFd(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    // -1 when the library cannot tell the socket.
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
    // MUST_COPY makes the library keep its own copy, so the Reply's string may go away after the
    // call.
    return WithType(MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()),
                                                    MHD_RESPMEM_MUST_COPY),
                    contentType);
}

MHD_Response* FaultyResponse(FaultyBody* body, Fault fault, const char* contentType)
{
    // An unknown size makes the library send the body chunked. Otherwise the full size is
    // announced, even when a halfway fault sends only half of it.
    const std::uint64_t size = fault == Fault::NoLength ? MHD_SIZE_UNKNOWN : body->Size();
    MHD_Response* response = MHD_create_response_from_callback(
        size, kStreamBlock, &FaultyBody::Read, body, &FaultyBody::Free);
    if (response == nullptr) {
        // Without a response the library never calls Free, so the body is deleted here.
        delete body;
    }
    return WithType(response, contentType);
}

} // namespace

UpdateServer::UpdateServer(ServerOptions options, RequestHandlerOptions protocol, Accounts accounts)
    : options_(std::move(options)), handler_(std::move(protocol), std::move(accounts))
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
    // TLS is decided by whether certificate bytes were loaded.
    const bool tls = !options_.tlsCertificate.empty();
    if (tls && MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
        error = "this libmicrohttpd cannot serve TLS";
        return false;
    }
    // Without TLS the certificate options are left out: an empty option ends the list early.
    const MHD_OptionItem tlsOptions[] = {
        {tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0,
         const_cast<char*>(options_.tlsCertificate.c_str())},
        {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(options_.tlsKey.c_str())},
        {MHD_OPTION_END, 0, nullptr},
    };
    // One thread per connection lets a stalled or slow answer block only its own connection. The
    // timeout drops clients that are idle for 60 seconds, and finished requests go to OnCompleted.
    daemon_ = MHD_start_daemon(
        MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_THREAD_PER_CONNECTION | (tls ? MHD_USE_TLS : 0),
        options_.port, nullptr, nullptr, &UpdateServer::OnRequest, this, MHD_OPTION_SOCK_ADDR,
        &address, MHD_OPTION_NOTIFY_COMPLETED, &UpdateServer::OnCompleted, this,
        MHD_OPTION_CONNECTION_TIMEOUT, kIdleConnectionSeconds, MHD_OPTION_ARRAY, tlsOptions,
        MHD_OPTION_END);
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
    // BIND_PORT reports the port actually bound, so a requested port 0 reads back as the one
    // picked; the result is 0 when the server is not running.
    return info == nullptr ? 0 : info->port;
}

void UpdateServer::Stop()
{
    // The flag is set before the daemon is stopped, so connection threads waiting in a FaultyBody
    // return and can end. Clearing daemon_ makes a second call do nothing.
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
    // The first call for a request carries only its headers. It sets up the body to collect into
    // and returns.
    if (body == nullptr) {
        *requestState = new RequestBody;
        return MHD_YES;
    }
    if (*uploadDataSize > 0) {
        body->Append(std::string_view(uploadData, *uploadDataSize));
        *uploadDataSize = 0;
        return MHD_YES;
    }
    auto& server = *static_cast<UpdateServer*>(self);
    Reply reply = server.handler_.Handle(url, method, *body, PeerAddress(connection));
    MHD_Response* response = server.ResponseFor(connection, reply);
    if (response == nullptr) {
        return MHD_NO;
    }
    // The library keeps its own reference to the queued response, so this one can be released at
    // once.
    const MHD_Result queued = MHD_queue_response(connection, reply.status, response);
    MHD_destroy_response(response);
    return queued;
}

void UpdateServer::OnCompleted(void*, MHD_Connection*, void** requestState,
                               MHD_RequestTerminationCode)
{
    // This runs for finished and aborted requests alike, so each RequestBody made in OnRequest is
    // freed here.
    delete static_cast<RequestBody*>(*requestState);
    *requestState = nullptr;
}

MHD_Response* UpdateServer::ResponseFor(MHD_Connection* connection, Reply& reply)
{
    switch (reply.kind) {
    case Reply::Kind::Page:
        return TextResponse(reply.text, "text/html");
    case Reply::Kind::Package:
        return PackageResponse(connection, reply);
    case Reply::Kind::Text:
        break;
    }
    if (reply.fault == Fault::None) {
        return TextResponse(reply.text, "text/plain");
    }
    // The FaultyBody takes the text by move and is owned by the response from then on.
    auto* body = new FaultyBody(reply.fault, std::move(reply.text), handler_.SlowRate(),
                                ConnectionFd(connection), stopping_);
    return FaultyResponse(body, reply.fault, "text/plain");
}

MHD_Response* UpdateServer::PackageResponse(MHD_Connection* connection, Reply& reply)
{
    const int fd = ::open(reply.packagePath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    // Either failure closes any open descriptor before falling back to an error page.
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        // The reply itself is replaced so that the status queued by OnRequest is 500 and matches
        // the page.
        reply = PageReply(MHD_HTTP_INTERNAL_SERVER_ERROR, "Unreadable package",
                          "The package cannot be read.");
        return TextResponse(reply.text, "text/html");
    }
    // The library takes over fd in the plain case and closes it with the response.
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (reply.fault == Fault::None) {
        // Served straight from the file (sendfile), never loaded whole.
        return WithType(MHD_create_response_from_fd64(size, fd), "application/octet-stream");
    }
    // The FaultyBody takes the descriptor into its file handle, and the clean-up callback deletes
    // the body together with the response.
    auto* body = new FaultyBody(reply.fault, fd, size, handler_.SlowRate(),
                                ConnectionFd(connection), stopping_);
    return FaultyResponse(body, reply.fault, "application/octet-stream");
}

} // namespace korvex::server
