#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace korvex {
struct CardInfo;
class CGlobalData;
struct SoftwareRow;
} // namespace korvex

namespace korvex::cli {

// What became of one package in a command that installs or deletes.
struct PackageOutcome {
    std::string name;     // the make; for a package from a folder, its title
    std::string version;  // empty when the package does not say
    std::string language; // empty when the package does not say
    std::string file;     // the package file of install-local; empty otherwise
    bool done = false;    // installed (deleted, for `delete`) completely
    std::string reason;   // why not, when not done
};

// The results of one command as the JSON document `--json` writes (docs/cli-json.md). The
// commands record what they found and did while they run; the keys of a command are all
// present from the start, so a command that fails early still gives the full shape.
class CommandReport {
public:
    explicit CommandReport(const std::string& command);

    void SetCards(const std::vector<CardInfo>& cards);
    // The card the command works on.
    void SetCard(const CardInfo& card);
    // The device software and the installed vehicle software of the selected card.
    void SetInventory(const CGlobalData& data);
    // The checked rows: what `update` installs, or would install with --dry-run.
    void SetOffers(const std::vector<SoftwareRow>& rows);
    void SetDryRun(bool dryRun);
    // A file of the folder that install-local left out.
    void AddSkipped(const std::string& file, const std::string& reason);
    void AddPackage(const PackageOutcome& outcome);

    // The document with the command's exit status: UTF-8 (bytes that are not are replaced by
    // U+FFFD), every control character escaped, on one line.
    std::string Render(int exitStatus) const;

private:
    nlohmann::ordered_json document_;
};

} // namespace korvex::cli
