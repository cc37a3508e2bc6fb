#pragma once

#include "card/card_list.h"
#include "card/installed_make.h"
#include "card/language_library.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

// The process-wide state shared by the pages. The UI thread is the only writer; workers read
// only deviceLanguage and selectedSerial, which the UI thread leaves alone while they run.
class CGlobalData {
public:
    virtual ~CGlobalData() = default;

    std::string programDir;              // folder of the executable, ending in '/'
    LanguageLibrary languageLibrary;     // registered libraries and the loaded one
    std::uint16_t resourceLangId = 0;    // language id of the loaded language library
    std::string selectedSerial;          // serial number of the card the pages work on
    std::string rememberedUser;          // sign-in name, remembered in "cookie.dat"
    std::string rememberedPassword;      // sign-in password, remembered in "cookie.dat"
    std::string deviceSoftwareVersion;   // software version from the card's cfg.ini, upper case
    std::string deviceLanguage;          // device language from the card's cfg.ini, upper case
    std::vector<InstalledMake> installedMakes; // vehicle software on the selected card
    CardList cardList;                         // the detected device cards

    std::string dataDir;       // the user's data folder for working files, ending in '/'
    std::string serverAddress; // update server given on the command line; empty: built-in hosts
    std::string caFile;        // authorities for an https server; empty: the system's
};

// The one instance of the program.
CGlobalData& GlobalData();

// The text with the id from the program's language library; empty when it has none. The
// library is loaded at start-up, so workers may read it too.
std::string LibraryText(std::uint32_t id);

} // namespace korvex
