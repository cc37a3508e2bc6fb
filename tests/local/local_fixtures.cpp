/*
 * Helpers that make package files for the local-install tests. BuildPackage writes a file map
 * below a tree folder and runs the external package builder on it. WritePackageOfZip puts an
 * encoded header directly in front of a zip's bytes. LanguageFile builds a minimal language file.
 */
#include "local_fixtures.h"

#include "package/package_header.h"
#include "support/run_command.h"

#include <filesystem>
#include <stdexcept>

namespace korvex::test {

std::string BuildPackage(const std::string& tree, const TreeFiles& files, const std::string& output,
                         const std::string& infoText, const std::vector<std::string>& extraArgs)
{
    for (const auto& [path, contents] : files) {
        WriteFile(std::filesystem::path(tree) / path, contents);
    }
    // Makes sure the tree exists even when the map is empty, so the builder always gets a real
    // folder.
    std::filesystem::create_directories(tree);
    std::filesystem::create_directories(std::filesystem::path(output).parent_path());
    std::vector<std::string> command = {
        PackageBuilderPath(), "--tree", tree, "--code", "EN", "--info", infoText, "-o", output};
    // Extra arguments come after the fixed ones.
    command.insert(command.end(), extraArgs.begin(), extraArgs.end());
    const CommandResult result = RunCommand(command);
    // An empty string means success; otherwise the builder's output is returned for the test's
    // failure message.
    return result.exitCode == 0 ? std::string() : "package builder failed: " + result.output;
}

void WritePackageOfZip(const std::string& zipPath, const std::string& output,
                       const std::string& infoText)
{
    const auto header = EncodePackageHeader("EN", infoText, "", "[Config]\r\n");
    // The header is encoded only when its fields are in range; a test asking for more is a test
    // error, so it throws.
    if (!header) {
        throw std::invalid_argument("package header fields out of range");
    }
    WriteFile(output, *header + ReadFile(zipPath));
}

std::string LanguageFile(const std::string& titleLine)
{
    // Lines end in CR LF.
    return "[VER_INFO]\r\n" + titleLine + "\r\narea=1\r\n";
}

} // namespace korvex::test
