#include "online/software_list_model.h"

#include "core/item_queue.h"
#include "core/update_item.h"
#include "platform/code_page.h"

#include <algorithm>
#include <unordered_map>

namespace korvex {

using platform::AsciiLower;
using platform::EqualsIgnoreAsciiCase;

int SoftwareListModel::AddOrMergeRow(std::string_view name, std::string_view language,
                                     std::string_view installed, std::string_view offered,
                                     std::string_view status)
{
    if (name.empty() || language.empty()) {
        return -1;
    }
    SoftwareRow fresh{AsciiLower(name), std::string(language), std::string(installed),
                      std::string(offered), std::string(status)};
    if (fresh.name == kUpdateShowName) {
        if (!installed.empty()) {
            return InsertRow(0, std::move(fresh));
        }
        return MergeIntoUpdateShowRow(language, offered);
    }

    for (std::size_t index = 1; index < rows_.size(); ++index) {
        SoftwareRow& row = rows_[index];
        if (row.name > fresh.name) {
            return InsertRow(index, std::move(fresh));
        }
        if (row.name != fresh.name || row.language != language || row.installed.empty()) {
            continue;
        }
        if (!installed.empty()) {
            row.installed = std::max(row.installed, fresh.installed);
        } else if (!offered.empty() && fresh.offered > row.installed) {
            row.offered = fresh.offered;
        }
        return static_cast<int>(index);
    }
    // Behind the last row; the first row of an empty list takes the update-show row's place.
    return InsertRow(rows_.size(), std::move(fresh));
}

int SoftwareListModel::InsertRow(std::size_t index, SoftwareRow row)
{
    row.checked = false;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), std::move(row));
    return static_cast<int>(index);
}

int SoftwareListModel::MergeIntoUpdateShowRow(std::string_view language, std::string_view offered)
{
    if (offered.empty() || rows_.empty() || rows_.front().name != kUpdateShowName ||
        rows_.front().language != language) {
        return -1;
    }
    rows_.front().offered = std::string(offered);
    return 0;
}

void SoftwareListModel::FillSoftwareList(const std::vector<InstalledMake>& makes)
{
    rows_.clear();
    for (const InstalledMake& make : makes) {
        for (const auto& [language, range] : make.languageRange) {
            AddOrMergeRow(make.makeName, language, range.second, {}, {});
        }
    }
}

void SoftwareListModel::AddUpdateShowRow(std::string_view deviceLanguage,
                                         std::string_view deviceSoftwareVersion)
{
    AddOrMergeRow(kDeviceSoftwareMake, deviceLanguage, deviceSoftwareVersion, {}, {});
}

void SoftwareListModel::MergeServerList(ItemQueue& pendingQueue)
{
    std::vector<UpdateItem> offers;
    UpdateItem item;
    while (pendingQueue.Pop(item) != 0) {
        offers.push_back(std::move(item));
    }
    MergeOffers(offers);
    for (SoftwareRow& row : rows_) {
        row.greyed = row.offered.empty();
        row.checked = !row.greyed;
    }
}

// AddOrMergeRow walks the rows from index 1 and stops at the first whose name is greater than
// the offer's, merging on the way into a row of the same name and language that has an
// installed version. So an offer's place depends only on each row's walk key, the greatest
// name up to and including it; the keys never decrease, a new row is inserted behind every row
// whose key is not greater than its name, and, holding no installed version, it is never merged
// into. Hence: merge each offer into the first row with an installed version whose name and
// language match and whose key is its name, and insert the other offers, sorted by name and
// in list order among equal names, behind the rows of not greater key.
void SoftwareListModel::MergeOffers(const std::vector<UpdateItem>& offers)
{
    const std::vector<std::size_t> keyRows = WalkKeyRows();
    std::unordered_map<std::string, std::size_t> mergeTargets;
    const auto targetKey = [](std::string_view name, std::string_view language) {
        return std::string(name).append(1, '\0').append(language);
    };
    for (std::size_t index = 1; index < rows_.size(); ++index) {
        const SoftwareRow& row = rows_[index];
        if (!row.installed.empty() && row.name == rows_[keyRows[index]].name) {
            mergeTargets.try_emplace(targetKey(row.name, row.language), index);
        }
    }
    std::vector<SoftwareRow> added;
    for (const UpdateItem& offer : offers) {
        if (offer.name.empty() || offer.language.empty()) {
            continue;
        }
        SoftwareRow fresh{AsciiLower(offer.name), offer.language, {}, offer.version, {}};
        if (fresh.name == kUpdateShowName) {
            MergeIntoUpdateShowRow(offer.language, offer.version);
        } else if (rows_.empty()) {
            InsertRow(0, std::move(fresh));
        } else if (const auto target = mergeTargets.find(targetKey(fresh.name, offer.language));
                   target != mergeTargets.end()) {
            SoftwareRow& row = rows_[target->second];
            if (!offer.version.empty() && offer.version > row.installed) {
                row.offered = offer.version;
            }
        } else {
            added.push_back(std::move(fresh));
        }
    }
    InsertInWalkOrder(std::move(added));
}

