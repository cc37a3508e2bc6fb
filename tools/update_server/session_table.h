#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace korvex::server {

// Ties the list and download requests, which carry no credentials, to an earlier login: a
// successful login opens a session for the client's address, and every request from that
// address within the expiry time belongs to it and renews it. Tying by address rather than by
// connection lets a client go on after its connection was closed (by a fault, a time-out or a
// proxy), as a client on a real network must.
class SessionTable {
public:
    explicit SessionTable(std::chrono::seconds expiry) : expiry_(expiry) {}

    void Open(const std::string& address);
    // True when the address has a live session; renews it.
    bool Renew(const std::string& address);

private:
    using Clock = std::chrono::steady_clock;

    const std::chrono::seconds expiry_;
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> expiries_;
};

} // namespace korvex::server
