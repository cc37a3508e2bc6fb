/*
 * Drives HttpSession against an in-process loopback server that reads raw bytes, so the tests can
 * assert on the exact request line, headers and body the client sends. ScriptedServer runs one
 * poll loop on its own thread. It accepts connections and gathers bytes per client until a full
 * head plus Content-Length body has arrived. It then records the request under a mutex and, if
 * told to, answers with a fixed two-byte 200 response. The tests cover reuse of one connection for
 * two requests, the stall timeout against a silent server, prompt abort by stop event or Close
 * from another thread, and refusal of a malformed address.
 */
#include "online/http_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace korvex {
namespace {

using namespace std::chrono_literals;

// A bare HTTP server on a loopback socket that records every request byte for byte and either
// answers "ok" or stays silent. Bare, so that the test sees exactly what the client put on the
// wire.
class ScriptedServer {
public:
    struct Request {
        std::string requestLine;
        std::multimap<std::string, std::string> headers;
        std::string body;
    };

    // Binds to port 0 so the system picks a free port, then reads it back with getsockname; the
    // serving thread starts last, after listener_ and port_ are set.
    explicit ScriptedServer(bool answers) : answers_(answers)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        listen(listener_, 8);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }

    // Serve checks stop_ after each poll of at most 50 ms, so join returns shortly; the listener
    // is closed only after the thread has stopped polling it.
    ~ScriptedServer()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    int Connections() const { return connections_; }
    std::vector<Request> Requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Serve()
    {
        std::vector<int> clients;
        std::map<int, std::string> pending;
        // The poll set is rebuilt each pass so sockets accepted in the previous pass are watched;
        // pending keeps each client's partial bytes between reads.
        while (!stop_) {
            std::vector<pollfd> watched{{listener_, POLLIN, 0}};
            for (int client : clients) {
                watched.push_back({client, POLLIN, 0});
            }
            // The 50 ms timeout bounds how long a stop request waits; a timeout and a poll error
            // both just loop back to check stop_.
            if (poll(watched.data(), watched.size(), 50) <= 0) {
                continue;
            }
            if (watched[0].revents & POLLIN) {
                clients.push_back(accept(listener_, nullptr, nullptr));
                ++connections_;
            }
            for (std::size_t i = 1; i < watched.size(); ++i) {
                if (watched[i].revents & POLLIN) {
                    Receive(watched[i].fd, pending[watched[i].fd]);
                }
            }
        }
        for (int client : clients) {
            close(client);
        }
    }

