/*
 * Tests the texts that describe an install problem. FillPlaceholders replaces each %N with the Nth
 * value, counting from 1, in a single pass: a value's own "%2" is not filled again, a number with
 * no value stays as written, and a bare '%' is kept. DescribeInstallProblem takes the text for a
 * problem from an optional TextSource, fills it with the values, and uses the built-in English
 * text when the source returns an empty string.
 */
#include "package/install_problem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {
namespace {

TEST(FillPlaceholdersTest, FillsEachPlaceholderOnceAndKeepsTheRest)
{
    struct Case {
        std::string text;
        std::vector<std::string> values;
        std::string filled;
    };
    const Case cases[] = {
        {"needs %1, %2 free", {"5 MB", "2 MB"}, "needs 5 MB, 2 MB free"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"value %1", {"holds %2"}, "value holds %2"}, // a value is not filled in again
        {"no value for %3", {"a"}, "no value for %3"},
        {"100% and %", {"a"}, "100% and %"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FillPlaceholders(c.text, c.values), c.filled) << c.text;
    }
}

TEST(DescribeInstallProblemTest, TakesTheLibrarysTextAndFallsBackToEnglish)
{
    const std::vector<std::string> space = {"5 MB", "2 MB"};
    EXPECT_EQ(DescribeInstallProblem(InstallProblem::NoRoomOnCard, space),
              "Not enough space on the card: the package needs 5 MB, 2 MB are free.");
    // The source answers one id only and returns empty for every other id, so NotAnArchive falls
    // back to English.
    const TextSource library = [](std::uint32_t id) {
        return id == 1159 ? std::string("card %2 of %1") : std::string();
    };
    EXPECT_EQ(DescribeInstallProblem(InstallProblem::NoRoomOnCard, space, library),
              "card 2 MB of 5 MB");
    EXPECT_EQ(DescribeInstallProblem(InstallProblem::NotAnArchive, {}, library),
              "The package is not a readable zip archive.");
    // InstallProblem::None has no text, even when a source is given.
    EXPECT_EQ(DescribeInstallProblem(InstallProblem::None, {}, library), "");
}

} // namespace
} // namespace korvex
