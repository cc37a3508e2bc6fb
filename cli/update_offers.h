#pragma once

#include "core/update_item.h"
#include "card/installed_make.h"

#include <string>
#include <vector>

namespace korvex::cli {

// A package the server offers that is newer than what the card holds.
struct Offer {
    std::string make;      // as the server spells it (the package file name uses it)
    std::string language;  // language code
    std::string installed; // highest version on the card for that language; empty: none
    std::string offered;   // the version the server offers
};

// What the card holds of its own device software.
struct DeviceSoftware {
    std::string language; // device language, upper case
    std::string version;  // device software version
};

// The offers among the listed packages, in list order, as the online page checks them: a
// make and language not on the card, or one whose offered version compares greater than the
// highest installed one as plain text (so V10.9 counts as greater than V10.10). Makes compare
// ignoring case, languages exactly. The device's own software ("ViriruRira") is offered only
// in the device's language and only when newer than the device software. When the list names
// a make and language twice, the greatest version is kept.
std::vector<Offer> NewerOffers(const std::vector<UpdateItem>& listed,
                               const std::vector<InstalledMake>& installed,
                               const DeviceSoftware& device);

} // namespace korvex::cli
