#pragma once

#include "accounts.h"
#include "fault_plan.h"
#include "package_catalog.h"
#include "session_table.h"

#include "online/server_keys.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <microhttpd.h>

namespace korvex::server {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1"; // IPv4 address to listen on
    std::uint16_t port = 8080;             // 0 picks a free port
    std::string packagesFolder; // the packages offered, "<name>_<version>_<language>.Zip"
    std::string listFile;       // when set, the list answer is this file's bytes
    std::string acceptAnswer{kLoginAccepted}; // the answer to an accepted login
    std::chrono::seconds sessionExpiry{30 * 60};
    FaultPlan faults;
};

// The reference update server: one HTTP object, "/WifiServer.aspx", asked with GET requests that
// carry a body. "0" + login block signs in, the list request returns the packages of the folder
// as a software list, "2" + file name returns a package. List and download requests are served
// only to an address with a live login session; everything else is answered with a web page.
class UpdateServer {
public:
    UpdateServer(ServerOptions options, Accounts accounts);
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

    // A response to queue with its HTTP status.
    struct Answer;

private:
    Answer Respond(MHD_Connection* connection, const std::string& url, const std::string& method,
                   const std::string& body);
    Answer Login(MHD_Connection* connection, const std::string& peer, std::string_view block);
    Answer List(MHD_Connection* connection);
    Answer Download(MHD_Connection* connection, const std::string& fileName);
    Answer TextAnswer(MHD_Connection* connection, const std::string& target, std::string text);
    std::optional<std::string> ListText() const;
    // The fault planned for this answer to target; requests arrive on several threads.
    Fault TakeFault(const std::string& target);

    ServerOptions options_;
    Accounts accounts_;
    PackageCatalog catalog_;
    SessionTable sessions_;
    std::mutex faultsMutex_;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<bool> stopping_{false};
};

} // namespace korvex::server
