#include "online/software_list_model.h"

#include "core/item_queue.h"
#include "core/update_item.h"
#include "platform/code_page.h"

#include <algorithm>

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
    UpdateItem item;
    while (pendingQueue.Pop(item) != 0) {
        AddOrMergeRow(item.name, item.language, {}, item.version, {});
    }
    for (SoftwareRow& row : rows_) {
        row.greyed = row.offered.empty();
        row.checked = !row.greyed;
    }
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
