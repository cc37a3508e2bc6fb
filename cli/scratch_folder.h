#pragma once

#include <string>

namespace korvex::cli {

// A private folder for working files that must leave no trace: made in the user's temporary
// folder and removed, with everything in it, when the object ends.
class ScratchFolder {
public:
    // `prefix` begins the folder's name.
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, ending in '/'; empty when none could be made.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace korvex::cli
