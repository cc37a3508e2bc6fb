#include "card/card_list.h"

#include "card/card_layout.h"
#include "platform/code_page.h"
#include "platform/system_language.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <utility>

namespace korvex {

namespace {

constexpr std::string_view kSerialPrefix = "SN=";
constexpr std::size_t kSerialLength = 12;

// The serial from the device configuration: the 12 bytes after "SN=" on the first line that
// begins with it (fewer when the line is shorter), empty when no line does; nothing when the
// file cannot be opened. Only the start of each line is kept, so a file without line breaks
// costs no memory.
std::optional<std::string> ReadSerial(const std::string& configPath)
{
    std::ifstream in(configPath, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::streambuf& bytes = *in.rdbuf();
    std::string lineStart;
    bool lineTooLong = false;
    for (int c = bytes.sbumpc(); c != std::char_traits<char>::eof(); c = bytes.sbumpc()) {
        if (c == '\n') {
            if (lineStart.starts_with(kSerialPrefix)) {
                if (!lineTooLong && lineStart.back() == '\r') {
                    lineStart.pop_back(); // a line break is CR LF; the CR is not serial
                }
                break;
            }
            lineStart.clear();
            lineTooLong = false;
        } else if (lineStart.size() < kSerialPrefix.size() + kSerialLength + 1) {
            lineStart += static_cast<char>(c);
        } else {
            lineTooLong = true;
        }
    }
    if (!lineStart.starts_with(kSerialPrefix)) {
        return std::string();
    }
    const std::string serial = lineStart.substr(kSerialPrefix.size(), kSerialLength);
    return platform::ToUtf8(serial, platform::SystemAnsiCodePage());
}

// True when the program cannot write below the product folder: a read-only file system or
// missing write permission.
bool IsWriteProtected(const std::string& productFolder)
{
    return access(productFolder.c_str(), W_OK) != 0;
}

} // namespace

CardList::CardList(platform::MountTableSource source) : source_(std::move(source)) {}

void CardList::AddExtraDrive(const std::string& folder)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    extraDrives_.push_back(platform::WithTrailingSlash(error ? folder : absolute.string()));
}

CardList::MountPointLister CardList::CardMountPointLister() const
{
    return [source = source_, extraDrives = extraDrives_] {
        std::vector<std::string> watched;
        for (platform::RemovableDrive& drive : platform::ListRemovableDrives(source)) {
            watched.push_back(std::move(drive.mountPoint));
        }
        const std::vector<std::string> mountPoints = platform::ListMountPoints(source);
        for (const std::string& folder : extraDrives) {
            // The mount table names folders with their links resolved.
            std::error_code error;
            const std::string resolved = platform::WithTrailingSlash(
                std::filesystem::weakly_canonical(folder, error).string());
            if (std::find(mountPoints.begin(), mountPoints.end(), resolved) != mountPoints.end()) {
                watched.push_back(folder);
            }
        }
        return watched;
    };
}

int CardList::DetectCards()
{
    ClearCards();
    std::vector<platform::RemovableDrive> drives = platform::ListRemovableDrives(source_);
    for (const std::string& folder : extraDrives_) {
        drives.push_back({folder, false});
    }
    std::stable_sort(drives.begin(), drives.end(),
                     [](const auto& a, const auto& b) { return a.mountPoint > b.mountPoint; });
    // An extra folder that is also a mounted drive counts once.
    drives.erase(
        std::unique(drives.begin(), drives.end(),
                    [](const auto& a, const auto& b) { return a.mountPoint == b.mountPoint; }),
        drives.end());
    int count = 0;
    for (const platform::RemovableDrive& drive : drives) {
        count += AddDrive(drive);
    }
    return count;
}

int CardList::AddCard(const std::string& drive)
{
    return AddDrive({drive, false});
}

int CardList::AddDrive(const platform::RemovableDrive& drive)
{
    const bool listed = std::any_of(cards_.begin(), cards_.end(), [&](const CardInfo& card) {
        return card.drive == drive.mountPoint;
    });
    if (listed) {
        return 1;
    }
    // Looked up once: each lookup lists the card's root.
    const std::string productFolder = ProductFolder(drive.mountPoint);
    std::optional<std::string> serial =
        ReadSerial(JoinIgnoringCase(productFolder, kConfigFileName));
    if (!serial) {
        return 0;
    }
    cards_.push_back(CardInfo{drive.mountPoint, std::move(*serial),
                              drive.readOnly || IsWriteProtected(productFolder)});
    return 1;
}

void CardList::ClearCards()
{
    cards_.clear();
}

const CardInfo* CardList::FindBySerial(std::string_view serial) const
{
    const auto card = std::find_if(cards_.begin(), cards_.end(),
                                   [&](const CardInfo& c) { return c.serial == serial; });
    return card == cards_.end() ? nullptr : &*card;
}

std::string CardList::DriveForSerial(std::string_view serial) const
{
    const CardInfo* card = FindBySerial(serial);
    return card ? card->drive : std::string();
}

} // namespace korvex
