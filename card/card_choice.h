#pragma once

#include <string_view>

namespace korvex {

class CardList;
struct CardInfo;

// Why no card could be chosen for a job.
enum class CardChoiceProblem {
    None,
    NoCard,        // no device card is connected
    UnknownSerial, // no card has the serial the user named
    ReadOnly,      // the card cannot be written, and the job writes
};

struct CardChoice {
    // The card meant, valid until the card list changes; also given when it is read-only.
    const CardInfo* card = nullptr;
    CardChoiceProblem problem = CardChoiceProblem::None;
};

// The card a job works on: the one whose serial equals `serial` exactly, or the first card of
// the list when no serial is named. A job that writes (`forWriting`) refuses a read-only card
// before anything is written.
CardChoice ChooseCard(const CardList& cards, std::string_view serial, bool forWriting);

} // namespace korvex
