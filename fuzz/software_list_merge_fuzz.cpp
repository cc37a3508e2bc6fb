// Feeds arbitrary bytes as a card's inventory and a server's software list, merges the list into
// the card's rows and builds the download queue, as a sign-in and the update button do. The
// input is: one byte of choices (the device's language, whether the device software has a
// row), the installed versions as list entries up to the first '\n', then the server's list.
// Checks that only safe names are offered and queued, that the one-pass merge gives the rows
// that merging the offers one by one gives, and that the queue holds exactly the checked rows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/item_queue.h"
#include "fuzz_support.h"
#include "online/software_list.h"
#include "online/software_list_model.h"
#include "platform/fat_names.h"
#include "platform/file_system.h"

namespace {

using namespace korvex;
using fuzz::Check;

// Above this many offers the one-by-one merge would make a run too slow to fuzz.
constexpr std::size_t kComparedOffers = 2000;

std::vector<UpdateItem> ReadEntries(std::string_view list, const SoftwareListFilter& filter)
{
    ItemQueue queue;
    const SoftwareListReading reading = ParseSoftwareList(list, filter, queue);
    std::vector<UpdateItem> items;
    UpdateItem item;
    while (queue.Pop(item)) {
        Check(!platform::NameComponentFault(item.name) && item.name.size() <= kMaxMakeBytes,
              "an unsafe make was accepted");
        Check(!platform::NameComponentFault(item.version) &&
                  item.version.size() <= kMaxVersionBytes,
              "an unsafe version was accepted");
        Check(!platform::NameComponentFault(item.language) &&
                  item.language.size() <= kMaxLanguageBytes,
              "an unsafe language was accepted");
        Check(platform::PathBelow("/data/DownLoad/", item.fileName).has_value(),
              "a package file name leads out of the download folder");
        items.push_back(item);
    }
    Check(items.size() <= kMaxListEntries, "more entries were kept than the bound");
    Check(reading.entriesOverLimit == 0 || items.size() == kMaxListEntries,
          "entries were left out below the bound");
    return items;
}

bool SameRows(const SoftwareListModel& a, const SoftwareListModel& b)
{
    if (a.Rows().size() != b.Rows().size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.Rows().size(); ++i) {
        const SoftwareRow& x = a.Rows()[i];
        const SoftwareRow& y = b.Rows()[i];
        if (x.name != y.name || x.language != y.language || x.installed != y.installed ||
            x.offered != y.offered) {
            return false;
        }
    }
    return true;
}

void CheckQueue(const SoftwareListModel& model)
{
    ItemQueue queue;
    const int queued = model.BuildDownloadQueue(queue);
    int count = 0;
    UpdateItem item;
    while (queue.Pop(item)) {
        ++count;
        Check(model.HasRow(item.row), "a queued item has no row");
        const SoftwareRow& row = model.Rows()[static_cast<std::size_t>(item.row)];
        Check(row.checked && !row.offered.empty(), "an unchecked row was queued");
        Check(item.name == row.name && item.version == row.offered && item.language == row.language,
              "a queued item differs from its row");
        Check(item.fileName == PackageFileName(item.name, item.version, item.language),
              "a queued item's file name does not match it");
    }
    Check(count == queued, "the queue count is wrong");
    int checked = 0;
    for (const SoftwareRow& row : model.Rows()) {
        checked += row.checked && row.name != "tolvadisplay" ? 1 : 0;
    }
    Check(count == checked, "a checked row was not queued");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::uint8_t choices = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
    const SoftwareListFilter filter{(choices & 1) != 0 ? "CN" : "EN", "/card/",
                                    (choices & 2) != 0 ? 65001u : 1252u};

    SoftwareListModel model;
    for (const UpdateItem& installed : ReadEntries(rest.substr(0, lineEnd), filter)) {
        model.AddOrMergeRow(installed.name, installed.language, installed.version, {}, {});
    }
    if ((choices & 4) != 0) {
        model.AddUpdateShowRow(filter.deviceLanguage, "V01.00");
    }
    const std::vector<UpdateItem> offers =
        ReadEntries(rest.substr(std::min(lineEnd + 1, rest.size())), filter);

    SoftwareListModel oneByOne = model;
    ItemQueue pending;
    for (const UpdateItem& offer : offers) {
        pending.Push(offer);
    }
    model.MergeServerList(pending);
    Check(pending.IsEmpty() != 0, "the merge left items in the queue");
    if (offers.size() <= kComparedOffers) {
        for (const UpdateItem& offer : offers) {
            oneByOne.AddOrMergeRow(offer.name, offer.language, {}, offer.version, {});
        }
        Check(SameRows(model, oneByOne), "the merge differs from merging one by one");
    }
    for (const SoftwareRow& row : model.Rows()) {
        Check(row.greyed == row.offered.empty() && row.checked == !row.greyed,
              "a row's check mark does not follow its offer");
    }
    CheckQueue(model);
    return 0;
}
