#include "platform/user_folders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex::platform {
namespace {

constexpr std::string_view kFolderName = "korvex-updater";

// The value of an environment variable that names an absolute path, without trailing '/';
// empty when unset or relative (such values are to be ignored).
std::string AbsolutePathFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    std::string path = value != nullptr ? value : "";
    if (!path.starts_with('/')) {
        return {};
    }
    while (path.size() > 1 && path.ends_with('/')) {
        path.pop_back();
    }
    return path;
}

std::string HomeFolder()
{
    std::string home = AbsolutePathFromEnvironment("HOME");
    if (!home.empty()) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        home = found->pw_dir;
    }
    return home;
}

bool IsPrivateFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// The program's folder below one of the user's base folders: $<variable>/korvex-updater/, else
// $HOME/<fallback>/korvex-updater/. Missing folders are made with mode 0700. The user's own
// folder may be reached through a link; access for others is taken away, since the folders
// hold the remembered password and unpacked packages. Empty when there is no home folder or
// the folder is not the user's.
std::string OwnPrivateFolder(const char* variable, std::string_view fallback)
{
    std::string base = AbsolutePathFromEnvironment(variable);
    if (base.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) {
            return {};
        }
        base = home + "/" + std::string(fallback);
    }
    const std::string folder = base + "/" + std::string(kFolderName);
    if (!CreatePrivateFolders(folder)) {
        return {};
    }
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        return {};
    }
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        return {};
    }
    return folder + "/";
}

// The user's own folder in the shared temporary folder: $TMPDIR (or /tmp)/korvex-updater-<uid>/.
// Someone else may have made the name first, so a link, a folder of another user or one that
// others can enter is refused, never taken over.
std::string SharedTempFolder()
{
    std::string temp = AbsolutePathFromEnvironment("TMPDIR");
    if (temp.empty()) {
        temp = "/tmp";
    }
    const std::string folder =
        temp + "/" + std::string(kFolderName) + "-" + std::to_string(geteuid());
    struct stat info {};
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    if (lstat(folder.c_str(), &info) != 0 || !IsPrivateFolder(info)) {
        return {};
    }
    return folder + "/";
}

} // namespace

bool CreatePrivateFolders(const std::string& folder)
{
    std::string partial;
    for (const auto& part : std::filesystem::path(folder)) {
        partial = (std::filesystem::path(partial) / part).string();
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

std::string ExecutableFolder()
{
    std::error_code error;
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
    const std::size_t slash = executable.rfind('/');
    if (error || slash == std::string::npos) {
        return {};
    }
    return executable.substr(0, slash + 1);
}

std::string UserDataFolder()
{
    return OwnPrivateFolder("XDG_DATA_HOME", ".local/share");
}

std::string PrivateTempFolder()
{
    std::string folder = OwnPrivateFolder("XDG_CACHE_HOME", ".cache");
    return folder.empty() ? SharedTempFolder() : folder;
}

std::string UserRuntimeFolder()
{
    const std::string base = AbsolutePathFromEnvironment("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!base.empty() && stat(base.c_str(), &info) == 0 && IsPrivateFolder(info)) {
        const std::string folder = base + "/" + std::string(kFolderName);
        if ((mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) &&
            lstat(folder.c_str(), &info) == 0 && IsPrivateFolder(info)) {
            return folder + "/";
        }
    }
    return SharedTempFolder();
}

std::string MakePrivateWorkFolder(const std::string& prefix)
{
    const std::string root = PrivateTempFolder();
    if (root.empty()) {
        return {};
    }
    std::string pattern = root + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern + '/';
}

} // namespace korvex::platform
