/*
 * Flattens an inventory of installed makes into make, version and language rows, finds a row by
 * name, and turns the checked rows into the deletion worker's queue. The protected-make test is
 * applied when queueing, not when listing, so the display unit's own rows can still show in the
 * list.
 */
#include "deletion/deletion_rows.h"

#include <string_view>

#include "core/item_queue.h"
#include "platform/code_page.h"

namespace korvex {

namespace {
constexpr std::string_view kProtectedMake = "TolvaDisplay";
}

bool IsProtectedMake(std::string_view make)
{
    // Case is ignored, so the inventory's lower-case "tolvadisplay" matches as well as the
    // mixed-case constant.
    return platform::EqualsIgnoreAsciiCase(make, kProtectedMake);
}

std::vector<DeletionRow> DeletionRowsFor(const std::vector<InstalledMake>& makes)
{
    std::vector<DeletionRow> rows;
    for (const InstalledMake& make : makes) {
        if (make.makeName.empty()) {
            continue;
        }
        // One row is produced per language code, so a version with {"EN","CN"} gives two rows and
        // a version with no codes gives none.
        for (const auto& [version, languages] : make.versionLanguages) {
            for (const std::string& language : languages) {
                rows.push_back({make.makeName, version, language});
            }
        }
    }
    return rows;
}

std::optional<DeletionRow> FindDeletionRow(const std::vector<DeletionRow>& rows,
                                           std::string_view make, std::string_view version,
                                           std::string_view language)
{
    for (const DeletionRow& row : rows) {
        // Only the make ignores case, so "Arvena" finds a row stored as "arvena", but "en" does
        // not find language "EN".
        if (platform::EqualsIgnoreAsciiCase(row.make, make) && row.version == version &&
            row.language == language) {
            return row;
        }
    }
    return std::nullopt;
}

int QueueCheckedRows(const std::vector<DeletionRow>& checkedRows, ItemQueue& queue)
{
    // The queue is cleared first, so rows from an earlier run never mix with the new ones.
    queue.Clear();
    int queued = 0;
    for (const DeletionRow& row : checkedRows) {
        if (row.version.empty() || IsProtectedMake(row.make)) {
            continue;
        }
        UpdateItem item;
        item.name = row.make;
        item.version = row.version;
        item.language = row.language;
        // The count grows by what Push returns, not by one per row. For example, checked rows
        // (tolvadisplay, V1, EN), (arvena, "", EN) and (arvena, V10.10, EN) queue only the third.
        queued += queue.Push(item);
    }
    return queued;
}

} // namespace korvex
