#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvex {

// One vehicle make installed on a card, as the inventory walk found it.
struct InstalledMake {
    std::string makeName; // the make's folder name in lower case
    std::string iconPath; // full path of the make's ICON.BMP
    int areaClass = 5;    // area class (0 .. 5) of the last language file read for the make
    // language code -> (lowest, highest) version that has a file for that language
    std::map<std::string, std::pair<std::string, std::string>> languageRange;
    // version folder name -> language codes met in it, in the order their files were listed
    std::map<std::string, std::vector<std::string>> versionLanguages;
};

} // namespace korvex
