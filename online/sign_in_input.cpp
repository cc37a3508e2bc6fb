/*
 * Checks the typed user name and password before sign-in and maps each problem to its language
 * library text; a missing name is reported before a short password.
 */
#include "online/sign_in_input.h"

#include "online/net_update_texts.h"
#include "platform/code_page.h"

namespace korvex {

SignInInputProblem CheckSignInInput(std::string_view user, std::string_view password)
{
    if (user.empty()) {
        return SignInInputProblem::UserMissing;
    }
    // Counts UTF-16 units, so "é" counts as one unit although it takes two UTF-8 bytes.
    if (platform::Utf8ToUtf16(password).size() < kShortestPassword) {
        return SignInInputProblem::PasswordTooShort;
    }
    return SignInInputProblem::None;
}

std::uint32_t SignInInputTextId(SignInInputProblem problem)
{
    switch (problem) {
    case SignInInputProblem::UserMissing:
        return net_update_text::kUserMissing;
    case SignInInputProblem::PasswordTooShort:
        return net_update_text::kPasswordTooShort;
    case SignInInputProblem::None:
        break;
    }
    return 0;
}

} // namespace korvex
