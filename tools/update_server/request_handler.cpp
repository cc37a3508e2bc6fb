/*
 * Turns one decoded HTTP request into a Reply. Handle checks size, URL and method, then dispatches
 * by the body's first byte to Login, List or Download. A login opens a session for the peer
 * address, and list and download requests must renew one. Text and package answers then take their
 * planned fault under a mutex, since requests come from several threads. Error cases become small
 * HTML pages through PageReply.
 */
#include "request_handler.h"

#include "online/login_body.h"
#include "online/server_keys.h"
#include "platform/file_system.h"

#include <strings.h>

namespace korvex::server {

namespace {

// A request body longer than this is no request of the protocol.
constexpr std::size_t kLongestRequestBody = 8192;

constexpr unsigned kOk = 200;
constexpr unsigned kBadRequest = 400;
constexpr unsigned kForbidden = 403;
constexpr unsigned kNotFound = 404;
constexpr unsigned kMethodNotAllowed = 405;
constexpr unsigned kPayloadTooLarge = 413;
constexpr unsigned kInternalError = 500;

std::string WebPage(const std::string& title, const std::string& text)
{
    return "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1><p>" + text +
           "</p></body></html>";
}

Reply BusyPage()
{
    return PageReply(kOk, "Service", "The service is busy.");
}

} // namespace

void RequestBody::Append(std::string_view piece)
{
    // Once flagged, the body stays too long. With 8000 bytes kept, a 500-byte piece makes 8500,
    // which is over 8192, so the piece is dropped.
    if (bytes_.size() + piece.size() > kLongestRequestBody) {
        tooLong_ = true;
    } else {
        bytes_.append(piece);
    }
}

Reply PageReply(unsigned status, const std::string& title, const std::string& text)
{
    return {status, Reply::Kind::Page, WebPage(title, text), {}, Fault::None};
}

RequestHandler::RequestHandler(RequestHandlerOptions options, Accounts accounts)
    : options_(std::move(options)), accounts_(std::move(accounts)),
      catalog_(options_.packagesFolder), sessions_(options_.sessionExpiry)
{
}

Reply RequestHandler::Handle(const std::string& url, const std::string& method,
                             const RequestBody& body, const std::string& peer)
{
    if (body.TooLong()) {
        return PageReply(kPayloadTooLarge, "Request too large",
                         "The request body is longer than any request of this server.");
    }
    // The object name is compared ignoring letter case.
    if (strcasecmp(url.c_str(), std::string(kServerObject).c_str()) != 0) {
        return PageReply(kNotFound, "Not found",
                         "This server answers " + std::string(kServerObject) + " only.");
    }
    if (method != "GET") {
        return PageReply(kMethodNotAllowed, "Method not allowed",
                         "Requests are GET requests that carry a body.");
    }
    const std::string& bytes = body.Bytes();
    // Login is tested before the session check because it is the request that opens a session. The
    // tag byte is cut off the block.
    if (!bytes.empty() && bytes.front() == kLoginRequestTag) {
        return Login(peer, std::string_view(bytes).substr(1));
    }
    // The list request must match the whole body, while a download only needs its first byte to
    // match.
    const bool isList = bytes == kListRequestBody;
    const bool isDownload = !bytes.empty() && bytes.front() == kDownloadRequestTag;
    if (!isList && !isDownload) {
        return PageReply(kBadRequest, "Unknown request", "The request is not understood.");
    }
    // Renewing here means every list or download keeps the session alive for another expiry time.
    if (!sessions_.Renew(peer)) {
        return PageReply(kForbidden, "Not signed in", "Sign in first.");
    }
    return isList ? List() : Download(bytes.substr(1));
}

Reply RequestHandler::Login(const std::string& peer, std::string_view block)
{
    const auto credentials = DecodeLoginBlock(block);
    // A refused or undecodable login leaves alone any session the address already has.
    const bool accepted =
        credentials && accounts_.Accepts(credentials->user, credentials->password);
    if (accepted) {
        sessions_.Open(peer);
    }
    return TextReply("login", accepted ? options_.acceptAnswer : std::string(kLoginRefused));
}

Reply RequestHandler::List()
{
    auto text = ListText();
    if (!text) {
        return PageReply(kInternalError, "No list", "The list cannot be read.");
    }
    return TextReply("list", std::move(*text));
}

std::optional<std::string> RequestHandler::ListText() const
{
    // The list file is read again on each request, so a test may change it while the server runs.
    if (options_.listFile.empty()) {
        return catalog_.SoftwareList();
    }
    std::string text;
    if (platform::ReadWholeFile(options_.listFile, text) != platform::ReadStatus::Read) {
        return std::nullopt;
    }
    return text;
}

Fault RequestHandler::TakeFault(const std::string& target)
{
    // FaultPlan::Take changes counts and is not thread-safe, so calls from the connection threads
    // are serialised here.
    const std::lock_guard lock(faultsMutex_);
    return options_.faults.Take(target);
}

Reply RequestHandler::TextReply(const std::string& target, std::string text)
{
    const Fault fault = TakeFault(target);
    // An html fault replaces the answer with a busy page sent with status 200. Other faults are
    // passed on for the server to act out on the body.
    if (fault == Fault::HtmlPage) {
        return BusyPage();
    }
    return {kOk, Reply::Kind::Text, std::move(text), {}, fault};
}

Reply RequestHandler::Download(const std::string& fileName)
{
    auto path = catalog_.PathOf(fileName);
    // The unknown-package check comes before TakeFault, so a 404 does not use up a counted fault.
    // The fault is looked up by the name as requested.
    if (!path) {
        return PageReply(kNotFound, "No such package", "The package is not offered.");
    }
    const Fault fault = TakeFault(fileName);
    if (fault == Fault::HtmlPage) {
        return BusyPage();
    }
    return {kOk, Reply::Kind::Package, {}, std::move(*path), fault};
}

} // namespace korvex::server
