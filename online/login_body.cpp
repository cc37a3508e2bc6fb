#include "online/login_body.h"

#include "online/server_keys.h"
#include "platform/code_page.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace korvex {

namespace {

// How many UTF-16 units of each text the block can carry: its block's size less the key byte
// and (user name, password) the length byte.
constexpr std::size_t kUserUnits = 32;
constexpr std::size_t kPasswordUnits = 32;
constexpr std::size_t kSerialUnits = 23;

// How many bytes of each converted text are copied into its block.
constexpr std::size_t kUserBytes = 32;
constexpr std::size_t kPasswordBytes = 22;
constexpr std::size_t kSerialBytes = 23;

std::uint8_t Key(const LoginKeyTable& table, std::size_t index)
{
    return table[index % table.size()];
}

// Scrambles or unscrambles `bytes` in place: the first byte with the table's key at `keyIndex`,
// each further byte with the key after its predecessor's (the table repeats).
void ApplyKey(const LoginKeyTable& table, std::size_t keyIndex, std::span<char> bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] =
            static_cast<char>(static_cast<std::uint8_t>(bytes[i]) ^ Key(table, keyIndex + i));
    }
}

std::optional<std::size_t> KeyIndex(const LoginKeyTable& table, std::uint8_t value)
{
    const auto* found = std::find(table.begin(), table.end(), value);
    if (found == table.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - table.begin());
}

// One inner block: the key byte, optionally the length byte, then the text, with every byte
// after the key byte scrambled by the table from the block's key offset on.
std::string InnerBlock(const LoginKeyTable& table, std::size_t keyOffset, std::string_view text,
                       unsigned codePage, std::size_t maxUnits, std::size_t maxBytes,
                       bool withLength)
{
    const std::size_t units = std::min(platform::Utf16Length(text), maxUnits);
    const std::string bytes = platform::FromUtf8(text, codePage);
    const std::size_t headerSize = withLength ? 2 : 1;

    std::string block(headerSize + units, '\0');
    block[0] = static_cast<char>(Key(table, keyOffset));
    if (withLength) {
        block[1] = static_cast<char>(units & 0xFF);
    }
    std::copy_n(bytes.begin(), std::min({bytes.size(), maxBytes, units}),
                block.begin() + static_cast<std::ptrdiff_t>(headerSize));
    ApplyKey(table, keyOffset + 1, std::span(block).subspan(1));
    return block;
}

// Reads one inner block from the front of `rest` and advances it. For a block without a length
// byte the text takes the whole rest.
std::optional<std::string> ReadInnerBlock(const LoginKeyTable& table, std::string_view& rest,
                                          bool withLength, std::size_t maxUnits)
{
    if (rest.empty()) {
        return std::nullopt;
    }
    const auto keyOffset = KeyIndex(table, static_cast<std::uint8_t>(rest[0]));
    if (!keyOffset) {
        return std::nullopt;
    }
    std::size_t headerSize = 1;
    std::size_t length = rest.size() - 1;
    if (withLength) {
        if (rest.size() < 2) {
            return std::nullopt;
        }
        headerSize = 2;
        length = static_cast<std::uint8_t>(rest[1]) ^ Key(table, *keyOffset + 1);
        if (rest.size() < headerSize + length) {
            return std::nullopt;
        }
    }
    if (length > maxUnits) {
        return std::nullopt;
    }
    std::string text(rest.substr(headerSize, length));
    ApplyKey(table, *keyOffset + headerSize, text);
    rest.remove_prefix(headerSize + length);
    return text;
}

} // namespace

LoginClock CurrentLoginClock()
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
    const auto millisecondsOfMinute = sinceEpoch.count() % 60000;
    return {static_cast<int>(millisecondsOfMinute / 1000),
            static_cast<int>(millisecondsOfMinute % 1000)};
}

std::string BuildLoginBlock(const LoginCredentials& texts, LoginClock clock, unsigned codePage)
{
    const std::size_t userOffset = static_cast<std::size_t>(clock.seconds) % 16;
    const std::size_t passwordOffset =
        static_cast<std::size_t>(std::abs(clock.milliseconds - clock.seconds)) % 16;
    const std::size_t serialOffset = static_cast<std::size_t>(clock.milliseconds) % 16;
    const std::size_t outerOffset =
        static_cast<std::size_t>(clock.seconds + clock.milliseconds) % 16;

    const std::string inner =
        InnerBlock(kLoginKeyUser, userOffset, texts.user, codePage, kUserUnits, kUserBytes, true) +
        InnerBlock(kLoginKeyPassword, passwordOffset, texts.password, codePage, kPasswordUnits,
                   kPasswordBytes, true) +
        InnerBlock(kLoginKeySerial, serialOffset, texts.serial, codePage, kSerialUnits,
                   kSerialBytes, false);

    std::string block(1, static_cast<char>(Key(kLoginKeyOuter, outerOffset)));
    block += inner;
    ApplyKey(kLoginKeyOuter, outerOffset + 1, std::span(block).subspan(1));
    return block;
}

std::optional<LoginCredentials> DecodeLoginBlock(std::string_view block)
{
    if (block.empty()) {
        return std::nullopt;
    }
    const auto outerOffset = KeyIndex(kLoginKeyOuter, static_cast<std::uint8_t>(block[0]));
    if (!outerOffset) {
        return std::nullopt;
    }
    std::string inner(block.substr(1));
    ApplyKey(kLoginKeyOuter, *outerOffset + 1, inner);
    std::string_view rest = inner;
    auto user = ReadInnerBlock(kLoginKeyUser, rest, true, kUserUnits);
    auto password = ReadInnerBlock(kLoginKeyPassword, rest, true, kPasswordUnits);
    auto serial = ReadInnerBlock(kLoginKeySerial, rest, false, kSerialUnits);
    if (!user || !password || !serial) {
        return std::nullopt;
    }
    return LoginCredentials{std::move(*user), std::move(*password), std::move(*serial)};
}

} // namespace korvex
