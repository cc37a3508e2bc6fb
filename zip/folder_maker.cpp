#include "zip/folder_maker.h"

#include "platform/file_system.h"

#include <cerrno>
#include <sys/stat.h>

namespace korvex::zip {

bool FolderMaker::CreateAlong(const std::string& root, std::string_view relativePath,
                              bool includeLast)
{
    std::string_view folders = relativePath;
    if (!includeLast) {
        const std::size_t last = folders.rfind('/');
        folders = last == std::string_view::npos ? std::string_view() : folders.substr(0, last);
    }
    while (!folders.empty() && folders.back() == '/') {
        folders.remove_suffix(1);
    }
    // Folders are remembered only once their parents exist, so a known folder means a known
    // path: the common case costs one look-up and no system call.
    if (folders.empty() || known_.contains(std::string(folders))) {
        return true;
    }
    std::size_t separator = folders.find('/');
    while (separator != std::string_view::npos) {
        // Empty components ("a//b") name no folder of their own.
        if (separator > 0 && folders[separator - 1] != '/' &&
            !Create(root, folders.substr(0, separator))) {
            return false;
        }
        separator = folders.find('/', separator + 1);
    }
    return Create(root, folders);
}

void FolderMaker::Forget()
{
    known_.clear();
    knownBytes_ = 0;
}

bool FolderMaker::Create(const std::string& root, std::string_view folder)
{
    std::string key(folder);
    if (known_.contains(key)) {
        return true;
    }
    const std::string path = root + key;
    // A folder that mkdir made is one; an existing name may be a file instead.
    if (mkdir(path.c_str(), 0777) != 0 && (errno != EEXIST || !platform::DirectoryExists(path))) {
        return false;
    }
    if (knownBytes_ + key.size() > kMaxRememberedBytes) {
        Forget();
    }
    knownBytes_ += key.size();
    known_.insert(std::move(key));
    return true;
}

} // namespace korvex::zip
