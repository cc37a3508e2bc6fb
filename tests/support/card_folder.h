#pragma once

#include <initializer_list>
#include <string>

namespace korvex::test {

// Writes a device card into root (a folder ending in '/'): the product folder with a cfg.ini
// carrying the serial.
void WriteCard(const std::string& root, const std::string& serial);

// Installs a version of a make on the card at root: the make's ICON.BMP, the version folder
// with diag.bin and the named files (each holding a short text).
void WriteVersion(const std::string& root, const std::string& make, const std::string& version,
                  std::initializer_list<std::string> files);

// The path of a file of a version on the card at root.
std::string VersionFile(const std::string& root, const std::string& make,
                        const std::string& version, const std::string& file);

} // namespace korvex::test
