/*
 * Checks that CheckSignInInput reports a missing user name or a password below six UTF-16 units,
 * counting units rather than bytes, and that SignInInputTextId maps each problem to its text id.
 */
#include "online/sign_in_input.h"

#include "online/net_update_texts.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

TEST(SignInInputTest, PasswordLengthIsCountedInUtf16UnitsWhateverItsBytes)
{
    struct Case {
        const char* user;
        const char* password;
        SignInInputProblem problem;
    };
    // Each row pairs a user and password with the expected problem; "abcde" and "abcdef" pin the
    // limit between five and six units.
    const Case cases[] = {
        {"", "secret99", SignInInputProblem::UserMissing},
        {"tech", "", SignInInputProblem::PasswordTooShort},
        {"tech", "abcde", SignInInputProblem::PasswordTooShort},
        {"tech", "abcdef", SignInInputProblem::None},
        // Five characters in fifteen bytes are still five.
        {"tech", "\xe5\xaf\x86\xe7\xa0\x81\xe5\xaf\x86\xe7\xa0\x81\xe5\xaf\x86",
         SignInInputProblem::PasswordTooShort},
        // Six characters, eight bytes.
        {"tech", "p\xc3\xa4sswo", SignInInputProblem::None},
        // Three characters outside the basic plane take two units each.
        {"tech", "\xf0\x9f\x94\x91\xf0\x9f\x94\x91\xf0\x9f\x94\x91", SignInInputProblem::None},
    };
    for (const Case& c : cases) {
        // Streaming the password names the failing row, since every row checks the same call.
        EXPECT_EQ(CheckSignInInput(c.user, c.password), c.problem) << c.password;
    }
    EXPECT_EQ(SignInInputTextId(SignInInputProblem::UserMissing), net_update_text::kUserMissing);
    EXPECT_EQ(SignInInputTextId(SignInInputProblem::PasswordTooShort),
              net_update_text::kPasswordTooShort);
    // No problem maps to id zero, meaning no text to show.
    EXPECT_EQ(SignInInputTextId(SignInInputProblem::None), 0u);
}

} // namespace
} // namespace korvex
