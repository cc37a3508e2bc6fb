/*
 * Asks a yes/no question on stderr and reads the answer from stdin, unless --yes already answers
 * it. RefusalStatus turns a No or CannotAsk into the message and exit status a command returns.
 */
#include "cli/confirm.h"

#include "cli/cli_context.h"
#include "cli/exit_status.h"
#include "cli/terminal_text.h"

#include <iostream>
#include <unistd.h>

namespace korvex::cli {

Confirmation Confirm(const std::string& question, bool assumeYes)
{
    if (assumeYes) {
        return Confirmation::Yes;
    }
    // The question goes to stderr, so both it and the answer need a person at a terminal.
    if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDERR_FILENO) != 1) {
        return Confirmation::CannotAsk;
    }
    std::fputs((PrintableText(question) + " [y/N] ").c_str(), stderr);
    std::string answer;
    // End of input or a read error counts as no.
    if (!std::getline(std::cin, answer)) {
        return Confirmation::No;
    }
    // Only these four exact spellings count as yes; anything else, including an empty line, is no.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" ? Confirmation::Yes
                                                                                : Confirmation::No;
}

int RefusalStatus(Confirmation confirmation)
{
    if (confirmation == Confirmation::CannotAsk) {
        ReportError("not asking without a terminal; give --yes to go ahead");
        return kExitUsage;
    }
    PrintLine("Nothing was changed.");
    return kExitSuccess;
}

} // namespace korvex::cli
