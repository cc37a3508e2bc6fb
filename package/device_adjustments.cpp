/*
 * Adjusts an unpacked package tree for one device. It writes the serial number into the tree's
 * configuration file, either wherever it lies in the tree or only at the tree's top. It also
 * writes a code-named configuration file beside diag.bin from a block read out of the package.
 * Each writer reports the changed file through `changed` only on success, and gives its reason
 * through `error` when one is given.
 */
#include "package/device_adjustments.h"

#include "card/card_layout.h"
#include "package/package_header.h"
#include "platform/folder_tree.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/system_language.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace korvex {
namespace {

void SetError(std::string* error, std::string reason)
{
    if (error != nullptr) {
        *error = std::move(reason);
    }
}

// The UTF-8 serial is converted to the system ANSI code page before it is written as the SN value.
bool WriteSerial(const std::string& cfg, const std::string& serial, std::string* error,
                 std::string* changed)
{
    const std::string bytes = platform::FromUtf8(serial, platform::SystemAnsiCodePage());
    if (!platform::WriteProfileString(cfg, "SN", "SN", bytes)) {
        SetError(error, "cannot write the serial number into " + cfg);
        return false;
    }
    if (changed != nullptr) {
        *changed = cfg;
    }
    return true;
}

} // namespace

// A tree without the configuration file anywhere succeeds and writes nothing.
bool WriteUpdateShowSerial(const std::string& tree, const std::string& serial, std::string* error,
                           std::string* changed)
{
    const auto cfg = FindFileInTree(tree, std::string(kConfigFileName));
    return !cfg || WriteSerial(*cfg, serial, error, changed);
}

bool KeepCardSerial(const std::string& tree, const std::string& serial, std::string* error,
                    std::string* changed)
{
    // Only the tree's top folder is checked (any letter case), unlike the whole-tree search above;
    // a missing file means success.
    const std::string cfg = JoinIgnoringCase(tree, kConfigFileName);
    return !platform::FileExists(cfg) || WriteSerial(cfg, serial, error, changed);
}

std::string ConfigurationFileName(const std::string& code)
{
    // The code is upper-cased as ASCII, so "ab" gives "cfg_AB.ini".
    return "cfg_" + platform::ToUtf8(platform::AsciiUpper(code), platform::SystemAnsiCodePage()) +
           ".ini";
}

bool WriteConfigurationFile(const std::string& tree, const std::string& packagePath,
                            const PackageHeader& header, std::string* error, std::string* changed)
{
    const auto diag = FindFileInTree(tree, "diag.bin");
    // A tree without diag.bin needs no configuration file and counts as success.
    if (!diag) {
        return true;
    }
    const auto block = ReadConfigurationBlock(packagePath, header);
    if (!block) {
        SetError(error, "the package's configuration block is cut short");
        return false;
    }
    const std::string target =
        JoinIgnoringCase(diag->substr(0, diag->rfind('/') + 1), ConfigurationFileName(header.code));
    const auto previous = platform::GetFileAttributes(target);
    // The tree is flushed as a whole once it is adjusted, so a plain write suffices; the
    // package's own file of that name, perhaps read-only, goes first.
    std::error_code ignored;
    // A failed removal is ignored; a write it blocks still shows up in file.fail().
    std::filesystem::remove(target, ignored);
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file.write(block->data(), static_cast<std::streamsize>(block->size()));
    file.close();
    if (file.fail()) {
        SetError(error, "cannot write " + target + ": " + std::strerror(errno));
        return false;
    }
    // The read-only bit is added to the old file's attributes, or to normal ones when there was no
    // old file.
    platform::SetFileAttributes(target,
                                previous.value_or(platform::kAttrNormal) | platform::kAttrReadOnly);
    if (changed != nullptr) {
        *changed = target;
    }
    return true;
}

} // namespace korvex
