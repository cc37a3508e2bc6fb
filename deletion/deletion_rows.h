#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/installed_make.h"

namespace korvex {

class ItemQueue;

// One row of the deletion page's software list: one language of one installed version.
struct DeletionRow {
    std::string make;     // the make as the inventory stores it (lower case)
    std::string version;  // the version folder name
    std::string language; // the language code (upper case)

    bool operator==(const DeletionRow&) const = default;
};

// The rows for an inventory: for every make in order, every version in map order and every
// language code of that version in list order (a code listed twice gives two rows). Makes
// without a name give no rows.
std::vector<DeletionRow> DeletionRowsFor(const std::vector<InstalledMake>& makes);

// The row of a make, version and language as a person names them: the make compared ignoring
// ASCII case (the inventory keeps makes in lower case), version and language exactly. Nothing
// when no row has them.
std::optional<DeletionRow> FindDeletionRow(const std::vector<DeletionRow>& rows,
                                           std::string_view make, std::string_view version,
                                           std::string_view language);

// True for the display unit's own software ("TolvaDisplay" in any letter case), which must
// never be deleted.
bool IsProtectedMake(std::string_view make);

// Empties the queue and queues the checked rows, in order, as items carrying make, version
// and language. Rows without a version are skipped, and so are those of a protected make.
// Returns the number of rows queued.
int QueueCheckedRows(const std::vector<DeletionRow>& checkedRows, ItemQueue& queue);

} // namespace korvex
