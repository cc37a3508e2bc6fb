#pragma once

#include <string>

namespace korvex::platform {

// Folder paths end in '/'. Each function returns an empty text when the folder cannot be
// made or is unsafe (owned by someone else, or with access for others).

// The folder of the running executable.
std::string ExecutableFolder();

// The user's data folder for working files ("DownLoad/", "cookie.dat"):
// $XDG_DATA_HOME/korvex-updater/, else ~/.local/share/korvex-updater/. Created with mode 0700.
std::string UserDataFolder();

// A private per-user temporary folder (mode 0700, owned by the user) for unpacking:
// $XDG_RUNTIME_DIR/korvex-updater/, else <system temp>/korvex-updater-<uid>/.
std::string PrivateTempFolder();

} // namespace korvex::platform
