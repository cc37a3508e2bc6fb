#include "package/card_staging.h"

#include "card/card_layout.h"
#include "package/install_journal.h"
#include "package/package_plan.h"
#include "platform/file_system.h"
#include "platform/folder_tree.h"
#include "zip/extract_entry.h"
#include "zip/zip_archive.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace korvex {
namespace {

// Where the card's old copy of a replaced version goes: inside the staging folder, which is
// removed afterwards, so that no name outside it ever holds a half-removed version.
constexpr const char* kReplacedPrefix = ".korvex-replaced-";

bool Fail(std::string& error, const std::string& what, const std::string& path)
{
    error = what + " " + path + ": " + std::strerror(errno);
    return false;
}

// The card's entry for `name` in `folder` (any letter case), made as a folder when missing.
bool EnterFolder(const std::string& folder, const std::string& name, std::string& path,
                 std::string& error)
{
    path = JoinIgnoringCase(folder, name) + "/";
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        return Fail(error, "cannot create", path);
    }
    return platform::DirectoryExists(path) || Fail(error, "cannot create", path);
}

// A write failure says nothing about the package; a wrong CRC or an unreadable entry does.
bool CardRefusedWrite(ZipStatus status, int error)
{
    const bool writeSide =
        status == ZipStatus::CannotOpenFile || status == ZipStatus::ExtractFailed;
    return writeSide && (error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO ||
                         error == ENOENT || error == ENODEV || error == EACCES || error == EPERM);
}

// Completes the staged copy of a version with what the card's copy holds beyond the package
// (other languages' files, installed by their own packages) by moving those entries in; a file
// both hold takes the old file's attributes. Moving is a rename on the same card, and doing
// it again after an interruption moves only what is left.
bool MergeOldVersion(const std::string& old, const std::string& staged, std::string& error)
{
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(old, entries)) {
        return Fail(error, "cannot list", old);
    }
    for (const platform::FolderEntry& entry : entries) {
        const std::string from = JoinPath(old, entry.name);
        const auto stored = platform::FindNameIgnoringCase(staged, entry.name);
        if (!stored) {
            const std::string to = JoinPath(staged, entry.name);
            if (std::rename(from.c_str(), to.c_str()) != 0) {
                return Fail(error, "cannot keep", from);
            }
            continue;
        }
        const std::string to = JoinPath(staged, *stored);
        if (entry.isDirectory && platform::DirectoryExists(to)) {
            if (!MergeOldVersion(from, to, error)) {
                return false;
            }
        } else if (const auto previous = platform::GetFileAttributes(from);
                   previous && !entry.isDirectory && platform::FileExists(to)) {
            platform::SetFileAttributes(to, *previous);
        }
    }
    return true;
}

bool PlaceVersion(const std::string& staging, const std::string& productFolder,
                  const std::string& version, int number, std::string& error)
{
    const std::string staged = staging + version;
    if (!platform::DirectoryExists(staged)) {
        return true; // put in place already, or a version folder entry that made nothing
    }
    std::string vehicles;
    std::string make;
    const std::size_t first = version.find('/');
    const std::size_t second = version.find('/', first + 1);
    if (!EnterFolder(productFolder, version.substr(0, first), vehicles, error) ||
        !EnterFolder(vehicles, version.substr(first + 1, second - first - 1), make, error)) {
        return false;
    }
    const std::string target = JoinIgnoringCase(make, version.substr(second + 1));
    if (platform::DirectoryExists(target)) {
        if (!MergeOldVersion(target, staged, error)) {
            return false;
        }
        const std::string replaced = staging + kReplacedPrefix + std::to_string(number);
        if (std::rename(target.c_str(), replaced.c_str()) != 0) {
            return Fail(error, "cannot move the old version aside:", target);
        }
    }
    return std::rename(staged.c_str(), target.c_str()) == 0 ||
           Fail(error, "cannot put in place", target);
}

// Renames every file left below `staged` over the card's file of the same name in `card`.
bool PlaceFiles(const std::string& staged, const std::string& card, bool root, std::string& error)
{
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(staged, entries)) {
        return Fail(error, "cannot list", staged);
    }
    for (const platform::FolderEntry& entry : entries) {
        if (root && entry.name.starts_with(kReplacedPrefix)) {
            continue;
        }
        const std::string from = JoinPath(staged, entry.name);
        if (entry.isDirectory) {
            std::string folder;
            if (!EnterFolder(card, entry.name, folder, error) ||
                !PlaceFiles(from, folder, false, error)) {
                return false;
            }
            continue;
        }
        const std::string to = JoinIgnoringCase(card, entry.name);
        const auto previous = platform::GetFileAttributes(to);
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            return Fail(error, "cannot replace", to);
        }
        if (previous) {
            platform::SetFileAttributes(to, *previous);
        }
    }
    return true;
}

} // namespace

std::string NewStagingFolder(const std::string& productFolder)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return JoinPath(productFolder, kStagingPrefix) + std::to_string(getpid()) + "-" +
           std::to_string(seed) + "-" + std::to_string(counter.fetch_add(1)) + "/";
}

InstallStop UnpackPlanned(ZipArchive& archive, const PackagePlan& plan,
                          const std::function<void(const PlannedEntry&)>& written)
{
    for (const PlannedEntry& entry : plan.entries) {
        errno = 0;
        const ZipStatus status = ExtractEntry(archive, entry.index, entry.path);
        const int error = errno;
        if (status == ZipStatus::Ok) {
            if (!entry.folder) {
                written(entry);
            }
            continue;
        }
        if (CardRefusedWrite(status, error)) {
            return {InstallProblem::WriteFailed, {entry.path, std::strerror(error)}};
        }
        return {InstallProblem::PackageDamaged, {"1", entry.path + ": " + ZipStatusText(status)}};
    }
    return {};
}

bool PlaceStaged(const std::string& staging, const std::string& productFolder,
                 const std::vector<std::string>& versions, std::string& error)
{
    int number = 0;
    for (const std::string& version : versions) {
        if (!PlaceVersion(staging, productFolder, version, number++, error)) {
            return false;
        }
    }
    return PlaceFiles(staging, productFolder, true, error);
}

} // namespace korvex
