#pragma once

#include "accounts.h"
#include "fault_plan.h"
#include "package_catalog.h"
#include "session_table.h"

#include "online/server_keys.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::server {

// What the protocol part of the server is told and answers, without a socket.
struct RequestHandlerOptions {
    std::string packagesFolder; // the packages offered, "<name>_<version>_<language>.Zip"
    std::string listFile;       // when set, the list answer is this file's bytes
    std::string acceptAnswer{kLoginAccepted}; // the answer to an accepted login
    std::chrono::seconds sessionExpiry{30 * 60};
    FaultPlan faults;
};

// A request body as it arrives piece by piece. A body longer than any request of the protocol
// is not kept: it is only remembered that it was too long, so a client cannot make the server
// hold an endless body.
class RequestBody {
public:
    void Append(std::string_view piece);
    const std::string& Bytes() const { return bytes_; }
    bool TooLong() const { return tooLong_; }

private:
    std::string bytes_;
    bool tooLong_ = false;
};

// The answer to one request, before it becomes an HTTP response.
struct Reply {
    enum class Kind {
        Text,    // `text` as text/plain
        Page,    // `text` is a web page (text/html)
        Package, // the package file at `packagePath` (application/octet-stream)
    };
    unsigned status = 200;
    Kind kind = Kind::Text;
    std::string text;
    std::string packagePath;
    Fault fault = Fault::None; // how a text or package answer misbehaves
};

// The protocol of the reference server on one HTTP object, "/WifiServer.aspx", asked with GET
// requests that carry a body: "0" + login block signs in, the list request returns the packages
// of the folder as a software list, "2" + file name returns a package. List and download
// requests are served only to an address with a live login session; everything else is answered
// with a web page. Requests arrive on several threads.
class RequestHandler {
public:
    RequestHandler(RequestHandlerOptions options, Accounts accounts);

    // The reply to a request for `url` with `method` and `body` from the client at `peer`.
    Reply Handle(const std::string& url, const std::string& method, const RequestBody& body,
                 const std::string& peer);

    // The bytes per second of a slow answer.
    std::uint64_t SlowRate() const { return options_.faults.SlowRate(); }

private:
    Reply Login(const std::string& peer, std::string_view block);
    Reply List();
    Reply Download(const std::string& fileName);
    Reply TextReply(const std::string& target, std::string text);
    std::optional<std::string> ListText() const;
    // The fault planned for this answer to target.
    Fault TakeFault(const std::string& target);

    RequestHandlerOptions options_;
    Accounts accounts_;
    PackageCatalog catalog_;
    SessionTable sessions_;
    std::mutex faultsMutex_;
};

// A web page with a title and one paragraph, as a server's error pages look.
Reply PageReply(unsigned status, const std::string& title, const std::string& text);

} // namespace korvex::server
