/*
 * Gathers the state one subcommand needs. The constructor fills the global data from the shared
 * options and the system language, and starts the report from the command's name. Text and Texts
 * read the loaded language library; Text falls back to a given English string. ChooseCard turns
 * each card choice problem into one stderr message, and SelectCard then loads the chosen card's
 * inventory and device settings. ReportError and HumanSize are free helpers the commands share.
 */
#include "cli/cli_context.h"

#include "card/card_choice.h"
#include "card/device_settings.h"
#include "card/init_global_data.h"
#include "card/inventory.h"
#include "cli/terminal_text.h"
#include "online/net_update_texts.h"
#include "platform/system_language.h"

#include <array>
#include <cstdio>

namespace korvex::cli {

CliContext::CliContext(const GlobalOptions& options, const std::string& command) : report_(command)
{
    // The leading member is left empty; the other four come straight from the global options.
    const StartupOptions startup{
        {}, options.dataDir, options.server, options.caFile, options.cards};
    // Without a language library the commands still work, with English texts.
    InitGlobalData(data_, startup, platform::CurrentLanguageSettings());
}

std::string CliContext::Text(std::uint32_t id, std::string_view fallback) const
{
    std::string text = data_.languageLibrary.String(id);
    // An empty string stands for a missing text, so a library entry that is itself empty also
    // gives the fallback.
    return text.empty() ? std::string(fallback) : text;
}

TextSource CliContext::Texts() const
{
    // The lambda captures this, so the returned source must not outlive the context.
    return [this](std::uint32_t id) { return data_.languageLibrary.String(id); };
}

std::optional<CardInfo> CliContext::ChooseCard(const std::string& serial, bool forWriting)
{
    const CardChoice choice = korvex::ChooseCard(data_.cardList, serial, forWriting);
    switch (choice.problem) {
    case CardChoiceProblem::None:
        return *choice.card;
    case CardChoiceProblem::NoCard:
        ReportError(Text(net_update_text::kNoDevice, "No device memory card found."));
        break;
    case CardChoiceProblem::UnknownSerial:
        ReportError("no memory card has the serial number \"" + serial + "\"");
        break;
    case CardChoiceProblem::ReadOnly:
        // Here the choice still names the card, and its drive goes into the message.
        ReportError("the memory card at " + choice.card->drive +
                    " is read-only: nothing can be written to it; nothing was changed");
        break;
    }
    // Every problem case ends here, so the caller gets nothing and the message is already on
    // stderr.
    return std::nullopt;
}

std::optional<CardInfo> CliContext::ChooseWritableCard(const std::string& serial)
{
    return ChooseCard(serial, true);
}

void CliContext::SelectCard(const CardInfo& card)
{
    // The selection is recorded in the global data before the inventory and device settings are
    // read into it.
    data_.selectedSerial = card.serial;
    RefreshInventory(data_, card.serial);
    ReadDeviceSettings(data_);
}

void ReportError(std::string_view message)
{
    PrintErrorLine("korvex-cli: " + std::string(message));
}

std::string HumanSize(std::uint64_t bytes)
{
    static constexpr std::array<const char*, 5> kUnits{"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Example: 12,345,678 bytes becomes 12345.678 KB, then 12.345678 MB, stops below 1000 and
    // prints "12.3 MB". TB is the last unit, so larger values stay in TB even above 1000.
    while (value >= 1000.0 && unit + 1 < kUnits.size()) {
        value /= 1000.0;
        ++unit;
    }
    std::array<char, 32> text{};
    // Plain bytes print without decimals, e.g. "999 B".
    std::snprintf(text.data(), text.size(), unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    // The largest 64-bit count is about "18446744.1 TB", well within the 32-byte buffer.
    return text.data();
}

} // namespace korvex::cli
