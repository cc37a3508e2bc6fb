/*
 * Provides the program's POSIX file operations: folder listing and case-insensitive lookup,
 * existence tests, attributes through the attribute store, free space, whole-file reads and tree
 * deletion. Writes and copies go through AtomicReplacement. Create makes a temporary file beside
 * the target; data, permissions and times go to that file; Commit flushes it, renames it over the
 * target and flushes the folder. When Commit has not succeeded, the destructor removes the
 * temporary file. Failures are turned into text by Fail, which always returns false.
 */
#include "platform/file_system.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/attribute_store.h"
#include "platform/code_page.h"
#include "platform/file_handle.h"

namespace korvex::platform {
namespace {

// Fills `error` (when given) with what failed, the path and the system's reason.
bool Fail(std::string* error, std::string_view what, const std::string& path, int code = errno)
{
    // The default `code` is evaluated at the call, so errno is captured before building the
    // message can change it.
    if (error != nullptr) {
        *error = std::string(what) + " " + path + ": " + std::system_category().message(code);
    }
    return false;
}

// The folder part of a path including its final '/', or "./" for a bare name.
std::string FolderOf(const std::string& path)
{
    // "a/b/c.txt" gives "a/b/"; "c.txt" gives "./".
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// A name no other writer uses, for a temporary file beside the final one. It starts with a
// dot so that walks skipping dot names never pick up a half-written file.
std::string TemporaryNameIn(const std::string& folder)
{
    // The process id, a per-process random seed and a counter make names like
    // "a/.korvex-812-90731-0.tmp" distinct across processes and threads.
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    return folder + ".korvex-" + std::to_string(getpid()) + "-" + std::to_string(seed) + "-" +
           std::to_string(counter.fetch_add(1)) + ".tmp";
}

// A file being written under a temporary name beside its final path. Commit makes it the
// final file; a temporary file that was not committed is removed.
class AtomicReplacement {
public:
    explicit AtomicReplacement(const std::string& target)
        : target_(target), folder_(FolderOf(target))
    {
    }
    // Closing comes first; temporary_ is empty when creation failed, so nothing is unlinked then.
    ~AtomicReplacement()
    {
        file_.Close();
        if (!committed_ && !temporary_.empty()) {
            unlink(temporary_.c_str());
        }
    }
    AtomicReplacement(const AtomicReplacement&) = delete;
    AtomicReplacement& operator=(const AtomicReplacement&) = delete;

    // Creates the temporary file with the given mode (less the umask).
    bool Create(mode_t mode, std::string* error)
    {
        // O_EXCL makes a taken name fail with EEXIST, and the next attempt takes a fresh counter
        // value; any other error ends the attempts at once.
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary_ = TemporaryNameIn(folder_);
            file_.Reset(open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (file_.IsOpen()) {
                return true;
            }
            if (errno != EEXIST) {
                // errno is saved before clear() and Fail can change it.
                const int code = errno;
                temporary_.clear();
                return Fail(error, "cannot create a temporary file in", folder_, code);
            }
        }
        temporary_.clear();
        return Fail(error, "cannot create a temporary file in", folder_, EEXIST);
    }

    bool Write(std::string_view bytes, std::string* error)
    {
        return WriteAll(file_.Get(), bytes) || Fail(error, "cannot write", temporary_, errno);
    }

    // Gives the file exactly these permission bits.
    bool SetPermissions(mode_t permissions, std::string* error)
    {
        // fchmod is skipped when the bits already match.
        const std::optional<mode_t> current = Permissions(error);
        if (!current) {
            return false;
        }
        return *current == permissions || fchmod(file_.Get(), permissions) == 0 ||
               Fail(error, "cannot set the permissions of", temporary_);
    }

    // Makes the file read-only: clears every write permission bit.
    bool MakeReadOnly(std::string* error)
    {
        const std::optional<mode_t> current = Permissions(error);
        return current && SetPermissions(ModeForAttributes(*current, kAttrReadOnly, 0), error);
    }

    // Sets the access and modification times.
    void SetTimes(const timespec& access, const timespec& modification)
    {
        // times[0] is the access time and times[1] the modification time; a failure is ignored.
        const timespec times[2] = {access, modification};
        futimens(file_.Get(), times);
    }

    // Flushes the file, renames it over the target and flushes the folder entry.
    bool Commit(std::string* error)
    {
        // The data is flushed before the rename so the name never points at content not yet on
        // disk; close is checked because it can report a delayed write error.
        if (fsync(file_.Get()) != 0) {
            return Fail(error, "cannot flush", temporary_);
        }
        if (!file_.Close()) {
            return Fail(error, "cannot close", temporary_);
        }
        // The temporary file sits in the target's folder, so the rename stays on one file system
        // and replaces the target in one step.
        if (rename(temporary_.c_str(), target_.c_str()) != 0) {
            return Fail(error, "cannot replace", target_);
        }
        // Set before the folder flush so that, once renamed, the file is never unlinked by the
        // destructor.
        committed_ = true;
        // The file is in place now; only a failing medium makes the folder flush an error
        // (some file systems cannot flush folders at all).
        const FileHandle folder(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.IsOpen() && fsync(folder.Get()) != 0 && errno == EIO) {
            return Fail(error, "cannot flush the folder", folder_);
        }
        return true;
    }

private:
    std::optional<mode_t> Permissions(std::string* error) const
    {
        struct stat info {};
        if (fstat(file_.Get(), &info) != 0) {
            Fail(error, "cannot examine", temporary_);
            return std::nullopt;
        }
        // 07777 keeps the permission bits plus the set-id and sticky bits.
        return info.st_mode & 07777;
    }

    std::string target_;
    std::string folder_;
    std::string temporary_;
    FileHandle file_;
    bool committed_ = false;
};

// Reads the file to its end, handing each chunk read to `consume`, which returns false to
// stop. False when a read fails (errno tells why) or `consume` stopped.
template <typename Consumer> bool ReadChunks(int fd, Consumer consume)
{
    std::string buffer(256 * 1024, '\0');
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        // An interrupted read is retried rather than reported.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // 0 is end of file and counts as success; a negative count is a read error.
        if (got <= 0) {
            return got == 0;
        }
        if (!consume(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            return false;
        }
    }
}

bool CopyContent(int from, AtomicReplacement& to, const std::string& source, std::string* error)
{
    // Tells a write failure, already reported, apart from a read failure that still needs a
    // message.
    bool written = true;
    const auto write = [&](std::string_view chunk) {
        written = to.Write(chunk, error);
        return written;
    };
    if (ReadChunks(from, write)) {
        return true;
    }
    // A failed write has said why already.
    return written ? Fail(error, "cannot read", source) : false;
}

bool IsRealDirectory(const std::string& path)
{
    struct stat info {};
    // lstat keeps a link to a folder from counting as a folder.
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Lets the owner list and empty a folder that was made read-only or unreadable.
void OpenUpFolder(const std::string& path)
{
    struct stat info {};
    // Owner rwx is added only when missing; a failing chmod is ignored and the listing below then
    // finds less.
    if (lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) {
        chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU);
    }
}

// Errors are ignored throughout, so DeleteTree's final rmdir decides the result. Links are
// unlinked, never followed, because ListFolder does not report them as folders.
void DeleteContent(const std::string& folder)
{
    OpenUpFolder(folder);
    std::vector<FolderEntry> entries;
    ListFolder(folder, entries);
    for (const FolderEntry& entry : entries) {
        const std::string path = folder + "/" + entry.name;
        if (entry.isDirectory) {
            DeleteContent(path);
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }
}

} // namespace

bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries)
{
    // Cleared even when the folder cannot be opened.
    entries.clear();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    bool complete = true;
    for (;;) {
        // readdir returns null both at the end and on error; only errno set here tells them apart.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            complete = errno == 0;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // Some file systems report DT_UNKNOWN; lstat answers then.
        const bool isDirectory = entry->d_type == DT_UNKNOWN
                                     ? IsRealDirectory(prefix + std::string(name))
                                     : entry->d_type == DT_DIR;
        entries.push_back({std::string(name), isDirectory});
    }
    closedir(dir);
    // On a read error the entries found so far remain, and false is returned.
    return complete;
}

std::optional<std::string> FindNameIgnoringCase(const std::string& folder, std::string_view name)
{
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder, entries)) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    for (const FolderEntry& entry : entries) {
        // An exact match wins even after a case-insensitive one: with "README" and "readme"
        // listed, "readme" returns "readme". Otherwise the first case-insensitive match in listing
        // order is returned.
        if (entry.name == name) {
            return entry.name;
        }
        if (!found && EqualsIgnoreAsciiCase(entry.name, name)) {
            found = entry.name;
        }
    }
    return found;
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    // stat follows links, so a link to a regular file counts.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::uint32_t> GetFileAttributes(const std::string& path)
{
    return AttributeStoreFor(path).Get(path);
}

bool SetFileAttributes(const std::string& path, std::uint32_t attributes)
{
    return AttributeStoreFor(path).Set(path, attributes);
}

std::optional<std::uint64_t> FreeSpace(const std::string& path)
{
    struct statvfs volume {};
    if (statvfs(path.c_str(), &volume) != 0) {
        return std::nullopt;
    }
    // f_bavail counts blocks free to unprivileged users, so reserved blocks are left out.
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

bool CreateFolders(const std::string& path)
{
    std::error_code error;
    // The error is ignored; success is judged by the folder existing afterwards, so an existing
    // folder counts as success.
    std::filesystem::create_directories(path, error);
    return DirectoryExists(path);
}

bool CopyFileReplacing(const std::string& source, const std::string& target, std::string* error)
{
    const FileHandle input(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.IsOpen()) {
        return Fail(error, "cannot open", source);
    }
    struct stat info {};
    if (fstat(input.Get(), &info) != 0) {
        return Fail(error, "cannot examine", source);
    }
    // Only regular files are copied; folders and devices fail with EINVAL.
    if (!S_ISREG(info.st_mode)) {
        return Fail(error, "cannot copy", source, EINVAL);
    }
    AtomicReplacement output(target);
    // The copy starts as 0666 less the umask; apart from losing write access below, no other
    // permission bit of the source is carried over.
    if (!output.Create(0666, error) || !CopyContent(input.Get(), output, source, error)) {
        return false;
    }
    // A source without owner write permission gives a read-only copy.
    if ((info.st_mode & S_IWUSR) == 0 && !output.MakeReadOnly(error)) {
        return false;
    }
    output.SetTimes(info.st_atim, info.st_mtim);
    return output.Commit(error);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error,
                         std::optional<unsigned> permissions)
{
    struct stat existing {};
    // Without explicit permissions an existing file keeps its bits; a new file gets 0666 less the
    // umask.
    if (!permissions && stat(path.c_str(), &existing) == 0) {
        permissions = existing.st_mode & 07777;
    }
    AtomicReplacement output(path);
    if (!output.Create(permissions.value_or(0666), error) || !output.Write(bytes, error)) {
        return false;
    }
    // open applied the umask, so explicit bits are set exactly here.
    if (permissions && !output.SetPermissions(*permissions, error)) {
        return false;
    }
    return output.Commit(error);
}

ReadStatus ReadWholeFile(const std::string& path, std::string& bytes)
{
    bytes.clear();
    const FileHandle file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        // Only a missing file is Missing; any other open failure is Failed.
        return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    }
    const bool read = ReadChunks(file.Get(), [&](std::string_view chunk) {
        bytes.append(chunk);
        return true;
    });
    // After a failed read `bytes` keeps the chunks read so far.
    return read ? ReadStatus::Read : ReadStatus::Failed;
}

bool SyncFile(const std::string& path)
{
    FileHandle file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // The close result counts too, since close can report a write error.
    return file.IsOpen() && fsync(file.Get()) == 0 && file.Close();
}

// The check is lexical and links are not resolved. "a/../b" normalises to "b" and passes;
// "a/../../b" becomes "../b" and is refused, as are "/x" and "./". The result appends `relative`
// as given, not its normal form.
std::optional<std::string> PathBelow(const std::string& folder, std::string_view relative)
{
    if (relative.empty() || relative.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::filesystem::path normal = std::filesystem::path(relative).lexically_normal();
    if (normal.is_absolute() || normal.empty() || normal == "." || *normal.begin() == "..") {
        return std::nullopt;
    }
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path.append(relative);
}

bool DeleteTree(const std::string& path)
{
    // Without its trailing '/' a link to a folder is seen as the link, not followed.
    std::string folder = path;
    // Trailing slashes are removed, but "/" itself is kept.
    while (folder.size() > 1 && folder.ends_with('/')) {
        folder.pop_back();
    }
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        // A path that is already missing counts as deleted.
        return errno == ENOENT;
    }
    if (!S_ISDIR(info.st_mode)) {
        // A file or a link is refused and left in place.
        return false;
    }
    DeleteContent(folder);
    // rmdir fails when DeleteContent could not empty the folder.
    return rmdir(folder.c_str()) == 0 || errno == ENOENT;
}

} // namespace korvex::platform
