#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvex {

// The moment a login block is made, as the UTC clock shows it: it picks the key offsets, so the
// same login looks different on the wire every time.
struct LoginClock {
    int seconds = 0;      // 0..59
    int milliseconds = 0; // 0..999
};

// The UTC clock now.
LoginClock CurrentLoginClock();

// The three texts a login carries.
struct LoginCredentials {
    std::string user;
    std::string password;
    std::string serial;

    bool operator==(const LoginCredentials&) const = default;
};

// Builds the scrambled login block (the login body without its leading '0') from UTF-8 texts,
// converted to the given Windows code page. The block is lenU + lenP + lenS + 6 bytes long, the
// lengths counted in UTF-16 units. A text longer than its block holds (32 bytes for the user name,
// 22 for the password, 23 for the serial number) is cut to what the block holds.
std::string BuildLoginBlock(const LoginCredentials& texts, LoginClock clock, unsigned codePage);

// Reads a login block back: the texts come out as the bytes the client sent, in its code page.
// Nothing when the block is malformed (a key byte not in its table, lengths that do not fit).
std::optional<LoginCredentials> DecodeLoginBlock(std::string_view block);

} // namespace korvex
