// korvex-plx-builder: makes a language library (a resource-only Windows DLL) from a language's
// texts file, bitmap files and icon files.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "pe_writer.h"
#include "platform/file_system.h"
#include "resource_content.h"
#include "strings_file.h"

namespace {

using korvex::tools::Resource;

// main reads the options, checks the language id and passes it to CollectResources.
// CollectResources builds, in order, the string tables from the texts file, one resource per
// --bitmap, the resources of each --icon, and always the version resource last. BuildResourceDll
// packs that list into a DLL image, and WriteFileAtomically writes it to --output. ReadBytes
// copies a whole file into a byte vector and returns false if it cannot be read.
bool ReadBytes(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::string content;
    if (korvex::platform::ReadWholeFile(path, content) != korvex::platform::ReadStatus::Read) {
        return false;
    }
    bytes.assign(content.begin(), content.end());
    return true;
}

// Splits "<id>=<path>" into its parts.
bool SplitIdAndPath(const std::string& argument, std::uint16_t& id, std::string& path)
{
    // The first '=' splits the argument, so the path may itself contain '='. An empty id is
    // rejected.
    const std::size_t equals = argument.find('=');
    if (equals == std::string::npos || equals == 0) {
        return false;
    }
    try {
        // Base 0 accepts "0x10", "010" (octal) and "16". stoul stops at trailing junk, so "12a=x"
        // gives 12. "-1" wraps to a huge value and fails the range check.
        const unsigned long value = std::stoul(argument.substr(0, equals), nullptr, 0);
        if (value > 0xFFFF) {
            return false;
        }
        id = static_cast<std::uint16_t>(value);
    } catch (const std::exception&) {
        return false;
    }
    path = argument.substr(equals + 1);
    return !path.empty();
}

// Reads the file of an "<id>=<path>" argument; false after printing the reason.
bool ReadImageArgument(const std::string& argument, const char* kind, std::uint16_t& id,
                       std::string& path, std::vector<std::uint8_t>& bytes)
{
    // The same message covers a bad id, an empty path and an unreadable file.
    if (!SplitIdAndPath(argument, id, path) || !ReadBytes(path, bytes)) {
        std::cerr << argument << ": expected <id>=<readable " << kind << " file>\n";
        return false;
    }
    return true;
}

struct Options {
    std::string language;
    std::string stringsPath;
    std::vector<std::string> bitmaps;
    std::vector<std::string> icons;
    std::string outputPath;
    korvex::tools::VersionTexts version;
};

// Collects every resource of the library; false after printing the reason.
bool CollectResources(const Options& options, std::uint16_t language, std::vector<Resource>& out)
{
    // `bytes` is reused for every image; each read replaces its contents.
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!options.stringsPath.empty()) {
        std::string content;
        if (korvex::platform::ReadWholeFile(options.stringsPath, content) !=
            korvex::platform::ReadStatus::Read) {
            std::cerr << options.stringsPath << ": cannot read\n";
            return false;
        }
        const auto texts = korvex::tools::ParseStringsFile(content, error);
        if (!texts) {
            std::cerr << options.stringsPath << ": " << error << "\n";
            return false;
        }
        // One texts file can yield several string table resources, all moved into the list.
        for (Resource& table : korvex::tools::StringTableResources(*texts, language)) {
            out.push_back(std::move(table));
        }
    }
    for (const std::string& argument : options.bitmaps) {
        std::uint16_t id = 0;
        std::string path;
        if (!ReadImageArgument(argument, ".bmp", id, path, bytes)) {
            return false;
        }
        auto bitmap = korvex::tools::BitmapResource(id, bytes, language, error);
        if (!bitmap) {
            std::cerr << path << ": " << error << "\n";
            return false;
        }
        out.push_back(std::move(*bitmap));
    }
    // Starts at 1, and the same variable is passed to every IconResources call.
    std::uint16_t nextIconImage = 1;
    for (const std::string& argument : options.icons) {
        std::uint16_t id = 0;
        std::string path;
        if (!ReadImageArgument(argument, ".ico", id, path, bytes)) {
            return false;
        }
        auto icon = korvex::tools::IconResources(id, bytes, language, nextIconImage, error);
        if (!icon) {
            std::cerr << path << ": " << error << "\n";
            return false;
        }
        out.insert(out.end(), icon->begin(), icon->end());
    }
    // The version resource is added even when no other resource was given.
    out.push_back(korvex::tools::VersionResource(options.version, language));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Builds a Korvex Updater language library (.plx) from texts and images."};
    Options options;
    // Fixed version texts; only the version field can be changed, through --product-version.
    options.version = {"Korvex", "Korvex Updater language library", "Korvex Updater", "1.0.0.0"};
    app.add_option("--language", options.language, "Windows language id, e.g. 0x0409")->required();
    app.add_option("--strings", options.stringsPath, "texts file: lines of <id><TAB><text>");
    app.add_option("--bitmap", options.bitmaps, "<id>=<file.bmp>, repeatable");
    app.add_option("--icon", options.icons, "<id>=<file.ico>, repeatable");
    app.add_option("--product-version", options.version.version, "version of the library");
    app.add_option("--output", options.outputPath, "the .plx file to write")->required();
    CLI11_PARSE(app, argc, argv);

    unsigned long language = 0;
    try {
        // Base 0 as for resource ids. A parse failure becomes 0, which the range check below
        // rejects along with values above 0xFFFF.
        language = std::stoul(options.language, nullptr, 0);
    } catch (const std::exception&) {
        language = 0;
    }
    if (language == 0 || language > 0xFFFF) {
        std::cerr << "--language: expected a language id from 0x0001 to 0xFFFF\n";
        return 1;
    }
    std::vector<Resource> resources;
    if (!CollectResources(options, static_cast<std::uint16_t>(language), resources)) {
        return 1;
    }
    const std::vector<std::uint8_t> dll = korvex::tools::BuildResourceDll(resources);
    std::string error;
    // The error text from WriteFileAtomically is printed as is.
    if (!korvex::platform::WriteFileAtomically(
            options.outputPath,
            std::string_view(reinterpret_cast<const char*>(dll.data()), dll.size()), &error)) {
        std::cerr << error << "\n";
        return 1;
    }
    return 0;
}
