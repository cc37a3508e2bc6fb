#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

namespace korvex::zip {

// Creates the folders that entries are extracted into, below one root, and remembers those it
// made or found, so that a folder holding many files is created once per extraction instead of
// once per file. What it remembers is bounded (a hostile archive may name millions of
// folders): past the bound it starts afresh, which costs time, never correctness.
class FolderMaker {
public:
    // Creates the folders along a relative path ('/'-separated) below `root` (ending in '/'),
    // outermost first: for "a/b/c" root+"a" and root+"a/b", and root+"a/b/c" too when
    // `includeLast` is set. Existing folders are no error. False when a folder could not be
    // created, for example because a file lies where it should be.
    bool CreateAlong(const std::string& root, std::string_view relativePath, bool includeLast);

    // Forgets every folder remembered, for when one may have been removed since.
    void Forget();

private:
    bool Create(const std::string& root, std::string_view folder);

    // Bytes of folder names remembered at most: a few thousand folders of long names.
    static constexpr std::size_t kMaxRememberedBytes = 1024 * 1024;

    std::unordered_set<std::string> known_;
    std::size_t knownBytes_ = 0;
};

} // namespace korvex::zip
