/*
 * Sets XDG_CACHE_HOME to a test folder for the object's life. On destruction it restores the
 * earlier value, or unsets the variable when there was none.
 */
#include "private_temp_scope.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace korvex::test {

namespace {
constexpr const char* kVariable = "XDG_CACHE_HOME";
} // namespace

PrivateTempScope::PrivateTempScope(const std::string& cacheFolder) : cache_(cacheFolder)
{
    const char* previous = std::getenv(kVariable);
    hadPrevious_ = previous != nullptr;
    previous_ = hadPrevious_ ? previous : "";
    std::filesystem::create_directories(cache_);
    setenv(kVariable, cache_.c_str(), 1);
}

PrivateTempScope::~PrivateTempScope()
{
    if (hadPrevious_) {
        setenv(kVariable, previous_.c_str(), 1);
    } else {
        unsetenv(kVariable);
    }
}

std::vector<std::string> PrivateTempScope::Entries() const
{
    std::vector<std::string> names;
    std::error_code error;
    // The error-code form makes a missing folder give an empty list. The names come in the
    // directory iterator's order, which is unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

} // namespace korvex::test
