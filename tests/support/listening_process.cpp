/*
 * Starts a server as a child process with its standard output on a pipe. The parent reads one line
 * from the pipe to learn the address, then closes the pipe. The destructor sends SIGTERM to the
 * child and reaps it.
 */
#include "listening_process.h"

#include "run_command.h"

#include <cerrno>
#include <csignal>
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
    // The line is capped at 256 bytes. The time-out applies to each byte separately, so a slow
    // writer can take longer than ten seconds in total. The newline ends the line and is not kept.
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

ListeningProcess::ListeningProcess(const std::vector<std::string>& argv)
{
    int output[2];
    if (argv.empty() || pipe(output) != 0) {
        return;
    }
    pid_ = fork();
    // The child's standard output becomes the pipe's write end, and ExecProgram never returns.
    if (pid_ == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        ExecProgram(argv);
    }
    // The parent closes its write end so that a child ending early gives end of file instead of a
    // read that waits forever.
    close(output[1]);
    if (pid_ > 0) {
        const std::string line = ReadFirstLine(output[0]);
        const std::string prefix = "listening on ";
        // rfind with position 0 is a starts-with test, so a first line without the prefix leaves
        // the address empty.
        if (line.rfind(prefix, 0) == 0) {
            address_ = line.substr(prefix.size());
        }
    }
    close(output[0]);
}

ListeningProcess::~ListeningProcess()
{
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    // waitpid is retried while a signal interrupts it, so the child is always reaped before the
    // object goes.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace korvex::test
