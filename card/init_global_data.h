#pragma once

#include "platform/system_language.h"

#include <string>
#include <vector>

namespace korvex {

class CGlobalData;

// What the command line may set before the shared state is initialised.
struct StartupOptions {
    std::string programDir;    // where the language libraries lie; empty: the executable's folder
    std::string dataDir;       // working files; empty: the user's data folder
    std::string serverAddress; // update server instead of the built-in hosts; may be empty
    std::string caFile;        // certificate authorities for an https server; may be empty
    std::vector<std::string> extraCards; // folders that count as removable drives
};

// The folder an installed program keeps its language libraries in: the data folder of the
// installation, found from the program folder (for example <prefix>/bin/ gives
// <prefix>/share/korvex-updater/). Ends in '/'.
std::string InstalledLibraryFolder(const std::string& programDir);

// Initialises the shared state at start-up, before any window exists: the program and data
// folders, the detected cards, the language library chosen by the language settings (libraries
// are looked for in the installed data folder and in the program folder; the program folder's
// library wins for the same language, so a build tree uses the libraries it has just built) and
// the remembered sign-in. Returns false when no language library could be loaded, leaving the
// sign-in unread; the cards are detected all the same, so a caller that can do without the
// library's texts carries on.
bool InitGlobalData(CGlobalData& data, const StartupOptions& options,
                    const platform::LanguageSettings& language);

} // namespace korvex
