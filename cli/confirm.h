#pragma once

#include <string>

namespace korvex::cli {

enum class Confirmation { Yes, No, CannotAsk };

// Asks a yes/no question on the terminal. With `assumeYes` (--yes) the answer is yes without
// asking; without a terminal to ask on, the question cannot be asked and nothing is assumed.
Confirmation Confirm(const std::string& question, bool assumeYes);

// The common ending of a refused or unasked question: writes why and gives the exit status
// (0 for a plain "no", 2 when the question could not be asked); nothing for Yes.
int RefusalStatus(Confirmation confirmation);

} // namespace korvex::cli