// For each row from index 1 on, the index of the row with the greatest name up to it (the
// first of equal ones); entry 0 is unused.
std::vector<std::size_t> SoftwareListModel::WalkKeyRows() const
{
    std::vector<std::size_t> keyRows(rows_.size(), 0);
    for (std::size_t index = 1; index < rows_.size(); ++index) {
        const std::size_t previous = keyRows[index - 1];
        keyRows[index] = index > 1 && rows_[previous].name >= rows_[index].name ? previous : index;
    }
    return keyRows;
}

void SoftwareListModel::InsertInWalkOrder(std::vector<SoftwareRow> added)
{
    if (added.empty()) {
        return;
    }
    std::stable_sort(added.begin(), added.end(),
                     [](const SoftwareRow& a, const SoftwareRow& b) { return a.name < b.name; });
    // How many rows stay in front of each added row; found before any row is moved.
    const std::vector<std::size_t> keyRows = WalkKeyRows();
    std::vector<std::size_t> rowsBefore(added.size());
    std::size_t index = std::min<std::size_t>(1, rows_.size()); // row 0 stays first
    for (std::size_t i = 0; i < added.size(); ++i) {
        while (index < rows_.size() && !(added[i].name < rows_[keyRows[index]].name)) {
            ++index;
        }
        rowsBefore[i] = index;
    }
    std::vector<SoftwareRow> merged;
    merged.reserve(rows_.size() + added.size());
    index = 0;
    for (std::size_t i = 0; i < added.size(); ++i) {
        for (; index < rowsBefore[i]; ++index) {
            merged.push_back(std::move(rows_[index]));
        }
        merged.push_back(std::move(added[i]));
    }
    for (; index < rows_.size(); ++index) {
        merged.push_back(std::move(rows_[index]));
    }
    rows_ = std::move(merged);
}

int SoftwareListModel::BuildDownloadQueue(ItemQueue& pendingQueue) const
{
    pendingQueue.Clear();
    int queued = 0;
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const SoftwareRow& row = rows_[index];
        if (!row.checked || row.offered.empty() || row.installedFromList ||
            EqualsIgnoreAsciiCase(row.name, "TolvaDisplay")) {
            continue;
        }
        pendingQueue.Push(
            QueuedItem(row.name, row.offered, row.language, static_cast<std::int32_t>(index)));
        ++queued;
    }
    return queued;
}

int SoftwareListModel::RequeueFailed(ItemQueue& failedQueue, ItemQueue& pendingQueue)
{
    pendingQueue.Clear();
    rows_.clear();
    std::vector<UpdateItem> items;
    UpdateItem item;
    while (failedQueue.Pop(item) != 0) {
        if (AddOrMergeRow(item.name, item.language, {}, item.version, {}) < 0) {
            // The device's own software has a row only with an installed version; a retry of
            // it still needs one to show its status.
            InsertRow(0, SoftwareRow{AsciiLower(item.name), item.language, {}, item.version, {}});
        }
        items.push_back(item);
    }
    // Rows move while later ones are inserted in name order: give each item the row that
    // shows it once all rows are in place.
    for (UpdateItem& moved : items) {
        moved.row = FindRow(moved.name, moved.language, moved.version);
        pendingQueue.Push(moved);
    }
    // The rows stand for items the user chose: a run that cannot start leaves them chosen.
    for (SoftwareRow& row : rows_) {
        row.checked = true;
    }
    return static_cast<int>(items.size());
}

int SoftwareListModel::FindRow(std::string_view name, std::string_view language,
                               std::string_view offered) const
{
    const std::string lowerName = AsciiLower(name);
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const SoftwareRow& row = rows_[index];
        if (row.name == lowerName && row.language == language && row.offered == offered) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

bool SoftwareListModel::SetChecked(int row, bool checked)
{
    if (!HasRow(row)) {
        return false;
    }
    SoftwareRow& target = Row(row);
    target.checked = checked && !target.offered.empty();
    return target.checked;
}

} // namespace korvex
