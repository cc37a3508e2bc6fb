// korvex-cli: the updater's engine from the command line, for technicians and scripts.

#include "cli/cli_context.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/json_output.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace korvex::cli;

// Shown as the help footer; the numbers match the exit status values the commands return.
constexpr const char* kExitStatusHelp =
    "Exit status: 0 done, 1 something failed (named on stderr), 2 usage error or a question "
    "that needs --yes, 3 sign-in refused or update server unreachable.\n"
    "Proxies: the update server is reached through the proxy named by http_proxy (https_proxy "
    "for an https:// server, all_proxy for both), except for the hosts listed in no_proxy.";

// Adds --serial to a subcommand.
void AddSerialOption(CLI::App& command, std::string& serial)
{
    // Without the option the serial stays empty, and the card choice then decides which card is
    // used.
    command.add_option("--serial", serial, "serial number of the card to use; default: the first");
}

void AddYesOption(CLI::App& command, bool& yes)
{
    command.add_flag("-y,--yes", yes,
                     "do not ask for confirmation (needed when not run on a terminal)");
}

void AddNoVerifyOption(CLI::App& command, bool& verify)
{
    // The leading ! makes the flag store false, so verify stays true unless --no-verify is given.
    command.add_flag("!--no-verify", verify,
                     "do not read each installed package back from the card to check it");
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Korvex Updater on the command line: lists device memory cards and their "
                 "vehicle software, updates them from the update server or from package "
                 "files, and deletes software."};
    app.footer(kExitStatusHelp);
    // KORVEX_VERSION must be defined when this file is compiled.
    app.set_version_flag("--version", std::string("korvex-cli ") + KORVEX_VERSION);
    // Exactly one subcommand is required, so get_subcommands().front() below always has one after
    // a successful parse.
    app.require_subcommand(1);

    GlobalOptions global;
    app.add_option("--card", global.cards,
                   "a folder to treat as a memory card, besides the removable drives "
                   "(repeatable)");
    app.add_option("--data-dir", global.dataDir,
                   "folder for working files (downloads, update record); default: the user's "
                   "data folder");
    app.add_option("--server", global.server,
                   "update server as HOST:PORT, or https://HOST[:PORT] for one that speaks TLS, "
                   "instead of the built-in one");
    app.add_option("--cacert", global.caFile,
                   "PEM file of the certificate authorities an https:// server's certificate "
                   "is checked against instead of the system's")
        ->check(CLI::ExistingFile);
    app.add_flag("--json", global.json,
                 "write the command's results as one JSON document on standard output; the "
                 "text for people goes to standard error");

    // The chosen subcommand's callback fills this after parsing. The lambdas capture the local
    // option structs by reference, and those live until main returns.
    std::function<int(CliContext&)> run;

    CLI::App* cards = app.add_subcommand("cards", "list the memory cards");
    // cards takes no options, so its lambda captures nothing.
    cards->callback([&] { run = [](CliContext& context) { return RunCardsCommand(context); }; });

    std::string inventorySerial;
    CLI::App* inventory =
        app.add_subcommand("inventory", "list the vehicle software installed on a card");
    AddSerialOption(*inventory, inventorySerial);
    inventory->callback([&] {
        run = [&](CliContext& context) { return RunInventoryCommand(context, inventorySerial); };
    });

    UpdateOptions update;
    CLI::App* updateCommand = app.add_subcommand(
        "update", "sign in to the update server and install what is newer than the card's "
                  "software");
    updateCommand->add_option("--user", update.user, "user name of the update account")->required();
    updateCommand
        ->add_option("--password", update.password,
                     "password of the account; better given in the environment variable "
                     "KORVEX_PASSWORD, which process lists do not show")
        ->envname("KORVEX_PASSWORD");
    updateCommand->add_option("--make", update.makes,
                              "update only these makes (repeatable); default: every make with "
                              "a newer version");
    updateCommand->add_flag("--dry-run", update.dryRun,
                            "sign in and list what would be installed; change nothing");
    AddSerialOption(*updateCommand, update.serial);
    AddYesOption(*updateCommand, update.assumeYes);
    AddNoVerifyOption(*updateCommand, update.verify);
    updateCommand->callback(
        [&] { run = [&](CliContext& context) { return RunUpdateCommand(context, update); }; });

    InstallLocalOptions local;
    CLI::App* localCommand = app.add_subcommand(
        "install-local", "install the package files (*.zip) of a folder onto a card");
    // FOLDER is a positional argument, not an option.
    localCommand->add_option("FOLDER", local.folder, "folder holding the packages")->required();
    AddSerialOption(*localCommand, local.serial);
    AddYesOption(*localCommand, local.assumeYes);
    AddNoVerifyOption(*localCommand, local.verify);
    localCommand->callback(
        [&] { run = [&](CliContext& context) { return RunInstallLocalCommand(context, local); }; });

    DeleteOptions deletion;
    CLI::App* deleteCommand = app.add_subcommand(
        "delete", "delete one language of one installed version of a make from a card");
    deleteCommand->add_option("--make", deletion.make, "make, in any letter case")->required();
    deleteCommand->add_option("--version", deletion.version, "version folder, e.g. V10.02")
        ->required();
    deleteCommand->add_option("--language", deletion.language, "language code, e.g. EN")
        ->required();
    AddSerialOption(*deleteCommand, deletion.serial);
    AddYesOption(*deleteCommand, deletion.assumeYes);
    deleteCommand->callback(
        [&] { run = [&](CliContext& context) { return RunDeleteCommand(context, deletion); }; });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help, the version or the parse error and returns a code. 0, for help
        // or version, stays success; any other code becomes the usage status.
        const int status = app.exit(error);
        return status == 0 ? kExitSuccess : kExitUsage;
    }
    // The redirect starts before the context is built, so all text for people from the context and
    // the command goes to stderr.
    std::optional<JsonOutput> json;
    if (global.json) {
        json.emplace();
    }
    // The subcommand's name picks the report's set of keys.
    CliContext context(global, app.get_subcommands().front()->get_name());
    const int status = run(context);
    // The report carries the command's own status; a failed write is reported but leaves the exit
    // status unchanged.
    if (json && !json->Write(context.Report().Render(status))) {
        ReportError("the JSON document could not be written");
    }
    return status;
}
