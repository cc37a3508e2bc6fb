/*
 * Finds the update server program in the build tree and starts it as a listening child process,
 * after writing the accounts text to a file in the work folder. The ListeningProcess object owns
 * the running server for as long as this wrapper exists.
 */
#include "update_server_process.h"

#include "support/temp_dir.h"

#include <cstdlib>

namespace korvex::test {

std::string UpdateServerProcess::ProgramPath()
{
    // When the variable is unset, the program is looked for under the current directory.
    const char* binDir = std::getenv("KORVEX_TEST_BIN_DIR");
    return std::string(binDir != nullptr ? binDir : ".") +
           "/tools/update_server/korvex-update-server";
}

UpdateServerProcess::UpdateServerProcess(const std::string& workFolder,
                                         const std::string& packagesFolder,
                                         const std::vector<std::string>& extraArguments,
                                         const std::string& accountsText)
{
    const std::string accountsFile = workFolder + "/accounts.txt";
    WriteFile(accountsFile, accountsText);
    // Port 0 lets the system pick a free port. Extra arguments follow the fixed ones.
    std::vector<std::string> arguments = {ProgramPath(),  "--port",     "0",         "--packages",
                                          packagesFolder, "--accounts", accountsFile};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    process_ = std::make_unique<ListeningProcess>(arguments);
}

} // namespace korvex::test
