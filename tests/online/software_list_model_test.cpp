/*
 * Checks SoftwareListModel, a table of rows keyed by make name and language, with names stored in
 * lower case and the device software row ("virirurira") kept at row 0 and the rest in name order.
 * Versions are compared as plain text, never as numbers. The usual sequence is: fill the card's
 * installed rows, add the update-show row, merge the server's offers from an ItemQueue (which sets
 * checked and greyed), then build the download queue. Queued and retried items carry the index of
 * the row that shows them.
 */
#include "online/software_list_model.h"

#include "core/item_queue.h"
#include "core/update_item.h"
#include "support/drain.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

namespace korvex {
namespace {

// name, language, installed, offered of every row, in order.
using RowText = std::tuple<std::string, std::string, std::string, std::string>;

// Flattens every row to its four texts so whole tables compare in one expectation and a mismatch
// prints both tables.
std::vector<RowText> Texts(const SoftwareListModel& model)
{
    std::vector<RowText> texts;
    for (const auto& row : model.Rows()) {
        texts.emplace_back(row.name, row.language, row.installed, row.offered);
    }
    return texts;
}

// Only name, version and language are set; every other UpdateItem field keeps its default.
UpdateItem Item(std::string name, std::string version, std::string language)
{
    UpdateItem item;
    item.name = std::move(name);
    item.version = std::move(version);
    item.language = std::move(language);
    return item;
}

using test::Drain;

// A card with three makes as the inventory lists them, the device's own software at row 0.
SoftwareListModel CardRows()
{
    SoftwareListModel model;
    model.AddOrMergeRow("alpha", "EN", "V10.9", "", "");
    model.AddOrMergeRow("Beta", "CN", "V1.00", "", "");
    model.AddOrMergeRow("Gamma", "EN", "V2.00", "", "");
    // Although this make is added last, it lands at row 0, as the merge test's row order relies
    // on.
    model.AddOrMergeRow("ViriruRira", "EN", "V01.00", "", "");
    return model;
}

TEST(SoftwareListModelTest, SortsBehindAnUpdateShowRowThatCameFirst)
{
    SoftwareListModel model;
    model.AddUpdateShowRow("EN", "V01.00");
    model.AddOrMergeRow("Gamma", "EN", "V2", "", "");
    model.AddOrMergeRow("alpha", "EN", "V1", "", "");
    model.AddOrMergeRow("Beta", "EN", "V1", "", "");
    std::vector<std::string> names;
    for (const auto& row : model.Rows()) {
        names.push_back(row.name);
    }
    // "Gamma", "alpha" and "Beta" come out lower-cased and in name order behind the update-show
    // row, whatever order they were added in.
    EXPECT_EQ(names, (std::vector<std::string>{"virirurira", "alpha", "beta", "gamma"}));
}

TEST(SoftwareListModelTest, MergesOfferedVersionsByPlainTextComparison)
{
    struct Case {
        const char* what;
        const char* name;
        const char* language;
        const char* offered;
        std::vector<RowText> rowsAfterUpdateShowRow;
    };
    // In the first case the offer "ALPHA" still merges into "alpha", so name matching ignores
    // letter case. "V2.00" counts as newer than "V10.9" because '2' beats '1' at the second
    // character.
    const std::vector<Case> cases = {
        {"newer version of an installed make",
         "ALPHA",
         "EN",
         "V2.00",
         {{"alpha", "EN", "V10.9", "V2.00"}}},
        {"V10.10 is not newer than V10.9 as text",
         "alpha",
         "EN",
         "V10.10",
         {{"alpha", "EN", "V10.9", ""}}},
        {"same version is not newer", "alpha", "EN", "V10.9", {{"alpha", "EN", "V10.9", ""}}},
        {"another language of the make is a row of its own",
         "alpha",
         "CN",
         "V2.00",
         {{"alpha", "EN", "V10.9", ""}, {"alpha", "CN", "", "V2.00"}}},
        {"a make not on the card is a new row in name order",
         "aaron",
         "EN",
         "V3",
         {{"aaron", "EN", "", "V3"}, {"alpha", "EN", "V10.9", ""}}},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh model holding the device row and "Alpha" V10.9, then
        // merges exactly one offer.
        SoftwareListModel model;
        model.AddOrMergeRow("virirurira", "EN", "V01.00", "", "");
        model.AddOrMergeRow("Alpha", "EN", "V10.9", "", "");
        model.AddOrMergeRow(c.name, c.language, "", c.offered, "");
        // The device row is never touched by these offers, so every expected table starts with it
        // unchanged.
        std::vector<RowText> expected = {{"virirurira", "EN", "V01.00", ""}};
        expected.insert(expected.end(), c.rowsAfterUpdateShowRow.begin(),
                        c.rowsAfterUpdateShowRow.end());
        EXPECT_EQ(Texts(model), expected) << c.what;
    }
}

TEST(SoftwareListModelTest, MergesOnlyIntoRowsWithAnInstalledVersion)
{
    SoftwareListModel model;
    model.AddUpdateShowRow("EN", "V01.00");
    model.AddOrMergeRow("alpha", "EN", "", "V2", ""); // offered only: a row without installed
    const int second = model.AddOrMergeRow("alpha", "EN", "", "V3", "");
    // The first offer-only row is not a merge target, so the second offer becomes a new row and
    // the return value is its index, 2.
    EXPECT_EQ(second, 2);
    ASSERT_EQ(model.Rows().size(), 3u);
    EXPECT_EQ(model.Rows()[1].offered, "V2");
    EXPECT_EQ(model.Rows()[2].offered, "V3");

    // An installed version replaces a lower one, never a higher one.
    SoftwareListModel card;
    card.AddOrMergeRow("virirurira", "EN", "V1", "", "");
    card.AddOrMergeRow("beta", "EN", "V1.5", "", "");
    // V1.2 is lower than V1.5 as text, so it is ignored. V1.7 is higher, so it replaces V1.5,
    // leaving a single beta row.
    card.AddOrMergeRow("beta", "EN", "V1.2", "", "");
    card.AddOrMergeRow("beta", "EN", "V1.7", "", "");
    ASSERT_EQ(card.Rows().size(), 2u);
    EXPECT_EQ(card.Rows()[1].installed, "V1.7");
}

TEST(SoftwareListModelTest, UpdateShowRowTakesAnOfferOnlyInItsLanguage)
{
    SoftwareListModel model;
    // With no device row yet, an offer for it has nowhere to go and gives -1.
    EXPECT_EQ(model.AddOrMergeRow("ViriruRira", "EN", "", "V02.00", ""), -1); // no row yet
    model.AddUpdateShowRow("EN", "V01.00");
    // An offer in another language than the device row's is dropped, not added as a row.
    EXPECT_EQ(model.AddOrMergeRow("VIRIRURIRA", "CN", "", "V03.00", ""), -1);
    EXPECT_EQ(model.AddOrMergeRow("ViriruRira", "EN", "", "V02.00", ""), 0);
    EXPECT_EQ(model.Rows()[0].offered, "V02.00");
    // An empty name or an empty language is rejected with -1 and adds no row.
    EXPECT_EQ(model.AddOrMergeRow("", "EN", "V1", "", ""), -1);
    EXPECT_EQ(model.AddOrMergeRow("alpha", "", "V1", "", ""), -1);
    EXPECT_EQ(model.Rows().size(), 1u);
}

TEST(SoftwareListModelTest, FillsOneRowPerMakeAndLanguageWithTheHighestVersion)
{
    InstalledMake alpha;
    alpha.makeName = "alpha";
    alpha.languageRange = {{"CN", {"V1", "V3"}}, {"EN", {"V1", "V2"}}};
    InstalledMake beta;
    beta.makeName = "beta";
    beta.languageRange = {{"EN", {"V5", "V5"}}};
    SoftwareListModel model;
    model.AddOrMergeRow("stale", "EN", "V1", "", "");
    // Filling replaces every earlier row, so "stale" is gone. Each language becomes a row holding
    // the second version of its range, the higher one in these ranges.
    model.FillSoftwareList({alpha, beta});
    model.AddUpdateShowRow("EN", "V01.00");
    const std::vector<RowText> expected = {{"virirurira", "EN", "V01.00", ""},
                                           {"alpha", "CN", "V3", ""},
                                           {"alpha", "EN", "V2", ""},
                                           {"beta", "EN", "V5", ""}};
    EXPECT_EQ(Texts(model), expected);
}

TEST(SoftwareListModelTest, MergingTheServerListChecksNewerRowsAndGreysTheRest)
{
    SoftwareListModel model = CardRows();
    ItemQueue pending;
    pending.Push(Item("Gamma", "V3.00", "EN"));
    pending.Push(Item("alpha", "V10.10", "EN")); // not newer as text
    pending.Push(Item("ViriruRira", "V01.10", "EN"));
    // The merge drains the queue. Gamma (V3.00 over V2.00) and the device row (V01.10 over V01.00)
    // end up checked. Alpha, whose offer is not newer, and beta, which has no offer, end up
    // greyed.
    model.MergeServerList(pending);
    EXPECT_TRUE(pending.IsEmpty());

    std::vector<std::pair<bool, bool>> checkedGreyed;
    for (const auto& row : model.Rows()) {
        checkedGreyed.emplace_back(row.checked, row.greyed);
    }
    // virirurira, alpha, beta, gamma
    const std::vector<std::pair<bool, bool>> expected = {
        {true, false}, {false, true}, {false, true}, {true, false}};
    EXPECT_EQ(checkedGreyed, expected);

    // Rows without a newer version cannot be checked by the user either.
    EXPECT_FALSE(model.SetChecked(1, true));
    EXPECT_FALSE(model.SetChecked(3, false));
    EXPECT_TRUE(model.SetChecked(3, true));
    EXPECT_FALSE(model.SetChecked(9, true));
}

// Random cards and lists from small alphabets, so that names, languages and versions meet:
// rows in name order behind the update-show row, rows behind a first make that the update-show
// row pushed out of order, an empty list; offers with duplicates, other letter cases, versions
// older and newer, and the device software.
TEST(SoftwareListModelTest, MergingAListGivesTheRowsThatMergingItsItemsOneByOneGives)
{
    // The fixed seed makes every trial repeatable, so the trial number in a failure message is
    // enough to reproduce it.
    std::mt19937 random(15);
    const auto pick = [&random](std::initializer_list<const char*> choices) {
        std::uniform_int_distribution<std::size_t> index(0, choices.size() - 1);
        return std::string(choices.begin()[index(random)]);
    };
    for (int trial = 0; trial < 2000; ++trial) {
        SoftwareListModel model;
        const int installed = static_cast<int>(random() % 6);
        for (int i = 0; i < installed; ++i) {
            model.AddOrMergeRow(pick({"alpha", "Beta", "gamma", "zeta", "", "ViriruRira"}),
                                pick({"EN", "CN", "en"}), pick({"V1", "V2", "V10", ""}), "", "");
        }
        if (random() % 2 == 0) {
            model.AddUpdateShowRow(pick({"EN", "CN"}), pick({"V01", "V02"}));
        }
        std::vector<UpdateItem> offers;
        const int offered = static_cast<int>(random() % 12);
        for (int i = 0; i < offered; ++i) {
            offers.push_back(
                Item(pick({"alpha", "ALPHA", "beta", "delta", "zeta", "omega", "virirurira", ""}),
                     pick({"V0", "V1", "V2", "V3", "V10"}), pick({"EN", "CN", ""})));
        }
        // The copy starts from the same rows, so any difference comes from merging a whole list
        // versus merging one offer at a time.
        SoftwareListModel oneByOne = model;
        for (const UpdateItem& offer : offers) {
            // The empty arguments give each offer no installed version, like the other offer-only
            // merges.
            oneByOne.AddOrMergeRow(offer.name, offer.language, {}, offer.version, {});
        }
        ItemQueue pending;
        for (const UpdateItem& offer : offers) {
            pending.Push(offer);
        }
        model.MergeServerList(pending);
        ASSERT_EQ(Texts(model), Texts(oneByOne)) << "trial " << trial;
    }
}

TEST(SoftwareListModelTest, QueuesCheckedNewerRowsWithTheirRows)
{
    SoftwareListModel model;
    model.AddUpdateShowRow("EN", "V01.00");
    // "tolvadisplay" and "TOLVAdisplay" collapse into a single row, as the row list below shows.
    for (const char* name : {"alpha", "beta", "tolvadisplay", "TOLVAdisplay", "zeta"}) {
        model.AddOrMergeRow(name, "EN", "V1", "", "");
    }
    model.AddOrMergeRow("omega", "EN", "V1", "", "");
    ItemQueue pending;
    for (const char* name : {"Alpha", "beta", "TolvaDisplay", "zeta"}) {
        pending.Push(Item(name, "V2", "EN"));
    }
    model.MergeServerList(pending);
    // Rows: 0 virirurira, 1 alpha, 2 beta, 3 omega, 4 tolvadisplay, 5 zeta
    model.Row(2).installedFromList = true; // installed earlier from this list
    model.Row(1).status = "Installed";     // a status text alone decides nothing
    // Unchecking zeta keeps it out of the queue.
    model.SetChecked(5, false);
    // This leftover item must not survive: the queue holds only the one built item afterwards.
    pending.Push(Item("left", "over", "EN"));

    // The return value is the number of items queued. Only alpha qualifies here.
    EXPECT_EQ(model.BuildDownloadQueue(pending), 1);
    const auto queued = Drain(pending);
    ASSERT_EQ(queued.size(), 1u);
    // The row's lower-case make names the package on the wire, in the download folder and on
    // the card, whatever spelling the server's list used.
    EXPECT_EQ(queued[0].name, "alpha");
    // The file name joins the lower-case name, version and language with underscores and adds
    // ".Zip", giving "alpha" + "_V2" + "_EN" + ".Zip".
    EXPECT_EQ(queued[0].fileName, "alpha_V2_EN.Zip");
    EXPECT_EQ(queued[0].version, "V2");
    EXPECT_EQ(queued[0].language, "EN");
    // Row 1 is alpha's row, the one that shows this download.
    EXPECT_EQ(queued[0].row, 1);
    EXPECT_FALSE(queued[0].deviceSoftware);
}

TEST(SoftwareListModelTest, TheDeviceSoftwareIsQueuedAsSuchWhateverTheServersSpelling)
{
    SoftwareListModel model;
    model.AddUpdateShowRow("EN", "V01.00");
    ItemQueue pending;
    pending.Push(Item("VIRIRURIRA", "V01.10", "EN"));
    model.MergeServerList(pending);
    ASSERT_EQ(model.BuildDownloadQueue(pending), 1);
    const auto queued = Drain(pending);
    EXPECT_EQ(queued[0].fileName, "virirurira_V01.10_EN.Zip");
    // The server's upper-case spelling still yields the lower-case file name and the
    // device-software flag.
    EXPECT_TRUE(queued[0].deviceSoftware);
}

TEST(SoftwareListModelTest, RetriedItemsCarryTheRowThatShowsThem)
{
    SoftwareListModel model = CardRows();
    ItemQueue failed;
    ItemQueue pending;
    pending.Push(Item("stale", "V1", "EN"));
    // Not in name order: the later rows are sorted in front of earlier ones.
    for (const char* name : {"delta", "charlie", "bravo", "alpha"}) {
        failed.Push(Item(name, "V9", "EN"));
    }
    failed.Push(Item("ViriruRira", "V02.00", "EN"));
    // All five failed items are moved, and the return value counts them. The "stale" item already
    // pending does not survive, since only five items come out.
    EXPECT_EQ(model.RequeueFailed(failed, pending), 5);
    EXPECT_TRUE(failed.IsEmpty());

    const auto items = Drain(pending);
    ASSERT_EQ(items.size(), 5u);
    // The card's four rows are replaced by exactly one row per retried item, so there are five
    // rows rather than four plus new ones.
    ASSERT_EQ(model.Rows().size(), 5u);
    for (const auto& item : items) {
        ASSERT_TRUE(model.HasRow(item.row)) << item.name;
        const SoftwareRow& row = model.Row(item.row);
        // Each item's row has the item's name, lower-cased for the device software, and shows the
        // retried version as offered.
        EXPECT_EQ(row.name, item.name == "ViriruRira" ? "virirurira" : item.name);
        EXPECT_EQ(row.offered, item.version);
    }
}

} // namespace
} // namespace korvex
