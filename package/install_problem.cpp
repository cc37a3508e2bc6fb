#include "package/install_problem.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace korvex {

namespace {

struct ProblemText {
    InstallProblem problem;
    std::uint32_t id;
    std::string_view english;
};

constexpr std::array<ProblemText, 11> kProblemTexts = {{
    {InstallProblem::HeaderInvalid, 1150, "The package header is missing or damaged."},
    {InstallProblem::CardFolderMissing, 1151,
     "The card folder %1 is missing; was the card removed?"},
    {InstallProblem::NoTemporaryFolder, 1152,
     "No private temporary folder is available for unpacking."},
    {InstallProblem::TemporaryFolderFailed, 1153, "The temporary folder %1 could not be created."},
    {InstallProblem::NotAnArchive, 1154, "The package is not a readable zip archive."},
    {InstallProblem::NoRoomToUnpack, 1155,
     "Not enough space for unpacking: the package needs %1, %2 are free."},
    {InstallProblem::UnpackFailed, 1156, "The package could not be unpacked."},
    {InstallProblem::PackageDamaged, 1157,
     "The package is damaged (%1 entries could not be unpacked; first: %2)."},
    {InstallProblem::AdjustmentFailed, 1158, "The package could not be adjusted: %1."},
    {InstallProblem::NoRoomOnCard, 1159,
     "Not enough space on the card: the package needs %1, %2 are free."},
    {InstallProblem::CopyFailed, 1160, "Copying onto the card failed: %1."},
}};

} // namespace

std::string DescribeInstallProblem(InstallProblem problem, const std::vector<std::string>& values,
                                   const TextSource& texts)
{
    for (const ProblemText& entry : kProblemTexts) {
        if (entry.problem != problem) {
            continue;
        }
        std::string text = texts ? texts(entry.id) : std::string();
        if (text.empty()) {
            text = entry.english;
        }
        return FillPlaceholders(text, values);
    }
    return {};
}

} // namespace korvex
