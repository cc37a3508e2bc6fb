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
    std::vector<std::string> extraCards; // folders that count as removable drives
};

// Initialises the shared state at start-up, before any window exists: the program and data
// folders, the language library chosen by the language settings, the detected cards and the
// remembered sign-in. Returns false when no language library could be loaded; the program
// then cannot show anything and ends.
bool InitGlobalData(CGlobalData& data, const StartupOptions& options,
                    const platform::LanguageSettings& language);

} // namespace korvex
