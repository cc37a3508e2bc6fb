#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvex {

class CGlobalData;

// The remembered sign-in: "cookie.dat" in the user's data folder, readable by its owner only.
// Its bytes: the name in the system ANSI code page, CR LF, the password in the same code
// page up to the end of the file; 48 bytes at most, with no header and no terminator.
inline constexpr std::string_view kCredentialsFileName = "cookie.dat";
inline constexpr std::size_t kCredentialsRecordSize = 48;

struct Credentials {
    std::string user;
    std::string password;
};

// The file's bytes for a name and a password. The name is cut to 46 bytes and the password to
// what still fits, both before the first character that would not fit whole, so no character
// is ever split.
std::string BuildCredentialsRecord(std::string_view user, std::string_view password,
                                   unsigned codePage);

// The name and password of the file's bytes; nothing when they hold no CR LF.
std::optional<Credentials> ParseCredentialsRecord(std::string_view bytes, unsigned codePage);

// Fills data.rememberedUser and data.rememberedPassword from the file in data.dataDir; leaves
// both as they are when there is no data folder, no file or no CR LF in it.
void LoadCredentials(CGlobalData& data);

// Writes data.rememberedUser and data.rememberedPassword to the file in data.dataDir, replacing
// it atomically. False when there is no data folder or the file cannot be written.
bool SaveCredentials(const CGlobalData& data);

} // namespace korvex
