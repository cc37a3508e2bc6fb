/*
 * Checks and normalizes entry paths: SafeRelativePath rejects bad input, turns separators into
 * '/', then tests the result with HasParentComponent.
 */
#include "zip/entry_path.h"

#include "platform/code_page.h"

#include <algorithm>

namespace korvex::zip {
namespace {

bool HasParentComponent(std::string_view path)
{
    std::size_t start = 0;
    // Running through start == size also tests a trailing empty component. Components are matched
    // whole, so "a..b" passes and "a/../b" is caught.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

std::optional<std::string> SafeRelativePath(std::string_view path)
{
    if (path.empty() || path.find('\0') != std::string_view::npos ||
        platform::Utf16Length(path) > kMaxPathUnits) {
        return std::nullopt;
    }
    std::string relative(path);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const bool absolute = relative.front() == '/';
    const bool drive = relative.size() >= 2 && relative[1] == ':';
    if (absolute || drive || HasParentComponent(relative)) {
        return std::nullopt;
    }
    return relative;
}

} // namespace korvex::zip
