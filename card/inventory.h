#pragma once

#include "card/installed_make.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class CGlobalData;

// Rebuilds data.installedMakes for the card with the serial, sorted by makeName compared as
// bytes in the system ANSI code page. A serial that no listed card has, an absent card or a
// card without vehicle software gives an empty inventory; nothing is reported.
void RefreshInventory(CGlobalData& data, std::string_view serial);

// Appends to makes every make folder below vehiclesRoot (ending in '/') that holds ICON.BMP
// and at least one version folder holding diag.bin and a language file (*.ini), in the order
// the file system lists them.
void ScanMakes(const std::string& vehiclesRoot, std::vector<InstalledMake>& makes);

} // namespace korvex
