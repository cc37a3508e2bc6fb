/*
 * Judges a transfer from its running byte total. Update tracks the last change for the stall test,
 * then BelowLowSpeed keeps a deque of timed totals and compares the average since the oldest one
 * against the low-speed limit.
 */
#include "online/transfer_pace.h"

#include <algorithm>

namespace korvex {

namespace {

// Samples kept per window: the average is taken over the window and at most a thirtieth more.
constexpr int kSamplesPerWindow = 30;

} // namespace

// The sample step is a thirtieth of the window but at least 1 ms, so a 60000 ms window keeps a
// total every 2000 ms.
TransferPace::TransferPace(const Limits& limits, Clock::time_point start)
    : limits_(limits),
      sampleStep_(std::max<Clock::duration>(limits.lowSpeedWindow / kSamplesPerWindow,
                                            std::chrono::milliseconds(1))),
      lastMove_(start), samples_{{start, 0}}
{
}

TransferPace::Verdict TransferPace::Update(std::uint64_t bytesMoved, Clock::time_point now)
{
    // Only a change in the total restarts the stall clock; repeated equal totals do not.
    if (bytesMoved != lastBytes_) {
        lastBytes_ = bytesMoved;
        lastMove_ = now;
    }
    if (now - lastMove_ >= limits_.stallTimeout) {
        return Verdict::Stalled;
    }
    return BelowLowSpeed(bytesMoved, now) ? Verdict::TooSlow : Verdict::Moving;
}

bool TransferPace::BelowLowSpeed(std::uint64_t bytesMoved, Clock::time_point now)
{
    if (limits_.lowSpeedLimit == 0) {
        return false;
    }
    if (now - samples_.back().at >= sampleStep_) {
        samples_.push_back({now, bytesMoved});
    }
    // Drops the oldest sample while the next one is already a whole window old, so the front stays
    // the newest sample at least a window old.
    while (samples_.size() >= 2 && now - samples_[1].at >= limits_.lowSpeedWindow) {
        samples_.pop_front();
    }
    const Sample& base = samples_.front();
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(now - base.at);
    if (span < limits_.lowSpeedWindow) {
        return false; // not a whole window yet
    }
    const std::uint64_t moved = bytesMoved - base.bytes;
    // Multiplies instead of dividing: with a limit of 1024 and a 60000 ms span, fewer than 61440
    // bytes moved counts as too slow.
    return moved * 1000 < limits_.lowSpeedLimit * static_cast<std::uint64_t>(span.count());
}

} // namespace korvex
