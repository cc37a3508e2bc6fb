#include "local_fixtures.h"

#include "online/package_header.h"
#include "support/run_command.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace korvex::test {
namespace {

std::string PackageBuilder()
{
    const char* binDir = std::getenv("KORVEX_TEST_BIN_DIR");
    return std::string(binDir != nullptr ? binDir : ".") +
           "/tools/make_package/korvex-make-package";
}

} // namespace

PrivateTempScope::PrivateTempScope(const std::string& runtimeFolder) : runtime_(runtimeFolder)
{
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    hadPrevious_ = previous != nullptr;
    previous_ = hadPrevious_ ? previous : "";
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
}

PrivateTempScope::~PrivateTempScope()
{
    if (hadPrevious_) {
        setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

std::vector<std::string> PrivateTempScope::Entries() const
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string BuildPackage(const std::string& tree, const TreeFiles& files, const std::string& output,
                         const std::string& infoText, const std::vector<std::string>& extraArgs)
{
    for (const auto& [path, contents] : files) {
        WriteFile(std::filesystem::path(tree) / path, contents);
    }
    std::filesystem::create_directories(tree);
    std::filesystem::create_directories(std::filesystem::path(output).parent_path());
    std::vector<std::string> command = {PackageBuilder(), "--tree", tree, "--code", "EN",
                                        "--info",         infoText, "-o", output};
    command.insert(command.end(), extraArgs.begin(), extraArgs.end());
    const CommandResult result = RunCommand(command);
    return result.exitCode == 0 ? std::string() : "package builder failed: " + result.output;
}

void WritePackageOfZip(const std::string& zipPath, const std::string& output,
                       const std::string& infoText)
{
    const auto header = EncodePackageHeader("EN", infoText, "", "[Config]\r\n");
    if (!header) {
        throw std::invalid_argument("package header fields out of range");
    }
    WriteFile(output, *header + ReadFile(zipPath));
}

std::string LanguageFile(const std::string& titleLine)
{
    return "[VER_INFO]\r\n" + titleLine + "\r\narea=1\r\n";
}

} // namespace korvex::test
