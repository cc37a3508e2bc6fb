#pragma once

#include "cli/command_report.h"
#include "core/global_data.h"
#include "core/text_source.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::cli {

// The options every subcommand shares.
struct GlobalOptions {
    std::vector<std::string> cards; // folders that count as memory cards
    std::string dataDir;            // working files; empty: the user's data folder
    std::string server;             // update server "host:port"; empty: the built-in host
    bool json = false;              // write the command's results as JSON on stdout
    std::string caFile;             // certificate authorities for an https server
};

// The engine's shared state as a command sees it: the language library for texts, the
// detected cards and the folders, and the report of the command's results. Owned by the
// command, not process-wide.
class CliContext {
public:
    CliContext(const GlobalOptions& options, const std::string& command);

    CGlobalData& Data() { return data_; }
    CommandReport& Report() { return report_; }

    // The text with the id from the loaded language library, or `fallback` when no library
    // is loaded or it has no such text.
    std::string Text(std::uint32_t id, std::string_view fallback) const;
    // The texts of the loaded language library, for the engine's own texts.
    TextSource Texts() const;

    // The card a command works on (korvex::ChooseCard). Reports on stderr and returns nothing
    // when there is no such card, or when it is read-only and the command writes.
    std::optional<CardInfo> ChooseCard(const std::string& serial, bool forWriting = false);

    // As ChooseCard, for commands that write: a read-only card is reported and refused
    // before anything is written.
    std::optional<CardInfo> ChooseWritableCard(const std::string& serial);

    // Makes the card the selected one and reads its inventory and device settings.
    void SelectCard(const CardInfo& card);

private:
    CGlobalData data_;
    CommandReport report_;
};

// Writes "korvex-cli: <message>" and a line end to stderr.
void ReportError(std::string_view message);

// "12.3 MB" style size for people.
std::string HumanSize(std::uint64_t bytes);

} // namespace korvex::cli
