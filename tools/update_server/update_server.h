#pragma once

#include "request_handler.h"

#include <atomic>
#include <cstdint>
#include <string>

#include <microhttpd.h>

namespace korvex::server {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1"; // IPv4 address to listen on
    std::uint16_t port = 8080;             // 0 picks a free port
    // PEM certificate (chain) and private key: when both are set, the server speaks TLS only.
    std::string tlsCertificate;
    std::string tlsKey;
};

// The reference update server: RequestHandler's protocol over HTTP, on libmicrohttpd.
class UpdateServer {
public:
    UpdateServer(ServerOptions options, RequestHandlerOptions protocol, Accounts accounts);
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // Starts listening; false with a reason when it cannot.
    bool Start(std::string& error);
    // The port it listens on (the one picked when started with port 0).
    std::uint16_t Port() const;
    void Stop();

    // libmicrohttpd's request handler and its end-of-request clean-up.
    static MHD_Result OnRequest(void* self, MHD_Connection* connection, const char* url,
                                const char* method, const char* version, const char* uploadData,
                                std::size_t* uploadDataSize, void** requestState);
    static void OnCompleted(void* self, MHD_Connection* connection, void** requestState,
                            MHD_RequestTerminationCode reason);

private:
    // The HTTP response of a reply; null when none could be made.
    MHD_Response* ResponseFor(MHD_Connection* connection, Reply& reply);
    MHD_Response* PackageResponse(MHD_Connection* connection, Reply& reply);

    ServerOptions options_;
    RequestHandler handler_;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<bool> stopping_{false};
};

} // namespace korvex::server
