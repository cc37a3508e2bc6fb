#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvex {

// What the program and the update server must agree on: the key tables that scramble the login
// block, the built-in server names, the one object every request asks for and the fixed request
// texts. The reference update server includes this header too, so both sides always match.

// Four tables of 16 distinct bytes each. Distinct, because the first byte of every scrambled
// block is a table entry whose position the reader recovers to find the block's key offset.
using LoginKeyTable = std::array<std::uint8_t, 16>;

inline constexpr LoginKeyTable kLoginKeyUser = {0xAC, 0x84, 0x4C, 0xBB, 0xBC, 0xAB, 0x08, 0x76,
                                                0x9B, 0x3F, 0x19, 0xD0, 0xB7, 0x99, 0x2B, 0x5D};
inline constexpr LoginKeyTable kLoginKeyPassword = {0x3F, 0x0F, 0x67, 0xA7, 0x01, 0x78, 0x99, 0x9A,
                                                    0xD4, 0xCD, 0x6B, 0xEC, 0xBF, 0xD3, 0x7E, 0x1C};
inline constexpr LoginKeyTable kLoginKeySerial = {0x84, 0xBD, 0x8E, 0xC1, 0x74, 0x6F, 0x4D, 0xDB,
                                                  0x1C, 0xC0, 0x0F, 0xA8, 0xCF, 0xB9, 0x30, 0xD4};
inline constexpr LoginKeyTable kLoginKeyOuter = {0xE1, 0xA9, 0x1E, 0x3B, 0x5C, 0x1F, 0x94, 0xA6,
                                                 0x6A, 0x05, 0xAB, 0x08, 0x79, 0x7F, 0xB8, 0xBE};

// The built-in update hosts: the first for a Chinese (PRC) program language, the second for every
// other. Both lie under the reserved ".invalid" domain, so a program that was not pointed at a real
// server fails its name lookup and can never reach someone else's machine.
inline constexpr std::string_view kFirstUpdateHost = "update-cn.korvex.invalid";
inline constexpr std::string_view kSecondUpdateHost = "update.korvex.invalid";
inline constexpr std::uint16_t kUpdatePort = 80;

// The one object every request asks for.
inline constexpr std::string_view kServerObject = "/WifiServer.aspx";

// A login body is this byte followed by the scrambled login block; a download body is this byte
// followed by the package file name.
inline constexpr char kLoginRequestTag = '0';
inline constexpr char kDownloadRequestTag = '2';

// The whole body of a software list request.
inline constexpr std::string_view kListRequestBody = "7yljtfcubacgjxvwam";

// The server's answers to a login: the program accepts any answer beginning with "ok" in any
// letter case.
inline constexpr std::string_view kLoginAccepted = "ok";
inline constexpr std::string_view kLoginRefused = "NO";

} // namespace korvex
