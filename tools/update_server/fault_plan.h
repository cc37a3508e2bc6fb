#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::server {

// The ways the server can misbehave on purpose, so that tests see the client cope with them.
enum class Fault {
    None,
    WrongMagic, // the body's first two bytes are not the package magic
    CutShort,   // the full Content-Length is announced, half the body sent, the connection closed
    Stall,      // half the body is sent, then nothing more until the client gives up
    Reset,      // half the body is sent, then the connection is reset
    HtmlPage,   // a web page is sent instead of the answer
    SlowRate,   // the body trickles at the plan's slow rate
    NoLength,   // the body is sent without a Content-Length (chunked)
};

// Which answer misbehaves how. An answer is named by its target: "login", "list", or a package's
// file name, ignoring letter case as the catalog does. A fault holds for every answer to its
// target, or only for the first few, so that a client's second attempt can succeed.
class FaultPlan {
public:
    // Adds "TARGET=MODE" or "TARGET=MODE*COUNT" with MODE one of wrong-magic, cut-short, stall,
    // reset, html, slow, no-length and COUNT the number of answers that misbehave (at least 1).
    // False (and nothing added) for an unknown mode, a bad count or a missing '='.
    bool Add(std::string_view targetAndMode);

    // The fault of the next answer to target; it uses up one answer of a counted fault. Not
    // thread-safe: the server serialises the calls.
    Fault Take(const std::string& target);

    void SetSlowRate(std::uint64_t bytesPerSecond) { slowRate_ = bytesPerSecond; }
    std::uint64_t SlowRate() const { return slowRate_; }

private:
    struct PlannedFault {
        Fault fault = Fault::None;
        int answersLeft = -1; // negative: every answer misbehaves
    };

    std::map<std::string, PlannedFault, std::less<>> faults_;
    std::uint64_t slowRate_ = 64 * 1024;
};

} // namespace korvex::server
