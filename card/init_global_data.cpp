/*
 * Fills the shared state at start-up from command-line options and language settings. Given
 * folders are made absolute and end in '/'. Language libraries are registered from the installed
 * folder, then the program folder, so the second registration replaces the first for the same
 * language. A language is then selected, and the remembered sign-in is loaded only if that
 * succeeds.
 */
#include "card/init_global_data.h"

#include "core/global_data.h"
#include "card/credentials.h"
#include "platform/file_system.h"
#include "platform/user_folders.h"

#include <filesystem>

namespace korvex {

namespace {

std::string AsFolder(const std::string& path)
{
    // lexically_normal keeps a trailing separator, so '/' is appended only when it is missing:
    // "a/./b" gives "<cwd>/a/b/".
    std::string folder = std::filesystem::absolute(path).lexically_normal().string();
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

} // namespace

std::string InstalledLibraryFolder(const std::string& programDir)
{
    return AsFolder(programDir + "/" + KORVEX_LIBRARY_FOLDER_FROM_PROGRAM);
}

bool InitGlobalData(CGlobalData& data, const StartupOptions& options,
                    const platform::LanguageSettings& language)
{
    data.programDir =
        options.programDir.empty() ? platform::ExecutableFolder() : AsFolder(options.programDir);
    if (options.dataDir.empty()) {
        data.dataDir = platform::UserDataFolder();
    } else {
        data.dataDir = AsFolder(options.dataDir);
        // Only a folder given on the command line is created here; it may not exist yet.
        platform::CreatePrivateFolders(data.dataDir);
    }
    data.serverAddress = options.serverAddress;
    data.caFile = options.caFile;

    for (const auto& folder : options.extraCards) {
        // Extra folders are added before DetectCards so the detection lists them alongside the
        // real drives.
        data.cardList.AddExtraDrive(folder);
    }
    data.cardList.DetectCards();

    if (!data.programDir.empty()) {
        data.languageLibrary.RegisterLibraries(InstalledLibraryFolder(data.programDir));
    }
    data.languageLibrary.RegisterLibraries(data.programDir);
    if (!data.languageLibrary.SelectLanguage(language)) {
        return false;
    }
    data.resourceLangId = data.languageLibrary.CurrentId();
    LoadCredentials(data);
    return true;
}

} // namespace korvex
