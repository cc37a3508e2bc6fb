/*
 * Process helpers built on POSIX fork and exec. RunCommand points the child's standard output, and
 * standard error unless errorFile is given, at a pipe. It starts the program through ExecProgram,
 * reads the pipe to end of file, and only then waits for the child. Reading before waiting keeps a
 * child with much output from blocking on a full pipe. Two lookups sit beside it: the package
 * builder's path, and a search of PATH.
 */
#include "run_command.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvex::test {

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& workingDir,
                         const std::string& errorFile)
{
    CommandResult result;
    int pipeFds[2];
    // On failure exitCode stays -1 and output stays empty.
    if (argv.empty() || pipe(pipeFds) != 0) {
        return result;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return result;
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        // With errorFile, standard error goes to that file, truncated and created with mode 0600.
        // When the file cannot be opened, the child ends with 127.
        const int errorFd = errorFile.empty()
                                ? pipeFds[1]
                                : open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errorFd < 0) {
            _exit(127);
        }
        dup2(errorFd, STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // A working folder that cannot be entered ends the child with 127, the same status as a
        // program that cannot start.
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0) {
            _exit(127);
        }
        ExecProgram(argv);
    }
    // The parent must close its write end, or the read loop would never see end of file.
    close(pipeFds[1]);
    std::array<char, 4096> buffer{};
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer.data(), buffer.size())) > 0) {
        result.output.append(buffer.data(), static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    // exitCode is set only for a normal exit; a child ended by a signal leaves -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

void ExecProgram(const std::vector<std::string>& argv)
{
    std::vector<char*> arguments;
    for (const auto& argument : argv) {
        // The pointers stay valid because argv outlives execvp; const_cast only meets execvp's
        // signature.
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    _exit(127);
}

std::string PackageBuilderPath()
{
    const char* binDir = std::getenv("KORVEX_TEST_BIN_DIR");
    return std::string(binDir != nullptr ? binDir : ".") +
           "/tools/make_package/korvex-make-package";
}

bool HaveProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    std::string paths = path;
    size_t start = 0;
    // The loop condition uses <= so that an empty entry after a final ':' is still visited. Empty
    // entries are skipped, not read as the current folder. For example, "/bin::/usr/bin" checks
    // only /bin and /usr/bin.
    while (start <= paths.size()) {
        const size_t end = paths.find(':', start);
        const std::string dir =
            paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((std::filesystem::path(dir) / name).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

} // namespace korvex::test
