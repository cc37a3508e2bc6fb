#pragma once

#include "fault_plan.h"

#include "platform/file_handle.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace korvex::server {

// The body of an answer that misbehaves on purpose, handed to libmicrohttpd piece by piece. Its
// bytes come from a string or from an open file (which it then owns).
class FaultyBody {
public:
    FaultyBody(Fault fault, std::string bytes, std::uint64_t slowRate, int connectionFd,
               const std::atomic<bool>& stopping);
    FaultyBody(Fault fault, int fileFd, std::uint64_t fileSize, std::uint64_t slowRate,
               int connectionFd, const std::atomic<bool>& stopping);
    FaultyBody(const FaultyBody&) = delete;
    FaultyBody& operator=(const FaultyBody&) = delete;

    std::uint64_t Size() const { return size_; }

    // libmicrohttpd's content reader and its clean-up.
    static ssize_t Read(void* self, std::uint64_t position, char* buffer, std::size_t room);
    static void Free(void* self);

private:
    ssize_t ReadAt(std::uint64_t position, char* buffer, std::size_t room) const;
    // Waits until the client hangs up or the server stops.
    void WaitForHangUp() const;
    void ResetConnection() const;
    // Waits until the byte at `position` is due at the slow rate; false when the server stops
    // meanwhile.
    bool WaitUntilDue(std::uint64_t position) const;

    const Fault fault_;
    const std::string bytes_;
    const platform::FileHandle file_;
    const std::uint64_t size_;
    const std::uint64_t slowRate_;
    const int connectionFd_;
    const std::atomic<bool>& stopping_;
    mutable std::chrono::steady_clock::time_point paceStart_;
};

} // namespace korvex::server
