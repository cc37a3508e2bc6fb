/*
 * Copies one folder tree onto another and estimates the space that copy needs. CopyTree recurses
 * folder by folder, creating each destination folder before descending. CopyFile replaces a file
 * and restores the attributes the old target had. CountSpace walks the same tree alongside the
 * destination, adding up growth, the largest file and a 32-bit total. CopySpaceNeeded turns that
 * total into the byte figure.
 */
#include "package/copy_tree.h"

#include "platform/folder_tree.h"
#include "platform/file_system.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Any error, such as a missing path or a folder, yields 0, so callers need no separate existence
// test.
std::uint64_t SizeOrZero(const std::string& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

bool CopyFile(const std::string& source, const std::string& target, std::string* error)
{
    // The target's attributes are read before the copy, because the copy replaces them with the
    // source's.
    const auto previous = platform::GetFileAttributes(target);
    std::string reason;
    if (!platform::CopyFileReplacing(source, target, &reason)) {
        if (error != nullptr) {
            *error = "cannot copy " + target + ": " + reason;
        }
        return false;
    }
    // The copy took the source's read-only bit; a file that was there keeps its own bits.
    if (previous) {
        platform::SetFileAttributes(target, *previous);
    }
    return true;
}

struct SpaceCount {
    std::uint64_t added = 0;
    std::uint64_t largest = 0;
    std::uint32_t treeSize = 0; // wraps like FolderSize
};

// An unlistable folder is skipped and adds nothing; it does not fail as it does in CopyTree.
void CountSpace(const std::string& source, const std::string& destination, SpaceCount& count)
{
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(source, entries)) {
        return;
    }
    for (const auto& entry : entries) {
        const std::string from = JoinPath(source, entry.name);
        const std::string to = JoinPath(destination, entry.name);
        if (entry.isDirectory) {
            CountSpace(from, to, count);
            continue;
        }
        const std::uint64_t size = SizeOrZero(from);
        const std::uint64_t replaced = SizeOrZero(to); // 0 for a missing file or a folder
        // Only growth counts: 10 bytes over an old 4 adds 6, while 3 bytes over an old 5 adds 0,
        // never a negative amount.
        count.added += size > replaced ? size - replaced : 0;
        count.largest = std::max(count.largest, size);
        // Each size is cut to 32 bits and the sum wraps modulo 2^32.
        count.treeSize += static_cast<std::uint32_t>(size);
    }
}

} // namespace

bool CopyTree(const std::string& source, const std::string& destination,
              const std::function<void(std::uint32_t)>& fileCopied, std::string* error)
{
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(source, entries)) {
        if (error != nullptr) {
            *error = "cannot list " + source;
        }
        return false;
    }
    for (const auto& entry : entries) {
        const std::string from = JoinPath(source, entry.name);
        const std::string to = JoinPath(destination, entry.name);
        if (entry.isDirectory) {
            // One level at a time: a folder is never made where the card's folder has gone.
            std::error_code failure;
            // create_directory reports no error for a folder that already exists. Any other
            // failure is accepted only if the folder is present anyway.
            fs::create_directory(to, failure);
            if (failure && !platform::DirectoryExists(to)) {
                if (error != nullptr) {
                    *error = "cannot create " + to + ": " + failure.message();
                }
                return false;
            }
            if (!CopyTree(from, to, fileCopied, error)) {
                return false;
            }
            continue;
        }
        if (!CopyFile(from, to, error)) {
            return false;
        }
        if (fileCopied) {
            // The size is read again from the source after the copy and is passed on in its low 32
            // bits.
            fileCopied(static_cast<std::uint32_t>(SizeOrZero(from)));
        }
    }
    return true;
}

std::uint64_t CopySpaceNeeded(const std::string& source, const std::string& destination,
                              std::uint32_t* treeSize)
{
    SpaceCount count;
    CountSpace(source, destination, count);
    if (treeSize != nullptr) {
        *treeSize = count.treeSize;
    }
    // With 6 bytes of growth and a largest file of 10, the result is 16: the largest file briefly
    // exists twice.
    return count.added + count.largest;
}

} // namespace korvex
