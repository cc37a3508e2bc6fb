#include "zip/entry_path.h"

#include "platform/code_page.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace korvex::zip {
namespace {

bool HasParentComponent(std::string_view path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.substr(start, end - start) == "..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool CreateFolder(const std::string& path)
{
    return (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) && platform::DirectoryExists(path);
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

bool CreateFoldersAlong(const std::string& root, const std::string& relativePath, bool includeLast)
{
    std::size_t separator = relativePath.find('/');
    while (separator != std::string::npos) {
        if (separator > 0 && relativePath[separator - 1] != '/' &&
            !CreateFolder(root + relativePath.substr(0, separator))) {
            return false;
        }
        separator = relativePath.find('/', separator + 1);
    }
    if (includeLast && !relativePath.empty() && relativePath.back() != '/') {
        return CreateFolder(root + relativePath);
    }
    return true;
}

} // namespace korvex::zip
