#pragma once

#include "support/private_temp_scope.h"
#include "support/run_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace korvex::test {

// A temporary world for korvex-cli: a card folder holding older vehicle software, a data
// folder and a catalog folder for package files.
class CliTest : public ::testing::Test {
protected:
    CliTest();

    // Writes a version of a make below `productFolder` (…/Brindlemar) with a diag.bin and, per
    // language, its description file and data file, as packages and cards hold them.
    static void WriteVehicle(const std::string& productFolder, const std::string& make,
                             const std::string& version, const std::vector<std::string>& languages);

    // Builds the package "<make>_<version>_<language>.Zip" into `folder` (default: the catalog).
    void AddPackage(const std::string& make, const std::string& version,
                    const std::string& language, std::string folder = {});

    // Runs korvex-cli with the card and data folder, then `arguments`; `environment` holds
    // further NAME=VALUE variables for it.
    CommandResult Cli(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {}) const;

    struct JsonResult {
        int exitCode = -1;
        std::string stdoutText; // what korvex-cli wrote on standard output
        std::string stderrText;
        nlohmann::json document; // stdoutText parsed; discarded when it is not one JSON value
    };
    // Runs korvex-cli as Cli does, with --json before `arguments`.
    JsonResult CliJson(const std::vector<std::string>& arguments) const;

    // The arguments of an update signed in as the test account against `server`.
    static std::vector<std::string> Update(const std::string& server,
                                           const std::string& password = "secret99");

    // korvex-cli with the card and data folder, then `arguments`, run through env with the
    // NAME=VALUE variables of `environment`.
    std::vector<std::string> CommandLine(const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& environment = {}) const;

    TempDir dir;
    // korvex-cli inherits it: packages are unpacked in the test's folder.
    PrivateTempScope privateTemp{dir / "cache"};
    std::string card;    // the card's root
    std::string product; // its product folder
    std::string data;
    std::string catalog;
};

} // namespace korvex::test
