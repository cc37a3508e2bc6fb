#pragma once

#include <cstdint>
#include <string>

namespace korvex {

// One posted report: a message number with its two parameters, and, for the few reports
// that carry a text (a finished row, the package being installed), that text by value so
// that no string is ever shared between threads.
struct Message {
    std::uint32_t id = 0;
    std::int64_t wParam = 0;
    std::int64_t lParam = 0;
    std::string text;

    bool operator==(const Message&) const = default;
};

// Where workers post their reports. A page implements it by posting an event to itself
// (delivered in order on the UI thread, dropped once the page is gone); tests and the
// command-line front end record the messages. Post may be called from any thread, never
// blocks on the receiver and never waits for delivery.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual void Post(Message message) = 0;

    void Post(std::uint32_t id, std::int64_t wParam, std::int64_t lParam)
    {
        Post(Message{id, wParam, lParam, {}});
    }
};

} // namespace korvex
