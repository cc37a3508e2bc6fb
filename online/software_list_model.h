#pragma once

#include "card/installed_make.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

class ItemQueue;
struct UpdateItem;

// One row of the online update page's software list.
struct SoftwareRow {
    std::string name;      // make name, lower case
    std::string language;  // language code
    std::string installed; // version on the card
    std::string offered;   // newer version offered by the server; empty when there is none
    std::string status;    // download / install status text
    // Installed by a run from the current list: never queued again until the list is rebuilt.
    bool installedFromList = false;
    bool checked = false;
    bool greyed = false; // nothing newer to offer: shown dimmed and never checked
};

// The name of the row that stands for the device's own software.
inline constexpr std::string_view kUpdateShowName = "virirurira";

// The rows of the online update page: the installed makes of the card, the update-show row at
// index 0, and the versions the server offers merged into them. Rows stay in name order behind
// row 0. Versions are compared as plain text, unit by unit, so "V10.9" counts as newer than
// "V10.10"; the server's version names are built to compare that way.
class SoftwareListModel {
public:
    // Inserts a row or merges a version into a matching one. Returns the index of the row it
    // inserted or changed, or -1 when it touched none.
    int AddOrMergeRow(std::string_view name, std::string_view language, std::string_view installed,
                      std::string_view offered, std::string_view status);

    void Clear() { rows_.clear(); }

    // Rebuilds the rows from the installed makes: one row per make and language with the
    // highest installed version.
    void FillSoftwareList(const std::vector<InstalledMake>& makes);

    // Adds the row for the device's own software when its version is known.
    void AddUpdateShowRow(std::string_view deviceLanguage, std::string_view deviceSoftwareVersion);

    // Merges every item of the server's list (emptying the queue) as offered versions, then
    // checks every row with a newer version and greys and unchecks the others. The rows come
    // out as AddOrMergeRow would leave them item by item, in time that grows with the size
    // of the list and the rows, not with their product.
    void MergeServerList(ItemQueue& pendingQueue);

    // Empties pendingQueue and queues every checked row that has a newer version and was not
    // installed from this list yet; TolvaDisplay rows never. Each item is named by the row's
    // lower-case make (so are the download request, the downloaded file and its record) and
    // carries its row. Returns the number of queued items.
    int BuildDownloadQueue(ItemQueue& pendingQueue) const;

    // Replaces the rows by one row per failed item and moves the items to pendingQueue, each
    // with the index of the row that shows it; the new rows are checked. Returns the number of
    // moved items.
    int RequeueFailed(ItemQueue& failedQueue, ItemQueue& pendingQueue);

    // Checks or unchecks a row; a row without a newer version stays unchecked. Returns the
    // row's check state afterwards (false for a row that does not exist).
    bool SetChecked(int row, bool checked);

    bool HasRow(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
    SoftwareRow& Row(int row) { return rows_.at(static_cast<std::size_t>(row)); }
    const std::vector<SoftwareRow>& Rows() const { return rows_; }

private:
    int InsertRow(std::size_t index, SoftwareRow row);
    int MergeIntoUpdateShowRow(std::string_view language, std::string_view offered);
    int FindRow(std::string_view name, std::string_view language, std::string_view offered) const;
    void MergeOffers(const std::vector<UpdateItem>& offers);
    std::vector<std::size_t> WalkKeyRows() const;
    void InsertInWalkOrder(std::vector<SoftwareRow> added);

    std::vector<SoftwareRow> rows_;
};

} // namespace korvex
