#pragma once

#include <string>

namespace korvex {

struct PackageHeader;

// The per-device changes made to an unpacked package before it is put in place on the card. The
// tree is flushed as a whole afterwards, so they need not flush what they write.
// Each function names the file it wrote in `changed` (when given), so that the file can be
// checked after the card is flushed.

// The device software carries the device's cfg.ini: the serial number goes into the first
// cfg.ini of the tree (FindFileInTree order), section "SN", key "SN", in the system's code
// page. True when the tree holds no cfg.ini; false with the reason in `error` when the write
// fails.
bool WriteUpdateShowSerial(const std::string& tree, const std::string& serial, std::string* error,
                           std::string* changed = nullptr);

// A cfg.ini at the root of the tree (any letter case) replaces the card's device configuration
// when the tree is copied, so the serial number goes into it as above: whatever a package
// brings, the card keeps its serial. True when the root holds no cfg.ini.
bool KeepCardSerial(const std::string& tree, const std::string& serial, std::string* error,
                    std::string* changed = nullptr);

// The configuration block of the package goes into "cfg_<CODE>.ini" beside the first diag.bin
// of the tree, CODE being the header's code bytes upper-cased. The file holds exactly the
// block's bytes, whatever their length, and is read-only. A file of that name in any letter
// case (the package's own "cfg_en.ini") is replaced and keeps its spelling, as on a FAT card.
// True when the tree holds no diag.bin; false with the reason in `error` when the block
// cannot be read in full or the file cannot be written.
bool WriteConfigurationFile(const std::string& tree, const std::string& packagePath,
                            const PackageHeader& header, std::string* error,
                            std::string* changed = nullptr);

// "cfg_" + the code upper-cased (a-z only) in the system's code page + ".ini".
std::string ConfigurationFileName(const std::string& code);

} // namespace korvex
