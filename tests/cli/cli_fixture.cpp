/*
 * Builds the temporary world the korvex-cli tests run in, and runs the program inside it. The
 * constructor writes a card whose product folder holds cfg.ini and one English Arvena version.
 * AddPackage writes a vehicle tree of the same layout and packs it into a package file.
 * CommandLine puts env, the extra variables, the program and the card and data folders before the
 * test's arguments, and Cli and CliJson run that line.
 */
#include "cli_fixture.h"

#include "package_fixtures.h"

#include <cstdlib>
#include <filesystem>

namespace korvex::test {

namespace fs = std::filesystem;

namespace {

std::string CliProgram()
{
    // The program is taken from the folder named by KORVEX_TEST_BIN_DIR, or from the current
    // folder when that variable is unset.
    const char* binDir = std::getenv("KORVEX_TEST_BIN_DIR");
    return std::string(binDir != nullptr ? binDir : ".") + "/korvex-cli";
}

} // namespace

CliTest::CliTest()
    : card(dir / "card"), product(dir / "card/Brindlemar"), data(dir / "data"),
      catalog(dir / "catalog")
{
    fs::create_directories(catalog);
    WriteFile(product + "/cfg.ini",
              "[CFG_INFO]\r\nlanguage=en\r\n[VERSION]\r\nSW=V01.00\r\nSN=KXTEST000001\r\n");
    WriteVehicle(product, "Arvena", "V10.02", {"EN"});
}

void CliTest::WriteVehicle(const std::string& productFolder, const std::string& make,
                           const std::string& version, const std::vector<std::string>& languages)
{
    const std::string makeFolder = productFolder + "/Vehicles/" + make;
    WriteFile(makeFolder + "/ICON.BMP", "BM icon");
    WriteFile(makeFolder + "/" + version + "/diag.bin", "diagnostic program " + version);
    for (const std::string& language : languages) {
        // Description files use the lower-case code, as in cfg_en.ini, while the data file keeps
        // the code as given, as in EN.DAT.
        std::string lower = language;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        WriteFile(makeFolder + "/" + version + "/cfg_" + lower + ".ini",
                  "[VER_INFO]\r\ntitle=" + make + "\r\narea=11\r\n");
        WriteFile(makeFolder + "/" + version + "/" + language + ".DAT", make + " data");
    }
}

void CliTest::AddPackage(const std::string& make, const std::string& version,
                         const std::string& language, std::string folder)
{
    // An empty folder means the catalog.
    if (folder.empty()) {
        folder = catalog;
    }
    const std::string name = make + "_" + version + "_" + language;
    // Each package gets its own tree, named like the package, so the files of different packages
    // do not mix.
    const std::string tree = dir / ("trees/" + name);
    WriteVehicle(tree, make, version, {language});
    MakePackage(tree, folder + "/" + name + ".Zip", language,
                "[VER_INFO]\r\ntitle=" + make + "\r\narea=11\r\n");
}

std::vector<std::string> CliTest::CommandLine(const std::vector<std::string>& arguments,
                                              const std::vector<std::string>& environment) const
{
    // Running through env sets the NAME=VALUE items for korvex-cli alone; they must come before
    // the program name.
    std::vector<std::string> argv = {"env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.insert(argv.end(), {CliProgram(), "--card", card, "--data-dir", data});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

CommandResult CliTest::Cli(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) const
{
    return RunCommand(CommandLine(arguments, environment));
}

CliTest::JsonResult CliTest::CliJson(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> withJson = {"--json"};
    withJson.insert(withJson.end(), arguments.begin(), arguments.end());
    // Standard error is captured in a file in the test folder and read back after the run.
    const std::string errorFile = dir / "stderr.txt";
    const CommandResult result = RunCommand(CommandLine(withJson), {}, errorFile);
    JsonResult json{result.exitCode, result.output, ReadFile(errorFile), {}};
    // Parsing without exceptions yields a discarded value when the output is not one JSON value,
    // and tests can check for that.
    json.document = nlohmann::json::parse(json.stdoutText, nullptr, false);
    return json;
}

std::vector<std::string> CliTest::Update(const std::string& server, const std::string& password)
{
    return {"--server", server, "update", "--user", "tester", "--password", password, "--yes"};
}

} // namespace korvex::test
