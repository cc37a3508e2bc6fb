#pragma once

#include <string>
#include <sys/types.h>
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
    ~UpdateServerProcess();
    UpdateServerProcess(const UpdateServerProcess&) = delete;
    UpdateServerProcess& operator=(const UpdateServerProcess&) = delete;

    // "127.0.0.1:PORT" once the server listens; empty when it did not start.
    const std::string& Address() const { return address_; }
    bool Started() const { return !address_.empty(); }

    // The path of the server program in the build tree.
    static std::string ProgramPath();

private:
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace korvex::test
