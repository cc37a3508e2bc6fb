/*
 * Loads and checks user and password pairs. Load reads a file and hands its text to Parse, which
 * fills the map that Accepts looks up.
 */
#include "accounts.h"

#include "platform/file_system.h"

namespace korvex::server {

std::optional<Accounts> Accounts::Load(const std::string& path)
{
    std::string text;
    if (platform::ReadWholeFile(path, text) != platform::ReadStatus::Read) {
        return std::nullopt;
    }
    return Parse(text);
}

Accounts Accounts::Parse(std::string_view text)
{
    Accounts accounts;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t colon = line.find(':');
        // A non-empty line without a colon is skipped silently.
        if (line.empty() || line.front() == '#' || colon == std::string_view::npos) {
            continue;
        }
        // The split is at the first colon, so ":pw" gives an empty user; a repeated user keeps its
        // first line.
        accounts.passwords_.emplace(line.substr(0, colon), line.substr(colon + 1));
    }
    return accounts;
}

bool Accounts::Accepts(std::string_view user, std::string_view password) const
{
    // The transparent comparator lets a string_view be looked up without building a string.
    const auto found = passwords_.find(user);
    return found != passwords_.end() && found->second == password;
}

} // namespace korvex::server
