#include "cli/json_output.h"

#include "platform/file_handle.h"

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
    return platform::WriteAll(documentFd_ >= 0 ? documentFd_ : STDOUT_FILENO, document + '\n');
}

} // namespace korvex::cli
