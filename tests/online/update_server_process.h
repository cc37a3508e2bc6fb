#pragma once

#include "support/listening_process.h"

#include <memory>
#include <string>
#include <vector>

namespace korvex::test {

// The reference update server, korvex-update-server, run as a real process on a loopback port
// the system picks. It serves the packages of `packagesFolder` to the accounts in the accounts
// text; further command-line options (faults, answers) come in `extraArguments`.
class UpdateServerProcess {
public:
    UpdateServerProcess(const std::string& workFolder, const std::string& packagesFolder,
                        const std::vector<std::string>& extraArguments = {},
                        const std::string& accountsText = "tester:secret99\n");

    // "127.0.0.1:PORT" once the server listens; empty when it did not start.
    const std::string& Address() const { return process_->Address(); }
    bool Started() const { return process_->Started(); }

    // The path of the server program in the build tree.
    static std::string ProgramPath();

private:
    std::unique_ptr<ListeningProcess> process_;
};

} // namespace korvex::test
