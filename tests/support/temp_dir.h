#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace korvex::test {

// A fresh folder under the system temporary folder, removed with everything in it when the
// object goes away. Tests build cards, packages and working folders inside it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Path() / relative, as a string.
    std::string operator/(std::string_view relative) const;

private:
    std::filesystem::path path_;
};

// Writes bytes to a file, creating its folders first.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// Reads a whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

} // namespace korvex::test
