#pragma once

#include "card/installed_make.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class CGlobalData;

// Rebuilds data.installedMakes for the card with the serial, sorted by makeName compared as
// bytes in the system ANSI code page. A serial that no listed card has, an absent card or a
// card without vehicle software gives an empty inventory; nothing is reported. Versions whose
// installation was interrupted (named by the card's install journal) are not listed.
void RefreshInventory(CGlobalData& data, std::string_view serial);

// Appends to makes every make folder below vehiclesRoot (ending in '/') that holds ICON.BMP
// and at least one version folder holding diag.bin and a language file (*.ini), in the order
// the file system lists them. Names are taken as a FAT card takes them: a file whose name
// equals an earlier one's ignoring case counts once. `unfinished` holds "make/version" in
// lower case for versions to leave out.
void ScanMakes(const std::string& vehiclesRoot, std::vector<InstalledMake>& makes,
               const std::set<std::string>& unfinished = {});

} // namespace korvex
