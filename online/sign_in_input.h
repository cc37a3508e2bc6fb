#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvex {

// What is wrong with the name and password the user typed before signing in.
enum class SignInInputProblem {
    None,
    UserMissing,      // no user name
    PasswordTooShort, // fewer than kShortestPassword units, an empty password included
};

// Passwords are counted in UTF-16 code units, as the sign-in edit box counts them, whichever
// front end they came from.
inline constexpr std::size_t kShortestPassword = 6;

// Checks the sign-in input (UTF-8) before anything is sent.
SignInInputProblem CheckSignInInput(std::string_view user, std::string_view password);

// The language library text that tells the user the problem; 0 for None.
std::uint32_t SignInInputTextId(SignInInputProblem problem);

} // namespace korvex
