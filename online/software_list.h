#pragma once

#include "core/item_queue.h"
#include "core/update_item.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex {

// The folder on the card a package installs into: "<cardRoot>Brindlemar/Vehicles/<name>/<version>".
std::string PackageTargetDir(std::string_view cardRoot, std::string_view name,
                             std::string_view version);

// Sets the item's file name and target folder from its name, version and language.
void FillPackagePaths(UpdateItem& item, std::string_view cardRoot);

// What the server's software list offers the device, and how to read it.
struct SoftwareListFilter {
    std::string deviceLanguage; // the device's language code, e.g. "EN"
    std::string cardRoot;       // root of the card the packages go to, ending in '/'
    unsigned codePage = 0;      // Windows code page of the list's bytes
};

enum class SoftwareListResult {
    Complete, // every entry read; the accepted ones were pushed
    HtmlPage, // the server answered with a web page instead of a list
};

// The list is read in windows of this many bytes; an entry must fit into one window.
inline constexpr std::size_t kSoftwareListWindow = 1024;

// The most entries of one list that are kept. Bounds the memory and the work of merging the
// list against a server that lists without end (a 4 MB list holds over 500,000 entries).
inline constexpr std::size_t kMaxListEntries = 100000;

// The longest make, version and language an entry may give, in bytes of UTF-8. Longer fields
// are no names of vehicle software but an attack on the paths made of them.
inline constexpr std::size_t kMaxMakeBytes = 64;
inline constexpr std::size_t kMaxVersionBytes = 16;
inline constexpr std::size_t kMaxLanguageBytes = 16;

// How reading a list went, and what it left out that the user is told about.
struct SoftwareListReading {
    SoftwareListResult result = SoftwareListResult::Complete;
    // Entries whose make, version or language is no safe name (see ParseSoftwareList).
    std::size_t unsafeEntries = 0;
    // Entries that would have been accepted but came after the first kMaxListEntries.
    std::size_t entriesOverLimit = 0;

    bool operator==(const SoftwareListReading&) const = default;
};

// What the user is told about the entries a list reading left out, one sentence each; empty
// when it left none out (the entries the device cannot use are dropped without a word).
std::string SoftwareListNotice(const SoftwareListReading& reading);

// Parses a software list: entries of three fields (make, version, language) separated by ','
// and each ended by ';', with no white space trimming and no line structure; a fourth and later
// field is ignored. The list is read in windows of kSoftwareListWindow bytes; each window after
// the first starts just after the last ';' of the one before, so an entry cut by a window's end is
// read again whole. A window without ';' ends the parse, and a window beginning with "<html>" in
// any letter case means the answer is a web page. Accepted entries are pushed onto `queue` in list
// order with row -1, at most kMaxListEntries of them; their texts are decoded from the filter's
// code page.
//
// An entry is accepted when make, version and language are all non-empty, the make is none of
// "TolvaDisplay", "Update Tool", "update tool", and a "ViriruRira" entry suits the device: its
// language is the device's, or neither of them is "PL" or "CN" (those devices only run their own
// language's build). The three texts become a file name in the download folder and folders on
// the card, so each must also be a safe name (platform::NameComponentFault) within its length
// bound; an entry where one is not is counted in unsafeEntries and left out.
SoftwareListReading ParseSoftwareList(std::string_view list, const SoftwareListFilter& filter,
                                      ItemQueue& queue);

} // namespace korvex
