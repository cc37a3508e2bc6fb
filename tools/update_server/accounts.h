#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::server {

// The accounts the server accepts: one "user:password" per line (the password may contain ':'),
// blank lines and lines starting with '#' ignored. Names and passwords are compared byte for byte
// as the client sent them, in its code page (plain ASCII is the same in every one).
class Accounts {
public:
    // Reads the file; nothing when it cannot be read.
    static std::optional<Accounts> Load(const std::string& path);
    static Accounts Parse(std::string_view text);

    bool Accepts(std::string_view user, std::string_view password) const;

private:
    std::map<std::string, std::string, std::less<>> passwords_;
};

} // namespace korvex::server
