/*
 * Checks the helpers between the installed inventory and the deletion queue. DeletionRowsFor turns
 * makes into one row per version and language, and FindDeletionRow looks a row up.
 * QueueCheckedRows turns checked rows into queue items and returns how many it queued. Drain
 * empties a queue into a vector for checking.
 */
#include "deletion/deletion_rows.h"

#include <vector>

#include <gtest/gtest.h>

#include "core/item_queue.h"
#include "support/drain.h"

namespace korvex {
namespace {

InstalledMake Make(const std::string& name,
                   std::map<std::string, std::vector<std::string>> versionLanguages)
{
    InstalledMake make;
    make.makeName = name;
    make.versionLanguages = std::move(versionLanguages);
    return make;
}

using test::Drain;

TEST(DeletionRowsTest, OneRowPerMakeVersionAndLanguageInInventoryOrder)
{
    // Versions come out in the map's ascending key order (V10.02 before V10.20) and languages in
    // their listed order. The make with an empty name gives no rows, and the duplicate DE is kept.
    const std::vector<InstalledMake> makes = {
        Make("alpha", {{"V10.20", {"EN", "CN"}}, {"V10.02", {"EN"}}}),
        Make("", {{"V1.0", {"EN"}}}),
        Make("beta", {{"V2.0", {"DE", "DE"}}}),
    };
    const std::vector<DeletionRow> expected = {
        {"alpha", "V10.02", "EN"}, {"alpha", "V10.20", "EN"}, {"alpha", "V10.20", "CN"},
        {"beta", "V2.0", "DE"},    {"beta", "V2.0", "DE"},
    };
    EXPECT_EQ(DeletionRowsFor(makes), expected);
}

TEST(DeletionRowsTest, RowIsFoundByMakeInAnyCaseAndExactVersionAndLanguage)
{
    const std::vector<DeletionRow> rows = {{"alpha", "V10.20", "EN"}, {"alpha", "V10.02", "CN"}};
    struct Case {
        const char* make;
        const char* version;
        const char* language;
        std::optional<DeletionRow> row;
    };
    // Only the make is compared without regard to case; version and language must match exactly,
    // and a miss gives nullopt.
    const Case cases[] = {
        {"ALPHA", "V10.20", "EN", rows[0]},      {"alpha", "V10.02", "CN", rows[1]},
        {"alpha", "v10.20", "EN", std::nullopt}, {"alpha", "V10.20", "en", std::nullopt},
        {"alpha", "V10.02", "EN", std::nullopt}, {"beta", "V10.20", "EN", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.make) + " " + c.version + " " + c.language);
        EXPECT_EQ(FindDeletionRow(rows, c.make, c.version, c.language), c.row);
    }
}

TEST(DeletionRowsTest, QueuesCheckedRowsExceptDisplaySoftwareAndRowsWithoutVersion)
{
    ItemQueue queue;
    UpdateItem leftOver;
    leftOver.name = "left-over";
    // The left-over item does not come out afterwards: only the three newly queued rows do.
    queue.Push(leftOver);

    const std::vector<DeletionRow> checked = {
        {"alpha", "V1.0", "EN"},
        {"tolvadisplay", "V1.0", "EN"},
        {"TolvaDisplay", "V2.0", "CN"},
        {"TOLVADISPLAY", "V3.0", "EN"},
        {"beta", "", "EN"},
        {"beta", "V2.0", "CN"},
        {"tolvadisplayx", "V1.0", "EN"},
    };
    // Rows whose make is tolvadisplay in any case, and the row with an empty version, are skipped.
    // tolvadisplayx merely starts with that name and is queued, giving 3.
    EXPECT_EQ(QueueCheckedRows(checked, queue), 3);

    const std::vector<UpdateItem> items = Drain(queue);
    ASSERT_EQ(items.size(), 3u);
    // Queued items carry make, version and language; both path fields stay empty and the last
    // field is -1.
    EXPECT_EQ(items[0], (UpdateItem{"alpha", "V1.0", "EN", "", "", -1}));
    EXPECT_EQ(items[1], (UpdateItem{"beta", "V2.0", "CN", "", "", -1}));
    EXPECT_EQ(items[2].name, "tolvadisplayx");
}

TEST(DeletionRowsTest, NothingQueueableLeavesTheQueueEmpty)
{
    ItemQueue queue;
    queue.Push(UpdateItem{"old", "V1", "EN", "", "", -1});
    // Even when nothing is queued, the item already waiting is gone afterwards.
    EXPECT_EQ(QueueCheckedRows({{"TolvaDisplay", "V1", "EN"}, {"alpha", "", "EN"}}, queue), 0);
    EXPECT_EQ(queue.IsEmpty(), 1);
}

} // namespace
} // namespace korvex
