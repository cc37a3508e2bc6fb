/*
 * Builds a package file: an encoded header followed directly by a zip of a folder tree.
 * BuildPackage checks the tree, reads the optional configuration block and encodes the header.
 * WriteZip then writes the zip to a temporary ".zip-part" file, adding each path from EntriesOf
 * through AddEntry and SetAttributes. Concatenate joins header and zip into a ".part" file, the
 * zip part is deleted, and the ".part" file is renamed over the output. A failure removes the
 * temporary files and leaves any existing output untouched.
 */
#include "package_builder.h"

#include "package/package_header.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include <zip.h>

namespace korvex::tools {
namespace {

namespace fs = std::filesystem;

// The entry names below the tree, folders before their contents, in a stable order.
std::vector<fs::path> EntriesOf(const fs::path& tree)
{
    std::vector<fs::path> entries;
    // The recursive iterator throws std::filesystem_error if the tree cannot be read, and nothing
    // here catches it.
    for (const auto& item : fs::recursive_directory_iterator(tree)) {
        entries.push_back(fs::relative(item.path(), tree));
    }
    // Paths compare element by element, so "a" sorts before "a/b", and the order does not depend
    // on the directory listing.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// External attributes as an archiver on the chosen system writes them.
void SetAttributes(zip_t* archive, zip_uint64_t index, const fs::path& path, bool dos)
{
    struct stat status {};
    stat(path.c_str(), &status);
    const bool directory = S_ISDIR(status.st_mode);
    const bool readOnly = (status.st_mode & S_IWUSR) == 0;
    // Directories get the directory bit and files the archive bit, plus read-only when the owner
    // has no write permission.
    std::uint32_t dosBits = directory ? platform::kAttrDirectory : platform::kAttrArchive;
    if (readOnly) {
        dosBits |= platform::kAttrReadOnly;
    }
    if (dos) {
        zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_DOS, dosBits);
    } else {
        const std::uint32_t mode = status.st_mode & 0xFFFF;
        // The Unix mode goes in the upper 16 bits, with the same DOS bits below it.
        zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, (mode << 16) | dosBits);
    }
}

bool AddEntry(zip_t* archive, const fs::path& tree, const fs::path& relative,
              const PackageOptions& options, std::string& error)
{
    const fs::path path = tree / relative;
    std::string name = relative.generic_string();
    zip_int64_t index = -1;
    if (fs::is_directory(path)) {
        // Directories are added with no compression setting.
        index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_GUESS);
    } else {
        // Offset 0 and length -1 read the file from its start to its end.
        zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
        if (source == nullptr) {
            error = "cannot read " + path.string();
            return false;
        }
        index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            // A source the archive did not take is still owned here and must be freed; once added,
            // the archive owns it.
            zip_source_free(source);
        } else if (options.level == 0) {
            // The compression choice only applies when the archive is written at zip_close.
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        } else {
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(options.level));
        }
    }
    if (index < 0) {
        // The shared failure path for both directories and files reports libzip's message.
        error = "cannot add " + name + ": " + zip_strerror(archive);
        return false;
    }
    SetAttributes(archive, static_cast<zip_uint64_t>(index), path, options.dosAttributes);
    return true;
}

bool WriteZip(const PackageOptions& options, const std::string& zipPath, std::string& error)
{
    int code = 0;
    // ZIP_TRUNCATE overwrites a leftover part file from an earlier run.
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        error = "cannot create " + zipPath;
        return false;
    }
    const fs::path tree = options.tree;
    for (const fs::path& relative : EntriesOf(tree)) {
        if (!AddEntry(archive, tree, relative, options, error)) {
            // zip_discard frees the archive without writing anything.
            zip_discard(archive);
            return false;
        }
    }
    // Files are read and compressed at close, so read errors show up here. The archive is still
    // open after a failed close and must be discarded.
    if (zip_close(archive) != 0) {
        error = std::string("cannot write the zip data: ") + zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    return true;
}

// header + the zip file's bytes into `target`.
bool Concatenate(const std::string& header, const std::string& zipPath, const std::string& target)
{
    std::ifstream zip(zipPath, std::ios::binary);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    // If the zip stream failed to open, nothing is copied and `out` gets its failbit, so the
    // result is false.
    out << zip.rdbuf();
    out.flush();
    return zip.good() && out.good();
}

} // namespace

bool BuildPackage(const PackageOptions& options, std::string& error)
{
    // Checked before any file is created.
    if (!fs::is_directory(options.tree)) {
        error = options.tree + " is not a folder";
        return false;
    }
    std::string block;
    // Without --config the block stays empty.
    if (!options.configFile.empty() &&
        platform::ReadWholeFile(options.configFile, block) != platform::ReadStatus::Read) {
        error = "cannot read " + options.configFile;
        return false;
    }
    const auto header =
        EncodePackageHeader(options.code, options.infoText, options.secondText, block);
    if (!header) {
        error = "the code must be two characters, the info text at most 10 UTF-16 units, the "
                "second text at most 19 bytes and the configuration block at most 65535 bytes";
        return false;
    }
    // Both temporary files sit next to the output, so the final rename stays on the same file
    // system.
    const std::string zipPath = options.output + ".zip-part";
    const std::string packagePart = options.output + ".part";
    const bool written =
        WriteZip(options, zipPath, error) && Concatenate(*header, zipPath, packagePart);
    // The zip part is removed whether or not the build succeeded.
    std::remove(zipPath.c_str());
    if (!written || std::rename(packagePart.c_str(), options.output.c_str()) != 0) {
        // A message from WriteZip is kept; only Concatenate or rename failures get this generic
        // one.
        if (error.empty()) {
            error = "cannot write " + options.output;
        }
        std::remove(packagePart.c_str());
        return false;
    }
    return true;
}

} // namespace korvex::tools
