#pragma once

#include <string>

namespace korvex::cli {

// With --json, standard output carries the command's JSON document alone: from construction
// on, what the command writes there for people goes to standard error instead, and the
// document is written to the original standard output at the end.
class JsonOutput {
public:
    JsonOutput();
    ~JsonOutput();
    JsonOutput(const JsonOutput&) = delete;
    JsonOutput& operator=(const JsonOutput&) = delete;

    // Writes the document and a line end. False when it could not be written whole.
    bool Write(const std::string& document);

private:
    int documentFd_; // the original standard output
};

} // namespace korvex::cli
