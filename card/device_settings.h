#pragma once

#include <string>

namespace korvex {

class CGlobalData;

// Reads deviceLanguage and deviceSoftwareVersion of data from cfg.ini on the card of
// data.selectedSerial, both upper case. A missing file, key or value gives "CN" and "V01.00";
// so does a serial that no listed card has, without reading any file.
void ReadDeviceSettings(CGlobalData& data);

// The area class (0 .. 5) of the software a per-version language file describes, from the
// region number under VER_INFO "area"; 5 for an unknown number or a missing key or file.
int AreaClassOf(const std::string& languageFilePath);

} // namespace korvex
