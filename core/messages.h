#pragma once

#include <cstdint>

namespace korvex {

// Private messages by which workers report to the pages. The numbers are those the pages
// have always used (the Windows WM_USER base plus a fixed offset) so that logs and tools
// agree on them.
inline constexpr std::uint32_t kWmUser = 0x400;

inline constexpr std::uint32_t WM_DOWNLOAD_DONE =
    kWmUser + 0x64; // 0x464: download worker ended normally
inline constexpr std::uint32_t WM_INSTALL_DONE = kWmUser + 0x65; // 0x465: install worker ended
inline constexpr std::uint32_t WM_ITEM_STATUS =
    kWmUser + 0x66; // 0x466: wParam ItemStatus, lParam row
inline constexpr std::uint32_t WM_DOWNLOAD_PROGRESS =
    kWmUser + 0x67; // 0x467: wParam row, lParam bytes received
inline constexpr std::uint32_t WM_DOWNLOAD_SIZE = kWmUser + 0x68; // 0x468: wParam Content-Length
inline constexpr std::uint32_t WM_SERVER_STATUS =
    kWmUser + 0x69; // 0x469: wParam ServerStatus, lParam sub-code
inline constexpr std::uint32_t WM_DELETE_STATUS = kWmUser + 0x6A; // 0x46A: wParam 1, 2, 3 or -1
inline constexpr std::uint32_t WM_COPY_PROGRESS =
    kWmUser + 0x6B; // 0x46B: wParam 1 total / 2 bytes copied
// Reports of the local-update page's own workers.
inline constexpr std::uint32_t WM_LOCAL_SCAN_PROGRESS =
    kWmUser + 0x6C; // 0x46C: wParam packages examined, lParam packages to examine
inline constexpr std::uint32_t WM_LOCAL_SCAN_DONE =
    kWmUser + 0x6D; // 0x46D: wParam scan number, lParam packages found
inline constexpr std::uint32_t WM_LOCAL_PACKAGE_STARTED =
    kWmUser + 0x6E; // 0x46E: wParam position in the run, lParam size, text the file name
inline constexpr std::uint32_t WM_LOCAL_BYTES_COPIED =
    kWmUser + 0x6F; // 0x46F: wParam position in the run, lParam bytes of the file just copied
inline constexpr std::uint32_t WM_LOCAL_PACKAGE_DONE =
    kWmUser + 0x70; // 0x470: wParam position in the run, lParam 1 installed / 0 failed
inline constexpr std::uint32_t WM_LOCAL_INSTALL_DONE =
    kWmUser + 0x71; // 0x471: wParam packages processed, lParam of them failed
inline constexpr std::uint32_t WM_LOCAL_VERIFYING =
    kWmUser + 0x72; // 0x472: wParam position in the run; the package is being read back
inline constexpr std::uint32_t WM_CARD_CHANGED = kWmUser + 2000; // 0xBD0: wParam 0x8000 or 0x8004

// wParam of WM_CARD_CHANGED.
inline constexpr std::int64_t kCardArrived = 0x8000;
inline constexpr std::int64_t kCardRemoved = 0x8004;

// wParam of WM_COPY_PROGRESS.
inline constexpr std::int64_t kCopyTotal = 1;
inline constexpr std::int64_t kCopyBytes = 2;
// The package is on the card and is being read back to check it; lParam 0.
inline constexpr std::int64_t kCopyVerifying = 3;

// wParam of WM_DELETE_STATUS.
inline constexpr std::int64_t kDeleteStarted = 1;
inline constexpr std::int64_t kDeleteRowDone = 2;
inline constexpr std::int64_t kDeleteFinished = 3;
inline constexpr std::int64_t kDeleteFailed = -1;

// wParam of WM_ITEM_STATUS: what happened to one package of an online update.
enum class ItemStatus : std::int64_t {
    DownloadStarted = 1, // a download attempt starts
    Downloaded = 2,      // downloaded completely, queued for installation
    InstallStarted = 3,  // installation starts
    Installed = 4,       // installed
    DownloadFailed = 5,  // an attempt failed; sent once more when the item is given up
    InstallFailed = 6,   // header refused or installation failed
    WorkerFailed = -1,   // the download worker was stopped by an exception; lParam is 0
};

} // namespace korvex
