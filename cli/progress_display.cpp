/*
 * Draws package progress in one of two ways: on a terminal, as one status line rewritten in place;
 * otherwise, as a plain line for each phase and each event. Begin resets the counters and the
 * phase clock, and SetTotal and SetDone change a counter and redraw. Event clears the status line,
 * writes a line that stays, then redraws the status line below it. Every redraw rebuilds the whole
 * line from the stored fields. lineShown_ records whether a status line is on screen, so ClearLine
 * and the destructor erase only what was drawn.
 */
#include "cli/progress_display.h"

#include "cli/cli_context.h"
#include "cli/terminal_text.h"

#include <cstdio>
#include <unistd.h>

namespace korvex::cli {

namespace {

constexpr int kBarWidth = 24;

std::string Bar(std::uint64_t done, std::uint64_t total)
{
    std::string bar(kBarWidth, '-');
    if (total > 0) {
        // done is clamped to total, so the bar never overflows: done 50 of total 200 gives
        // 50*24/200 = 6 '#' and 18 '-'. With total 0 (unknown) the bar stays all dashes and no
        // division happens.
        const auto filled =
            static_cast<std::size_t>(std::min<std::uint64_t>(done, total) * kBarWidth / total);
        bar.replace(0, filled, filled, '#');
    }
    return "[" + bar + "]";
}

} // namespace

ProgressDisplay::ProgressDisplay() : terminal_(::isatty(STDOUT_FILENO) == 1) {}

ProgressDisplay::~ProgressDisplay()
{
    ClearLine();
}

void ProgressDisplay::Begin(const std::string& package, const std::string& phase,
                            std::uint64_t total)
{
    package_ = package;
    phase_ = phase;
    total_ = total;
    done_ = 0;
    phaseStart_ = std::chrono::steady_clock::now();
    if (terminal_) {
        Redraw();
    } else {
        PrintLine(package + ": " + phase);
        std::fflush(stdout);
    }
}

void ProgressDisplay::SetTotal(std::uint64_t total)
{
    total_ = total;
    Redraw();
}

void ProgressDisplay::SetDone(std::uint64_t done)
{
    done_ = done;
    Redraw();
}

void ProgressDisplay::Event(const std::string& line)
{
    ClearLine();
    PrintLine(line);
    std::fflush(stdout);
    if (terminal_ && !package_.empty()) {
        Redraw();
    }
}

void ProgressDisplay::Redraw()
{
    if (!terminal_) {
        return;
    }
    std::string line = Bar(done_, total_) + " " + package_ + " " + phase_ + " " + HumanSize(done_);
    if (total_ > 0) {
        line += "/" + HumanSize(total_);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - phaseStart_).count();
    // The speed is shown only after a full second and once bytes have arrived, so a tiny elapsed
    // time never yields a wild rate; 3,000,000 bytes in 2 s gives 1,500,000 per second before
    // HumanSize formats it.
    if (seconds >= 1.0 && done_ > 0) {
        line += "  " + HumanSize(static_cast<std::uint64_t>(static_cast<double>(done_) / seconds)) +
                "/s";
    }
    // "\r" back to the line's start, the line, then erase what an older, longer line left.
    std::printf("\r%s\x1b[K", PrintableText(line).c_str());
    std::fflush(stdout);
    lineShown_ = true;
}

void ProgressDisplay::ClearLine()
{
    if (terminal_ && lineShown_) {
        std::printf("\r\x1b[K");
        std::fflush(stdout);
        lineShown_ = false;
    }
}

} // namespace korvex::cli
