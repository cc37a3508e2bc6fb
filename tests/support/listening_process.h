#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace korvex::test {

// A server program run as a child process for a test: it is started with the argument vector
// and must print "listening on ADDRESS:PORT" as its first line on standard output. It is ended
// with SIGTERM when the object goes.
class ListeningProcess {
public:
    explicit ListeningProcess(const std::vector<std::string>& argv);
    ~ListeningProcess();
    ListeningProcess(const ListeningProcess&) = delete;
    ListeningProcess& operator=(const ListeningProcess&) = delete;

    // "ADDRESS:PORT" once the program listens; empty when it did not start.
    const std::string& Address() const { return address_; }
    bool Started() const { return !address_.empty(); }

private:
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace korvex::test
