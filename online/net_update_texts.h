#pragma once

#include <cstdint>

namespace korvex::net_update_text {

// Ids of the language library texts the online update page shows.
inline constexpr std::uint32_t kNoDevice = 170;
inline constexpr std::uint32_t kUserMissing = 172;
inline constexpr std::uint32_t kPasswordTooShort = 173;
inline constexpr std::uint32_t kNoNetwork = 187;
inline constexpr std::uint32_t kServerUnreachable = 189;
inline constexpr std::uint32_t kLoginRefused = 191;
inline constexpr std::uint32_t kLoginAccepted = 192;
inline constexpr std::uint32_t kRequestFailed = 193;
inline constexpr std::uint32_t kListReceived = 194;
inline constexpr std::uint32_t kSigningIn = 198;
inline constexpr std::uint32_t kRequestingList = 200;
inline constexpr std::uint32_t kStatusFetching = 202;
inline constexpr std::uint32_t kStatusReceived = 203;
inline constexpr std::uint32_t kStatusInstalling = 204;
inline constexpr std::uint32_t kStatusInstalled = 205;
inline constexpr std::uint32_t kStatusFailed = 212;
inline constexpr std::uint32_t kFetching = 213;
inline constexpr std::uint32_t kPackage = 214;
inline constexpr std::uint32_t kReceived = 215;
inline constexpr std::uint32_t kSpeed = 216;
inline constexpr std::uint32_t kStatusNotInstalled = 217;
inline constexpr std::uint32_t kUpdateFinished = 218;
inline constexpr std::uint32_t kCloseDuringUpdate = 220;
inline constexpr std::uint32_t kRetryQuestion = 221;
inline constexpr std::uint32_t kBeingInstalled = 222;
inline constexpr std::uint32_t kQueuedCount = 225;
inline constexpr std::uint32_t kInstalledCount = 226;
inline constexpr std::uint32_t kFinalMessage = 157;
inline constexpr std::uint32_t kCardRemovedDuringUpdate = 1140; // "%1": the card's serial
// A package is on the card and being read back to check it.
inline constexpr std::uint32_t kStatusVerifying = 1162;
// Why a package of a run is not installed: its download failed and was not retried, or the
// run ended before it was done.
inline constexpr std::uint32_t kNotDownloaded = 1180;
inline constexpr std::uint32_t kNotReached = 1181;
// The page message once every download is done and the last packages are being installed.
inline constexpr std::uint32_t kDownloadsDone = 1182;
// The update button was pressed with no row checked that has a newer version.
inline constexpr std::uint32_t kNothingChecked = 1183;

// The https update server's certificate could not be verified.
inline constexpr std::uint32_t kServerNotTrusted = 1163;

} // namespace korvex::net_update_text
