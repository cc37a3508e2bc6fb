#include "update_server_process.h"

#include "support/temp_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex::test {

namespace {

constexpr int kStartTimeoutMilliseconds = 10000;

// Reads the first line the child prints, waiting at most the start time-out.
std::string ReadFirstLine(int fd)
{
    std::string line;
    char byte = 0;
    while (line.size() < 256) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, kStartTimeoutMilliseconds) <= 0 || read(fd, &byte, 1) != 1 ||
            byte == '\n') {
            break;
        }
        line.push_back(byte);
    }
    return line;
}

} // namespace

std::string UpdateServerProcess::ProgramPath()
{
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
    std::vector<std::string> arguments = {ProgramPath(),  "--port",     "0",         "--packages",
                                          packagesFolder, "--accounts", accountsFile};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());

    int output[2];
    if (pipe(output) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(output[1]);
    if (pid_ > 0) {
        const std::string line = ReadFirstLine(output[0]);
        const std::string prefix = "listening on ";
        if (line.rfind(prefix, 0) == 0) {
            address_ = line.substr(prefix.size());
        }
    }
    close(output[0]);
}

UpdateServerProcess::~UpdateServerProcess()
{
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace korvex::test
