#include "card/credentials.h"

#include "app/global_data.h"
#include "platform/code_page.h"
#include "platform/system_language.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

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

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes the file through a temporary name in the same folder, made by mkstemp and so
// readable by its owner only from its first moment, flushed before it replaces the old file.
bool WriteOwnerOnlyFile(const std::string& path, std::string_view bytes)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
    if (close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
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
    // One more attempt rides out a passing failure.
    return WriteOwnerOnlyFile(path, record) || WriteOwnerOnlyFile(path, record);
}

} // namespace korvex
