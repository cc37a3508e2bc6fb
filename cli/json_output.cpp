#include "cli/json_output.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace korvex::cli {

JsonOutput::JsonOutput()
{
    std::fflush(stdout);
    documentFd_ = dup(STDOUT_FILENO);
    // Without a copy of standard output the text stays where it is: the document still ends
    // up on standard output, after the text.
    if (documentFd_ >= 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
}

JsonOutput::~JsonOutput()
{
    if (documentFd_ >= 0) {
        close(documentFd_);
    }
}

bool JsonOutput::Write(const std::string& document)
{
    std::fflush(stdout);
    const int fd = documentFd_ >= 0 ? documentFd_ : STDOUT_FILENO;
    const std::string line = document + '\n';
    std::size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = write(fd, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace korvex::cli
