// `delete`: delete one language of one installed version from the card.

#include "card/card_layout.h"
#include "cli/commands.h"
#include "cli/confirm.h"
#include "cli/exit_status.h"
#include "deletion/deletion_rows.h"
#include "deletion/deletion_texts.h"
#include "deletion/language_files.h"
#include "platform/code_page.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdio>

namespace korvex::cli {

namespace {

// True when the inventory lists the language in that version of the make, as the deletion
// page's rows do: the make compared ignoring case, version and language exactly.
bool IsInstalled(const std::vector<InstalledMake>& makes, const DeleteOptions& wanted)
{
    for (const InstalledMake& make : makes) {
        if (!platform::EqualsIgnoreAsciiCase(make.makeName, wanted.make)) {
            continue;
        }
        const auto version = make.versionLanguages.find(wanted.version);
        if (version != make.versionLanguages.end() &&
            std::find(version->second.begin(), version->second.end(), wanted.language) !=
                version->second.end()) {
            return true;
        }
    }
    return false;
}

// The language files still in the folder after a deletion (files that could not go).
int RemainingLanguageFiles(const std::string& versionFolder, const std::string& language)
{
    std::vector<platform::FolderEntry> entries;
    platform::ListFolder(versionFolder, entries);
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [&](const auto& entry) {
        return IsDeletableLanguageFile(entry, language);
    }));
}

} // namespace

int RunDeleteCommand(CliContext& context, const DeleteOptions& options)
{
    DeleteOptions wanted = options;
    wanted.language = platform::AsciiUpper(options.language); // codes are upper case on cards
    if (IsProtectedMake(wanted.make)) {
        ReportError("the display unit's software cannot be deleted");
        return kExitUsage;
    }
    const auto card = context.ChooseCard(options.serial);
    if (!card) {
        return kExitFailure;
    }
    context.SelectCard(*card);
    const std::string label = wanted.make + " " + wanted.version + " " + wanted.language;
    if (!IsInstalled(context.Data().installedMakes, wanted)) {
        ReportError(label + " is not installed on the card at " + card->drive);
        return kExitFailure;
    }
    if (card->readOnly) {
        ReportError("the memory card at " + card->drive +
                    " is read-only: nothing can be deleted; nothing was changed");
        return kExitFailure;
    }
    const Confirmation confirmation =
        Confirm(context.Text(deletion_text::kConfirmId,
                             "Delete the checked software from the memory card?") +
                    " (" + label + ")",
                options.assumeYes);
    if (confirmation != Confirmation::Yes) {
        return RefusalStatus(confirmation);
    }

    const std::string versionFolder =
        VersionFolder(VehiclesFolder(card->drive), wanted.make, wanted.version);
    if (!DeleteLanguageFiles(versionFolder, wanted.language)) {
        ReportError(context.Text(deletion_text::kFailedId, "A software folder could not be read.") +
                    " (" + versionFolder + ")");
        return kExitFailure;
    }
    if (const int left = RemainingLanguageFiles(versionFolder, wanted.language); left > 0) {
        ReportError(label + ": " + std::to_string(left) + " file(s) could not be deleted");
        return kExitFailure;
    }
    std::printf("%s%s\n%s\n", label.c_str(),
                context.Text(deletion_text::kRowDoneSuffixId, " deleted.").c_str(),
                context.Text(deletion_text::kFinishedId, "Deletion finished.").c_str());
    return kExitSuccess;
}

} // namespace korvex::cli
