#pragma once

#include <string>
#include <vector>

namespace korvex::test {

// Points the program's private temporary folder into a test folder for the life of the object
// (through XDG_CACHE_HOME), so that a test sees exactly what the code leaves there and nothing
// reaches the user's own cache.
class PrivateTempScope {
public:
    explicit PrivateTempScope(const std::string& cacheFolder);
    ~PrivateTempScope();
    PrivateTempScope(const PrivateTempScope&) = delete;
    PrivateTempScope& operator=(const PrivateTempScope&) = delete;

    // The private temporary folder the program uses while the scope lasts.
    std::string Folder() const { return cache_ + "/korvex-updater/"; }
    // Names of the entries in it.
    std::vector<std::string> Entries() const;

private:
    std::string cache_;
    std::string previous_;
    bool hadPrevious_ = false;
};

} // namespace korvex::test
