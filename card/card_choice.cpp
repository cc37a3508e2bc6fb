/*
 * Picks the card for a job by checking in turn for an empty list, then for the named serial or the
 * first card, then for a read-only card when the job writes; a read-only card is still returned
 * with its problem.
 */
#include "card/card_choice.h"

#include "card/card_list.h"

namespace korvex {

CardChoice ChooseCard(const CardList& cards, std::string_view serial, bool forWriting)
{
    if (cards.Count() == 0) {
        return {nullptr, CardChoiceProblem::NoCard};
    }
    const CardInfo* card = serial.empty() ? &cards.At(0) : cards.FindBySerial(serial);
    if (card == nullptr) {
        return {nullptr, CardChoiceProblem::UnknownSerial};
    }
    if (forWriting && card->readOnly) {
        return {card, CardChoiceProblem::ReadOnly};
    }
    return {card, CardChoiceProblem::None};
}

} // namespace korvex
