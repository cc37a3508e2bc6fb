#include "card/credentials.h"

#include "core/global_data.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/system_language.h"

#include <fstream>

namespace korvex {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

// Bytes of the UTF-8 character that starts at position: its lead byte and the continuation
// bytes after it (one byte for a stray continuation byte).
std::size_t Utf8CharacterLength(std::string_view text, std::size_t position)
{
    std::size_t end = position + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        ++end;
    }
    return end - position;
}

// The text in the code page, ending before the first character whose bytes would take it
// past limit.
std::string EncodeWithin(std::string_view text, unsigned codePage, std::size_t limit)
{
    std::string bytes;
    for (std::size_t position = 0; position < text.size();) {
        const std::size_t length = Utf8CharacterLength(text, position);
        const std::string character = platform::FromUtf8(text.substr(position, length), codePage);
        if (bytes.size() + character.size() > limit) {
            break;
        }
        bytes += character;
        position += length;
    }
    return bytes;
}

} // namespace

std::string BuildCredentialsRecord(std::string_view user, std::string_view password,
                                   unsigned codePage)
{
    std::string record = EncodeWithin(user, codePage, kCredentialsRecordSize - kLineBreak.size());
    record += kLineBreak;
    record += EncodeWithin(password, codePage, kCredentialsRecordSize - record.size());
    return record;
}

std::optional<Credentials> ParseCredentialsRecord(std::string_view bytes, unsigned codePage)
{
    const std::size_t lineBreak = bytes.find(kLineBreak);
    if (lineBreak == std::string_view::npos) {
        return std::nullopt;
    }
    return Credentials{platform::ToUtf8(bytes.substr(0, lineBreak), codePage),
                       platform::ToUtf8(bytes.substr(lineBreak + kLineBreak.size()), codePage)};
}

void LoadCredentials(CGlobalData& data)
{
    if (data.dataDir.empty()) {
        return;
    }
    std::ifstream in(data.dataDir + std::string(kCredentialsFileName), std::ios::binary);
    std::string bytes(kCredentialsRecordSize, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (auto credentials = ParseCredentialsRecord(bytes, platform::SystemAnsiCodePage())) {
        data.rememberedUser = std::move(credentials->user);
        data.rememberedPassword = std::move(credentials->password);
    }
}

bool SaveCredentials(const CGlobalData& data)
{
    if (data.dataDir.empty()) {
        return false;
    }
    const std::string path = data.dataDir + std::string(kCredentialsFileName);
    const std::string record = BuildCredentialsRecord(data.rememberedUser, data.rememberedPassword,
                                                      platform::SystemAnsiCodePage());
    // Readable by its owner only from the first byte on, since it holds the password; one
    // more attempt rides out a passing failure.
    constexpr unsigned kOwnerOnly = 0600;
    return platform::WriteFileAtomically(path, record, nullptr, kOwnerOnly) ||
           platform::WriteFileAtomically(path, record, nullptr, kOwnerOnly);
}

} // namespace korvex
