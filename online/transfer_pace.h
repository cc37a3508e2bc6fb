#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace korvex {

// Judges from the bytes a transfer has moved so far whether it still gets anywhere: a transfer
// during which no byte moves for the stall time-out has stalled; one whose average speed over the
// last low-speed window stays below the low-speed limit is too slow. The average is taken over
// the whole window, so a server cannot keep a transfer alive with a burst now and then.
class TransferPace {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::chrono::milliseconds stallTimeout{30000};
        std::uint64_t lowSpeedLimit = 1024; // bytes a second; 0: no lower limit
        std::chrono::milliseconds lowSpeedWindow{60000};
    };

    enum class Verdict {
        Moving,
        Stalled, // no byte moved for the stall time-out
        TooSlow, // below the low-speed limit on average over the window
    };

    TransferPace(const Limits& limits, Clock::time_point start);

    // Notes the running total of bytes moved at `now` (not earlier than the last call) and
    // judges the transfer.
    Verdict Update(std::uint64_t bytesMoved, Clock::time_point now);

private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t bytes = 0;
    };

    bool BelowLowSpeed(std::uint64_t bytesMoved, Clock::time_point now);

    const Limits limits_;
    const Clock::duration sampleStep_;
    Clock::time_point lastMove_;
    std::uint64_t lastBytes_ = 0;
    // Totals at least sampleStep_ apart, the oldest the newest one a whole window old.
    std::deque<Sample> samples_;
};

} // namespace korvex
