#pragma once

#include "online/transfer_pace.h"
#include "platform/stop_event.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

namespace korvex {

// Prepares the HTTP library for the whole process. Call once at start-up, before any thread
// makes a session; later calls do nothing.
void InitHttp();

// Receives one answer as it arrives, on the thread that called HttpSession::Get. Returning false
// from either call aborts the transfer.
class HttpAnswerSink {
public:
    virtual ~HttpAnswerSink() = default;
    // The answer's headers are complete. contentLength is the decimal number its Content-Length
    // header begins with (0 when it begins with none), or nothing when the header is absent.
    virtual bool OnHeaders(std::optional<std::uint64_t> contentLength) = 0;
    // The next bytes of the answer's body.
    virtual bool OnBody(std::string_view bytes) = 0;
};

// Where the update server is and how long the session waits for it.
struct HttpSettings {
    // The server: "host", "host:port", or a URL base such as "http://127.0.0.1:8080" or
    // "https://updates.example.com". An https server must prove who it is with a certificate
    // the system trusts (or caFile does); it is never asked over plain HTTP instead.
    std::string server;
    // Longest wait for a connection, the name lookup included.
    std::chrono::milliseconds connectTimeout{15000};
    // A request or an answer during which no byte moves for this long is given up (checked
    // about once a second).
    std::chrono::seconds stallTimeout{30};
    // A transfer that moves fewer than lowSpeedLimit bytes a second on average over the last
    // lowSpeedWindow is given up too, so that a server trickling a few bytes now and then cannot
    // hold it for ever. Transfers shorter than the window are never too slow.
    std::uint64_t lowSpeedLimit = 1024;
    std::chrono::milliseconds lowSpeedWindow{60000};
    // When not empty, the PEM file of the certificate authorities an https server's certificate
    // is checked against instead of the system's bundle. Only for an https server.
    std::string caFile{};
};

enum class HttpOpenResult {
    Opened,
    NoHandle,   // the library could not make a connection handle
    BadAddress, // the server address is not a usable http or https URL, or a CA file was
                // given for a plain HTTP server
};

enum class HttpOutcome {
    Answered,  // the whole answer arrived
    NoSession, // the session is not open
    NotSent, // no answer came: name lookup, connection or sending failed, or the server was silent
    BrokenOff,  // the answer began but did not arrive whole: cut short, reset or stalled
    NotTrusted, // the https server's certificate could not be verified, or the CA file read
    Refused,    // the sink refused the answer
    Stopped,    // the caller's stop request, or Close, aborted the transfer
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::NoSession;
    std::string detail; // the library's explanation of a failure, for diagnostics
};

// One conversation with the update server: a single connection handle, so that every request of
// the session (login, list, downloads) reuses the connection the first one opened. Each request
// is a GET of the server object that carries a body; on the wire it has only the Host,
// User-Agent: http-get-demo, Accept: */* and Content-Length headers.
//
// One thread at a time sends requests. Close may come from another thread: it breaks the
// connection at once, so that a transfer in progress ends without waiting for the library's next
// look at the stop request, and waits for the transfer to end.
class HttpSession {
public:
    HttpSession() = default;
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Makes the connection handle for the server, closing any earlier one.
    HttpOpenResult Open(const HttpSettings& settings);
    // Closes the connection; a request sent afterwards fails with NoSession until Open.
    void Close();

    // Sends a request with the given body and hands the answer to the sink as it arrives. The
    // transfer is aborted as soon as `stop` is signalled, and given up when it stalls, moves too
    // slowly, or (with a deadline other than zero) has not ended within the deadline.
    HttpResult Get(std::string_view body, HttpAnswerSink& sink, const platform::StopEvent& stop,
                   std::chrono::milliseconds deadline = {});

private:
    struct Transfer;
    static std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* context);
    static std::size_t OnBodyBytes(char* data, std::size_t size, std::size_t count, void* context);
    static int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int OnCloseSocket(void* self, curl_socket_t socket);
    void BreakConnections();

    std::mutex mutex_;              // guards the handle; held for the length of a transfer
    CURL* handle_ = nullptr;        // the connection handle
    curl_slist* headers_ = nullptr; // the request headers set on it
    TransferPace::Limits paceLimits_;
    std::atomic<bool> closing_{false};
    std::mutex socketsMutex_;            // guards sockets_ and their closing
    std::vector<curl_socket_t> sockets_; // the sockets the handle has open
};

} // namespace korvex
