/*
 * Reads two device settings from the config file on the selected card, and maps a per-version
 * language file to an area class. ReadDeviceSettings looks up the drive of data.selectedSerial in
 * the card list and reads both keys through ReadSetting, which applies the default and upper-cases
 * the result. A serial with no drive gives an empty path, so no file is read.
 */
#include "card/device_settings.h"

#include "core/global_data.h"
#include "card/card_layout.h"
#include "platform/code_page.h"
#include "platform/ini_file.h"
#include "platform/system_language.h"

#include <string_view>

namespace korvex {

namespace {

constexpr std::string_view kDefaultLanguage = "cn";
constexpr std::string_view kDefaultSoftwareVersion = "V01.00";

// The value of the key, upper case; the default when the value is missing or empty.
std::string ReadSetting(const std::string& configPath, std::string_view section,
                        std::string_view key, std::string_view defaultValue)
{
    // An empty path stands for "no card for this serial": nothing is read and the default is used.
    std::string value = configPath.empty()
                            ? std::string()
                            : platform::ReadProfileString(configPath, section, key, defaultValue);
    // A key that is present but has an empty value also ends up with the default here.
    if (value.empty()) {
        value = defaultValue;
    }
    // The profile text is converted from the ANSI code page before upper-casing, so the default
    // "cn" comes out as "CN".
    return platform::AsciiUpper(platform::ToUtf8(value, platform::SystemAnsiCodePage()));
}

} // namespace

void ReadDeviceSettings(CGlobalData& data)
{
    const std::string drive = data.cardList.DriveForSerial(data.selectedSerial);
    const std::string configPath = drive.empty() ? std::string() : ConfigFilePath(drive);
    data.deviceLanguage = ReadSetting(configPath, "CFG_INFO", "language", kDefaultLanguage);
    data.deviceSoftwareVersion = ReadSetting(configPath, "VERSION", "SW", kDefaultSoftwareVersion);
}

int AreaClassOf(const std::string& languageFilePath)
{
    // The -1 fallback for a missing key or file falls through to class 5.
    switch (platform::ReadProfileInt(languageFilePath, "VER_INFO", "area", -1)) {
    case 21:
        return 0;
    case 11:
    case 12:
    case 13:
        return 1;
    case 31:
        return 2;
    case 1:
        return 3;
    case 2:
        return 4;
    default:
        return 5;
    }
}

} // namespace korvex
