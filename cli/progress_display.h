#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace korvex::cli {

// Shows the progress of packages. On a terminal one status line is redrawn in place (a bar,
// the package, its phase, bytes and speed); otherwise only events are written, one line each,
// so that logs and scripts read clean text.
class ProgressDisplay {
public:
    ProgressDisplay();
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // A package enters a phase ("downloading", "installing"); total is 0 when unknown.
    void Begin(const std::string& package, const std::string& phase, std::uint64_t total = 0);
    // The total of the current phase became known.
    void SetTotal(std::uint64_t total);
    // Bytes done so far in the current phase, absolute.
    void SetDone(std::uint64_t done);
    // An event that stays: written on its own line (clearing the status line first).
    void Event(const std::string& line);

private:
    void Redraw();
    void ClearLine();

    const bool terminal_;
    std::string package_;
    std::string phase_;
    std::uint64_t total_ = 0;
    std::uint64_t done_ = 0;
    std::chrono::steady_clock::time_point phaseStart_;
    bool lineShown_ = false;
};

} // namespace korvex::cli
