#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvex::server {

// One package the server offers: a file "<name>_<version>_<language>.Zip" in the packages folder.
struct CatalogEntry {
    std::string fileName;
    std::string name;
    std::string version;
    std::string language;
};

// The packages in a folder, read afresh on every request so that a test may change the folder
// while the server runs.
class PackageCatalog {
public:
    explicit PackageCatalog(std::string folder) : folder_(std::move(folder)) {}

    // Every package file of the folder, in file-name order. Files whose names do not split into
    // name, version and language, or that do not end in ".zip" in any case, are left out.
    std::vector<CatalogEntry> Entries() const;

    // The software list: "name,version,language;" for every entry.
    std::string SoftwareList() const;

    // The path of the catalog's package with this file name, ignoring ASCII letter case;
    // nothing for any other name, so a request can never reach a file outside the catalog.
    std::optional<std::string> PathOf(const std::string& fileName) const;

private:
    std::string folder_;
};

} // namespace korvex::server