    // Example: with the blank line found at index 100 and Content-Length 4, the request is
    // complete once buffer holds 100 + 4 + 4 = 108 bytes; the body is bytes 104 to 107, and those
    // 108 bytes are erased.
    void Receive(int client, std::string& buffer)
    {
        char chunk[65536];
        const ssize_t n = read(client, chunk, sizeof chunk);
        if (n <= 0) {
            return;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        const std::size_t headerEnd = buffer.find("\r\n\r\n");
        if (headerEnd == std::string::npos) {
            return;
        }
        Request request = ParseHead(buffer.substr(0, headerEnd));
        const auto length = request.headers.find("Content-Length");
        const std::size_t bodyLength =
            length == request.headers.end() ? 0 : std::stoul(length->second);
        // While the body is incomplete it returns to wait for more bytes, and the head is parsed
        // again on the next read.
        if (buffer.size() < headerEnd + 4 + bodyLength) {
            return;
        }
        request.body = buffer.substr(headerEnd + 4, bodyLength);
        buffer.erase(0, headerEnd + 4 + bodyLength);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        if (answers_) {
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
            (void)!write(client, answer.data(), answer.size());
        }
    }

    // Splits the head at CRLF: the first line is the request line, and each later line is split at
    // its first colon with the value's leading spaces dropped. The multimap keeps repeated
    // headers, so a duplicate would show up in the comparison.
    static Request ParseHead(const std::string& head)
    {
        Request request;
        std::size_t start = 0;
        while (start < head.size()) {
            std::size_t end = head.find("\r\n", start);
            if (end == std::string::npos) {
                end = head.size();
            }
            const std::string line = head.substr(start, end - start);
            if (start == 0) {
                request.requestLine = line;
            } else {
                const std::size_t colon = line.find(':');
                const std::size_t value = line.find_first_not_of(' ', colon + 1);
                request.headers.emplace(line.substr(0, colon),
                                        value == std::string::npos ? "" : line.substr(value));
            }
            start = end + 2;
        }
        return request;
    }

    const bool answers_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

// Returns true from both callbacks and keeps the announced length and every body chunk for the
// assertions.
class CollectedAnswer : public HttpAnswerSink {
public:
    bool OnHeaders(std::optional<std::uint64_t> contentLength) override
    {
        contentLength_ = contentLength;
        return true;
    }
    bool OnBody(std::string_view bytes) override
    {
        body_.append(bytes);
        return true;
    }
    std::optional<std::uint64_t> contentLength_;
    std::string body_;
};

class HttpSessionTest : public testing::Test {
protected:
    // InitHttp runs once for the whole suite, before any session is opened.
    static void SetUpTestSuite() { InitHttp(); }

    platform::StopEvent stop_{platform::StopEvent::Mode::ManualReset};
};

TEST_F(HttpSessionTest, RequestsCarryTheirBodyAndOnlyTheFourHeadersOnOneConnection)
{
    ScriptedServer server(true);
    HttpSession session;
    ASSERT_EQ(session.Open({server.Address()}), HttpOpenResult::Opened);
    // The large body would make the library ask for "Expect: 100-continue" on its own.
    const std::string bodies[] = {"0abc", std::string(2 * 1024 * 1024, 'x')};
    for (const auto& body : bodies) {
        CollectedAnswer answer;
        EXPECT_EQ(session.Get(body, answer, stop_).outcome, HttpOutcome::Answered);
        EXPECT_EQ(answer.body_, "ok");
        EXPECT_EQ(answer.contentLength_, 2u);
    }

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const auto& request = requests[i];
        EXPECT_EQ(request.requestLine, "GET /WifiServer.aspx HTTP/1.1");
        const std::multimap<std::string, std::string> expected = {
            {"Host", server.Address()},
            {"User-Agent", "http-get-demo"},
            {"Accept", "*/*"},
            {"Content-Length", std::to_string(bodies[i].size())},
        };
        EXPECT_EQ(request.headers, expected);
        EXPECT_EQ(request.body, bodies[i]);
    }
    // A single accepted connection for both requests shows that the session reused its connection.
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(HttpSessionTest, SilentServerIsGivenUpAfterTheStallTimeout)
{
    ScriptedServer server(false);
    HttpSession session;
    // Opened with a 2 s third setting; Get against the silent server must give up as NotSent in
    // under twice that.
    ASSERT_EQ(session.Open({server.Address(), 2000ms, 2s}), HttpOpenResult::Opened);
    CollectedAnswer answer;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(session.Get("0abc", answer, stop_).outcome, HttpOutcome::NotSent);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * 2s);
}

TEST_F(HttpSessionTest, StopOrCloseAbortsAWaitingRequestPromptly)
{
    // Runs the same scenario twice, aborting first by the stop event and then by Close; with a 60
    // s stall setting, only the abort can end the Get within 2.5 s.
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "Close" : "stop request");
        ScriptedServer server(false);
        HttpSession session;
        platform::StopEvent stop(platform::StopEvent::Mode::ManualReset);
        ASSERT_EQ(session.Open({server.Address(), 2000ms, 60s}), HttpOpenResult::Opened);
        std::thread stopper([&] {
            std::this_thread::sleep_for(300ms);
            // Fires 300 ms after the thread starts, from another thread, so the abort has to reach
            // a request already waiting.
            byClose ? session.Close() : stop.Signal();
        });
        CollectedAnswer answer;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(session.Get("0abc", answer, stop).outcome, HttpOutcome::Stopped);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
        stopper.join();
    }
}

TEST_F(HttpSessionTest, UnusableAddressIsRefusedAtOpenAndAClosedSessionSendsNothing)
{
    HttpSession session;
    // An address with an unclosed bracket is refused by Open itself; the session stays closed, so
    // Get reports NoSession.
    EXPECT_EQ(session.Open({"http://[::1"}), HttpOpenResult::BadAddress);
    CollectedAnswer answer;
    EXPECT_EQ(session.Get("0abc", answer, stop_).outcome, HttpOutcome::NoSession);
}

} // namespace
} // namespace korvex
