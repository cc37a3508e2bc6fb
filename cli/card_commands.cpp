// The read-only commands: the cards and what is installed on one.

#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "cli/exit_status.h"
#include "online/net_update_texts.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdio>

namespace korvex::cli {

// Fills the report with the card list before the empty check, so an empty list is recorded too;
// with no card the command fails.
int RunCardsCommand(CliContext& context)
{
    const auto& cards = context.Data().cardList.Cards();
    context.Report().SetCards(cards);
    if (cards.empty()) {
        ReportError(context.Text(net_update_text::kNoDevice, "No device memory card found."));
        return kExitFailure;
    }
    PrintLine(Format("%-14s %-10s %-10s %s", "SERIAL", "ACCESS", "FREE", "MOUNT POINT"));
    for (const CardInfo& card : cards) {
        // A card whose free space cannot be read shows "?" in place of a size. A card without a
        // serial shows "-".
        const auto free = platform::FreeSpace(card.drive);
        PrintLine(Format("%-14s %-10s %-10s %s", card.serial.empty() ? "-" : card.serial.c_str(),
                         card.readOnly ? "read-only" : "writable",
                         free ? HumanSize(*free).c_str() : "?", card.drive.c_str()));
    }
    return kExitSuccess;
}

int RunInventoryCommand(CliContext& context, const std::string& serial)
{
    // Without a card matching the serial, the command exits with failure.
    const auto card = context.ChooseCard(serial);
    if (!card) {
        return kExitFailure;
    }
    // Data is read after SelectCard, so the settings and makes printed below are whatever it left
    // for this card.
    context.SelectCard(*card);
    const CGlobalData& data = context.Data();
    context.Report().SetCard(*card);
    context.Report().SetInventory(data);
    PrintLine(Format("Card %s at %s, device software %s (%s)",
                     card->serial.empty() ? "-" : card->serial.c_str(), card->drive.c_str(),
                     data.deviceSoftwareVersion.c_str(), data.deviceLanguage.c_str()));
    // An empty inventory is still a success: the card itself was found.
    if (data.installedMakes.empty()) {
        PrintLine("No vehicle software is installed.");
        return kExitSuccess;
    }
    PrintLine(Format("%-20s %-12s %s", "MAKE", "VERSION", "LANGUAGES"));
    for (const InstalledMake& make : data.installedMakes) {
        // One row per version folder. versionLanguages is a std::map, so each make's versions come
        // in string order.
        for (const auto& [version, languages] : make.versionLanguages) {
            std::string list;
            // Languages are kept in first-seen order, which is the order their files were listed.
            std::vector<std::string> shown; // a language with two files is listed twice
            for (const std::string& language : languages) {
                if (std::find(shown.begin(), shown.end(), language) == shown.end()) {
                    shown.push_back(language);
                    list += (list.empty() ? "" : " ") + language;
                }
            }
            PrintLine(
                Format("%-20s %-12s %s", make.makeName.c_str(), version.c_str(), list.c_str()));
        }
    }
    return kExitSuccess;
}

} // namespace korvex::cli
