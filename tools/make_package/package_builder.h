#pragma once

#include <string>

namespace korvex::tools {

struct PackageOptions {
    std::string tree;           // folder whose contents become the zip's entries
    std::string code;           // two ASCII characters
    std::string infoText;       // at most 10 UTF-16 code units
    std::string secondText;     // at most 19 bytes
    std::string configFile;     // file holding the configuration block; empty: an empty block
    std::string output;         // the package file to write
    int level = 6;              // deflate level 1..9; 0 stores entries uncompressed
    bool dosAttributes = false; // mark entries as made on DOS (read-only once installed)
};

// Writes header + zip for the tree to `options.output`, replacing it atomically. False with
// the reason in `error` on failure.
bool BuildPackage(const PackageOptions& options, std::string& error);

} // namespace korvex::tools
