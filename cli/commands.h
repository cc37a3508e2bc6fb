#pragma once

#include "cli/cli_context.h"

#include <string>
#include <vector>

namespace korvex::cli {

// Each command returns its exit status (cli/exit_status.h).

int RunCardsCommand(CliContext& context);

int RunInventoryCommand(CliContext& context, const std::string& serial);

struct UpdateOptions {
    std::string user;
    std::string password;
    std::string serial;
    std::vector<std::string> makes; // only these makes; empty: every make with a newer version
    bool assumeYes = false;
    bool verify = true;  // read each package back from the card
    bool dryRun = false; // sign in and list only: nothing is downloaded or installed
};
int RunUpdateCommand(CliContext& context, const UpdateOptions& options);

struct InstallLocalOptions {
    std::string folder;
    std::string serial;
    bool assumeYes = false;
    bool verify = true; // read each package back from the card
};
int RunInstallLocalCommand(CliContext& context, const InstallLocalOptions& options);

struct DeleteOptions {
    std::string make;
    std::string version;
    std::string language;
    std::string serial;
    bool assumeYes = false;
};
int RunDeleteCommand(CliContext& context, const DeleteOptions& options);

} // namespace korvex::cli
