#pragma once

namespace korvex::cli {

// What korvex-cli tells its caller: scripts branch on these numbers.
enum ExitStatus : int {
    kExitSuccess = 0,      // everything asked for was done
    kExitFailure = 1,      // something could not be done; the output names what and why
    kExitUsage = 2,        // the command line is wrong, or a question could not be asked
    kExitServerFailed = 3, // the sign-in was refused or the server could not be reached
};

} // namespace korvex::cli
