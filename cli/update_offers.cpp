/*
 * Works out which listed updates are newer than what the device has. Each listed item is compared
 * with the installed version of its make and language; the kUpdateShowName entry is compared with
 * the device's own software instead. Only newer items are kept, with one offer per make and
 * language holding the highest version seen.
 */
#include "cli/update_offers.h"

#include "online/software_list_model.h"
#include "platform/code_page.h"

#include <algorithm>

namespace korvex::cli {

namespace {

// The highest installed version of the make in the language; empty when there is none.
std::string InstalledVersion(const std::vector<InstalledMake>& installed, const UpdateItem& item)
{
    // The item's name is lowercased before comparing with makeName. The first entry of the make
    // that has the language decides; its version is the second value stored for that language.
    const std::string make = platform::AsciiLower(item.name);
    for (const InstalledMake& entry : installed) {
        if (entry.makeName != make) {
            continue;
        }
        const auto range = entry.languageRange.find(item.language);
        if (range != entry.languageRange.end()) {
            return range->second.second;
        }
    }
    return {};
}

} // namespace

std::vector<Offer> NewerOffers(const std::vector<UpdateItem>& listed,
                               const std::vector<InstalledMake>& installed,
                               const DeviceSoftware& device)
{
    std::vector<Offer> offers;
    for (const UpdateItem& item : listed) {
        std::string current;
        if (platform::AsciiLower(item.name) == kUpdateShowName) {
            // The device's own entry is offered only in the device's language; any other language
            // is skipped.
            if (item.language != device.language) {
                continue;
            }
            current = device.version;
        } else {
            current = InstalledVersion(installed, item);
        }
        // An empty current means nothing is installed, so any listed version is offered.
        if (!current.empty() && item.version <= current) {
            continue;
        }
        const auto same = std::find_if(offers.begin(), offers.end(), [&item](const Offer& offer) {
            return platform::EqualsIgnoreAsciiCase(offer.make, item.name) &&
                   offer.language == item.language;
        });
        // Items with the same make (ignoring ASCII case) and language merge into one offer that
        // keeps the higher version. The installed version stays as the first item set it.
        if (same == offers.end()) {
            offers.push_back({item.name, item.language, current, item.version});
        } else if (item.version > same->offered) {
            same->offered = item.version;
        }
    }
    return offers;
}

} // namespace korvex::cli
