#pragma once

#include <string>

namespace korvex::platform {

// Folder paths end in '/'. Each function returns an empty text when the folder cannot be
// made or is unsafe (owned by someone else, or with access for others). Environment values
// that are not absolute paths are ignored, as the XDG rules ask.

// The folder of the running executable (from /proc/self/exe).
std::string ExecutableFolder();

// The user's data folder for working files ("DownLoad/", "cookie.dat"):
// $XDG_DATA_HOME/korvex-updater/, else $HOME/.local/share/korvex-updater/ (the home folder
// of the user database when HOME is unset). Missing folders are created with mode 0700; an
// existing folder of the user that others may access is made 0700, since it holds the
// remembered password. It may be reached through a symbolic link.
std::string UserDataFolder();

// Creates the folder and its missing parents, each with mode 0700, as a data folder the user
// named must be made: it holds the remembered password. An existing folder is left as it is.
// False when a part cannot be made.
bool CreatePrivateFolders(const std::string& folder);

// A private per-user temporary folder (mode 0700, owned by the user) for what the package scan
// extracts:
// the user's cache folder $XDG_CACHE_HOME/korvex-updater/, else $HOME/.cache/korvex-updater/,
// made and checked like the data folder. It lies on the disk, where packages of any size fit;
// the runtime folder and often /tmp are held in memory and may be too small. Only when there
// is no usable cache folder: $TMPDIR (or /tmp)/korvex-updater-<uid>/. In a shared temporary
// folder someone else may have made the name first, so an existing entry that is a symbolic
// link, is no folder, is not the user's or that others may access is refused, never repaired.
std::string PrivateTempFolder();

// A fresh folder inside PrivateTempFolder() named `prefix` and six random characters, made
// with mode 0700; its path ends in '/'. Empty when none can be made. The caller removes it.
std::string MakePrivateWorkFolder(const std::string& prefix);

// The user's folder for what belongs to the running session, whatever data folder a start
// uses (the one-instance lock and its socket): $XDG_RUNTIME_DIR/korvex-updater/ when that
// folder is the user's and private, else $TMPDIR (or /tmp)/korvex-updater-<uid>/ checked as
// for the temporary folder. Empty when neither can be used.
std::string UserRuntimeFolder();

} // namespace korvex::platform
