#pragma once

#include <string>
#include <vector>

namespace korvex::test {

struct CommandResult {
    int exitCode = -1;  // -1 when the program could not be started or did not exit normally
    std::string output; // standard output and standard error together
};

// Runs a program with an argument vector (no shell), optionally in another working folder,
// and waits for it. With `errorFile`, standard error goes into that file instead of `output`.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& workingDir = {},
                         const std::string& errorFile = {});

// In a child process after fork: replaces it with the program of the argument vector, found on
// PATH; ends it with status 127 when the program cannot be started.
[[noreturn]] void ExecProgram(const std::vector<std::string>& argv);

// Path of the package builder in the build tree, below the folder KORVEX_TEST_BIN_DIR names
// ("." when it is not set).
std::string PackageBuilderPath();

// True when the named program is found on PATH.
bool HaveProgram(const std::string& name);

} // namespace korvex::test
