/*
 * Maps each install problem to a text id and an English fallback, and turns a problem with its
 * values into a message. The table is searched for the problem. The text comes from the caller's
 * text source by id when that gives something, and otherwise from the English. FillPlaceholders
 * then puts the values into %1 and %2.
 */
#include "package/install_problem.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace korvex {

namespace {

// One row of the table: the problem, the id the text source is asked for, and the English used
// when the source has no text for it.
struct ProblemText {
    InstallProblem problem;
    std::uint32_t id;
    std::string_view english;
};

// Each of the twelve problems other than None has exactly one row. A problem without a row, None
// included, gets an empty description.
constexpr std::array<ProblemText, 12> kProblemTexts = {{
    {InstallProblem::HeaderInvalid, 1150, "The package header is missing or damaged."},
    {InstallProblem::CardFolderMissing, 1151,
     "The card folder %1 is missing; was the card removed?"},
    {InstallProblem::CardBusy, 1152,
     "Another update of this card is running; nothing was changed."},
    {InstallProblem::StagingFolderFailed, 1153,
     "The staging folder %1 could not be created on the card."},
    {InstallProblem::NotAnArchive, 1154, "The package is not a readable zip archive."},
    {InstallProblem::EntryRefused, 1155,
     "The package's entry %1 cannot be installed (%2); nothing was written to the card."},
    {InstallProblem::WriteFailed, 1156,
     "Writing onto the card failed at %1 (%2); the card is unchanged."},
    {InstallProblem::PackageDamaged, 1157,
     "The package is damaged (%1 entries could not be unpacked; first: %2)."},
    {InstallProblem::AdjustmentFailed, 1158, "The package could not be adjusted: %1."},
    {InstallProblem::NoRoomOnCard, 1159,
     "Not enough space on the card: the package needs %1, %2 are free."},
    {InstallProblem::PlacingFailed, 1160,
     "Putting the package in place on the card failed: %1. The version is not installed and "
     "will be offered again."},
    {InstallProblem::ReadBackFailed, 1161,
     "%1 reads back from the card differently from what was written: the card may be failing "
     "or counterfeit. The version is not installed."},
}};

} // namespace

std::string DescribeInstallProblem(InstallProblem problem, const std::vector<std::string>& values,
                                   const TextSource& texts)
{
    // The first row whose problem matches is used. With None no row matches, and the loop falls
    // through to the empty result.
    for (const ProblemText& entry : kProblemTexts) {
        if (entry.problem != problem) {
            continue;
        }
        // An empty TextSource is never called. A source that returns empty text for the id also
        // falls back to the English, so a language library that lacks a text still gives a
        // message.
        std::string text = texts ? texts(entry.id) : std::string();
        if (text.empty()) {
            text = entry.english;
        }
        return FillPlaceholders(text, values);
    }
    return {};
}

} // namespace korvex
