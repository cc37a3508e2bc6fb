#pragma once

#include "support/private_temp_scope.h"
#include "support/temp_dir.h"

#include <map>
#include <string>
#include <vector>

namespace korvex::test {

// Files of a package tree: relative path -> contents.
using TreeFiles = std::map<std::string, std::string>;

// Writes the files below `tree` (a fresh folder) and builds a package of them with the package
// builder with code "EN" and the info text; `extraArgs` go to the builder. Empty when the builder
// succeeded, else what it said.
std::string BuildPackage(const std::string& tree, const TreeFiles& files, const std::string& output,
                         const std::string& infoText = "Info",
                         const std::vector<std::string>& extraArgs = {});

// Puts a valid package header (code "EN", the given info text) in front of a zip file's bytes.
void WritePackageOfZip(const std::string& zipPath, const std::string& output,
                       const std::string& infoText = "Info");

// A language file whose section VER_INFO holds the title line as given (bytes).
std::string LanguageFile(const std::string& titleLine);

} // namespace korvex::test
