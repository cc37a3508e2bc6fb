#include "cli/command_report.h"

#include "card/card_list.h"
#include "core/global_data.h"
#include "online/software_list_model.h"
#include "platform/file_system.h"

#include <set>

namespace korvex::cli {

namespace {

using json = nlohmann::ordered_json;

// Raises whenever a key is renamed or removed, or its meaning changes; new keys keep it.
constexpr int kFormat = 1;

// The keys each command's document holds besides format, command and exit_status.
json EmptyResultsOf(const std::string& command)
{
    if (command == "cards") {
        return {{"cards", json::array()}};
    }
    if (command == "inventory") {
        return {{"card", nullptr}, {"device_software", nullptr}, {"installed", json::array()}};
    }
    if (command == "update") {
        return {{"card", nullptr},
                {"dry_run", false},
                {"offers", json::array()},
                {"packages", json::array()}};
    }
    if (command == "install-local") {
        return {{"card", nullptr}, {"skipped", json::array()}, {"packages", json::array()}};
    }
    return {{"card", nullptr}, {"packages", json::array()}};
}

json CardJson(const CardInfo& card)
{
    const auto free = platform::FreeSpace(card.drive);
    return {{"serial", card.serial},
            {"mount_point", card.drive},
            {"read_only", card.readOnly},
            {"free_bytes", free ? json(*free) : json(nullptr)}};
}

// Empty text as null: a version the card does not have, for instance.
json TextOrNull(const std::string& text)
{
    return text.empty() ? json(nullptr) : json(text);
}

// JSON leaves DEL and the C1 controls (U+0080..U+009F) unescaped; a terminal showing the
// document would still obey them, so they are escaped as well. In UTF-8 the C1 controls are
// the byte 0xC2 followed by 0x80..0x9F, and 0xC2 only ever starts a character.
std::string EscapeRemainingControls(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte == 0x7F) {
            escaped += "\\u007f";
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            static constexpr char kHex[] = "0123456789abcdef";
            escaped += "\\u00";
            escaped += kHex[next >> 4];
            escaped += kHex[next & 0x0F];
            ++i;
        } else {
            escaped += text[i];
        }
    }
    return escaped;
}

} // namespace

CommandReport::CommandReport(const std::string& command)
    : document_({{"format", kFormat}, {"command", command}, {"exit_status", nullptr}})
{
    document_.update(EmptyResultsOf(command));
}

void CommandReport::SetCards(const std::vector<CardInfo>& cards)
{
    json list = json::array();
    for (const CardInfo& card : cards) {
        list.push_back(CardJson(card));
    }
    document_["cards"] = std::move(list);
}

void CommandReport::SetCard(const CardInfo& card)
{
    document_["card"] = CardJson(card);
}

void CommandReport::SetInventory(const CGlobalData& data)
{
    document_["device_software"] = {{"version", TextOrNull(data.deviceSoftwareVersion)},
                                    {"language", TextOrNull(data.deviceLanguage)}};
    json installed = json::array();
    for (const InstalledMake& make : data.installedMakes) {
        for (const auto& [version, languages] : make.versionLanguages) {
            // A language with two files in the version is listed once.
            const std::set<std::string> distinct(languages.begin(), languages.end());
            installed.push_back(
                {{"make", make.makeName}, {"version", version}, {"languages", distinct}});
        }
    }
    document_["installed"] = std::move(installed);
}

void CommandReport::SetOffers(const std::vector<SoftwareRow>& rows)
{
    json offers = json::array();
    for (const SoftwareRow& row : rows) {
        if (row.checked) {
            offers.push_back({{"make", row.name},
                              {"language", row.language},
                              {"installed", TextOrNull(row.installed)},
                              {"offered", row.offered}});
        }
    }
    document_["offers"] = std::move(offers);
}

void CommandReport::SetDryRun(bool dryRun)
{
    document_["dry_run"] = dryRun;
}

void CommandReport::AddSkipped(const std::string& file, const std::string& reason)
{
    document_["skipped"].push_back({{"file", file}, {"reason", reason}});
}

void CommandReport::AddPackage(const PackageOutcome& outcome)
{
    const char* done = document_["command"] == "delete" ? "deleted" : "installed";
    document_["packages"].push_back({{"name", outcome.name},
                                     {"version", TextOrNull(outcome.version)},
                                     {"language", TextOrNull(outcome.language)},
                                     {"file", TextOrNull(outcome.file)},
                                     {"status", outcome.done ? done : "failed"},
                                     {"reason", TextOrNull(outcome.reason)}});
}

std::string CommandReport::Render(int exitStatus) const
{
    json document = document_;
    document["exit_status"] = exitStatus;
    return EscapeRemainingControls(document.dump(-1, ' ', false, json::error_handler_t::replace));
}

} // namespace korvex::cli
