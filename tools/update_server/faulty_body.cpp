/*
 * Produces the bytes of a deliberately misbehaving answer for libmicrohttpd's callback response.
 * Read is called with growing positions, takes bytes through ReadAt from the owned string or file,
 * and then applies the fault. The halfway faults stop at half the size and then stall, reset or
 * simply end with an error. The slow fault paces each piece with WaitUntilDue, and wrong-magic
 * overwrites the first two bytes. Every wait checks the server's shared stopping flag, so Stop is
 * not held up by a waiting answer.
 */
#include "faulty_body.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <microhttpd.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace korvex::server {

namespace {

// Length of one pacing step: a slow answer sends at most one step's worth of bytes per Read call.
constexpr std::chrono::milliseconds kSlowStep{100};
constexpr int kHangUpPollMilliseconds = 100;
// A stalled answer is given up by the server after this long even if the client never is.
constexpr std::chrono::minutes kLongestStall{10};

bool BreaksOffHalfway(Fault fault)
{
    return fault == Fault::CutShort || fault == Fault::Stall || fault == Fault::Reset;
}

} // namespace

FaultyBody::FaultyBody(Fault fault, std::string bytes, std::uint64_t slowRate, int connectionFd,
                       const std::atomic<bool>& stopping)
    : fault_(fault), bytes_(std::move(bytes)), size_(bytes_.size()), slowRate_(slowRate),
      connectionFd_(connectionFd), stopping_(stopping)
{
}

FaultyBody::FaultyBody(Fault fault, int fileFd, std::uint64_t fileSize, std::uint64_t slowRate,
                       int connectionFd, const std::atomic<bool>& stopping)
    : fault_(fault), file_(fileFd), size_(fileSize), slowRate_(slowRate),
      connectionFd_(connectionFd), stopping_(stopping)
{
}

ssize_t FaultyBody::Read(void* self, std::uint64_t position, char* buffer, std::size_t room)
{
    const auto& body = *static_cast<const FaultyBody*>(self);
    std::uint64_t end = body.size_;
    // For a 1000-byte body the halfway faults send bytes 0 to 499, while the announced length
    // stays 1000.
    if (BreaksOffHalfway(body.fault_)) {
        end = body.size_ / 2;
        if (position >= end) {
            // Stall holds this connection's thread until the client gives up; the error return
            // afterwards lets the library close the connection.
            if (body.fault_ == Fault::Stall) {
                body.WaitForHangUp();
            } else if (body.fault_ == Fault::Reset) {
                // This only sets zero linger; the library's close after the error return is what
                // sends the reset.
                body.ResetConnection();
            }
            return MHD_CONTENT_READER_END_WITH_ERROR;
        }
    }
    if (position >= end) {
        return MHD_CONTENT_READER_END_OF_STREAM;
    }
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(room, end - position));
    if (body.fault_ == Fault::SlowRate) {
        // Bytes per 100 ms step, at least 1. At 65536 bytes per second that is 65536 * 100 / 1000
        // = 6553.
        const auto perStep = std::max<std::uint64_t>(1, body.slowRate_ * kSlowStep.count() / 1000);
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, perStep));
        if (!body.WaitUntilDue(position)) {
            return MHD_CONTENT_READER_END_WITH_ERROR;
        }
    }
    const ssize_t read = body.ReadAt(position, buffer, count);
    // A failed or empty file read ends the answer with an error instead of a short body.
    if (read <= 0) {
        return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    if (body.fault_ == Fault::WrongMagic) {
        // Only positions 0 and 1 are overwritten, in whichever piece they fall.
        for (std::uint64_t i = position; i < 2 && i < position + static_cast<std::uint64_t>(read);
             ++i) {
            buffer[i - position] = 'X';
        }
    }
    return read;
}

void FaultyBody::Free(void* self)
{
    delete static_cast<FaultyBody*>(self);
}

ssize_t FaultyBody::ReadAt(std::uint64_t position, char* buffer, std::size_t room) const
{
    if (file_.IsOpen()) {
        return ::pread(file_.Get(), buffer, room, static_cast<off_t>(position));
    }
    std::memcpy(buffer, bytes_.data() + position, room);
    return static_cast<ssize_t>(room);
}

void FaultyBody::WaitForHangUp() const
{
    const auto giveUp = std::chrono::steady_clock::now() + kLongestStall;
    while (!stopping_ && std::chrono::steady_clock::now() < giveUp) {
        // POLLRDHUP reports the client's half-close; POLLHUP, POLLERR and POLLNVAL are reported
        // without being asked for.
        pollfd watched{connectionFd_, POLLRDHUP, 0};
        if (::poll(&watched, 1, kHangUpPollMilliseconds) > 0 &&
            (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return;
        }
    }
}

void FaultyBody::ResetConnection() const
{
    // Closing a socket that lingers for no time sends a reset instead of an orderly end.
    const linger noLinger{1, 0};
    ::setsockopt(connectionFd_, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
}

bool FaultyBody::WaitUntilDue(std::uint64_t position) const
{
    const auto now = std::chrono::steady_clock::now();
    if (position == 0) {
        paceStart_ = now;
    }
    // paceStart_ is set when position 0 is read. At 65536 bytes per second, byte 6553 is due 6553
    // * 1000000 / 65536 = 99990 microseconds after that.
    const auto due = paceStart_ + std::chrono::microseconds(position * 1000000 / slowRate_);
    // Sleeps in steps of at most kSlowStep, so a stop is noticed within one step.
    for (auto wait = due - now; wait > std::chrono::steady_clock::duration::zero();
         wait -= kSlowStep) {
        if (stopping_) {
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(wait, kSlowStep));
    }
    return !stopping_;
}

} // namespace korvex::server
