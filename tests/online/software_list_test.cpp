#include "online/software_list.h"
#include "platform/code_page.h"
#include "support/drain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex {
namespace {

struct Entry {
    std::string name;
    std::string version;
    std::string language;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& entry)
{
    return out << entry.name << "," << entry.version << "," << entry.language;
}

using test::Drain;

std::vector<Entry> Parse(const std::string& list, const std::string& deviceLanguage)
{
    ItemQueue queue;
    EXPECT_EQ(
        ParseSoftwareList(list, {deviceLanguage, "/card/", platform::kCodePageWestern}, queue),
        SoftwareListResult::Complete);
    std::vector<Entry> entries;
    for (const auto& item : Drain(queue)) {
        entries.push_back({item.name, item.version, item.language});
    }
    return entries;
}

struct FilterCase {
    const char* what;
    std::string list;
    std::string deviceLanguage;
    std::vector<Entry> accepted;
};

TEST(SoftwareListTest, AcceptsTheEntriesTheDeviceCanUse)
{
    const FilterCase cases[] = {
        {"two entries in order", "A,1,EN;B,2,CN;", "EN", {{"A", "1", "EN"}, {"B", "2", "CN"}}},
        {"regional build for another device", "ViriruRira,3,PL;", "EN", {}},
        {"regional build for its own device",
         "ViriruRira,3,PL;",
         "PL",
         {{"ViriruRira", "3", "PL"}}},
        {"common build for a common device", "ViriruRira,3,DE;", "EN", {{"ViriruRira", "3", "DE"}}},
        {"common build for a regional device", "ViriruRira,3,DE;", "CN", {}},
        {"other makes ignore the device language", "A,3,PL;", "EN", {{"A", "3", "PL"}}},
        {"tools are never offered",
         "TolvaDisplay,1,EN;Update Tool,1,EN;update tool,1,EN;",
         "EN",
         {}},
        {"empty fields", "A,,EN;A,1;,1,EN;", "EN", {}},
        {"a fourth field is ignored", "A,1,EN,extra;", "EN", {{"A", "1", "EN"}}},
        {"no trimming: a line break belongs to the next make",
         "A,1,EN;\r\nB,2,EN;",
         "EN",
         {{"A", "1", "EN"}, {"\r\nB", "2", "EN"}}},
        {"an unfinished entry at the end is dropped", "A,1,EN;B,2,E", "EN", {{"A", "1", "EN"}}},
        {"empty answer", "", "EN", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.list, c.deviceLanguage), c.accepted) << c.what;
    }
}

TEST(SoftwareListTest, AcceptedEntriesCarryTheirFileNameTargetFolderAndNoRow)
{
    ItemQueue queue;
    ParseSoftwareList("A,1,EN;B,2,CN;", {"EN", "/media/card/", 1252}, queue);
    const auto items = Drain(queue);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].fileName, "A_1_EN.Zip");
    EXPECT_EQ(items[1].fileName, "B_2_CN.Zip");
    EXPECT_EQ(items[0].targetDir, "/media/card/Brindlemar/Vehicles/A/1");
    EXPECT_EQ(items[0].row, -1);
}

TEST(SoftwareListTest, BytesAreDecodedFromTheCodePage)
{
    ItemQueue queue;
    ParseSoftwareList("Citro\xEBn,V1,EN;", {"EN", "/c/", platform::kCodePageWestern}, queue);
    const auto items = Drain(queue);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Citro\xC3\xABn");
    EXPECT_EQ(items[0].fileName, "Citro\xC3\xABn_V1_EN.Zip");
}

TEST(SoftwareListTest, EntriesCutByWindowBoundariesAreReadOnceEach)
{
    std::string list;
    std::vector<Entry> expected;
    for (int i = 0; list.size() < 3000; ++i) {
        Entry entry{"Make" + std::to_string(i),
                    "V" + std::to_string(i % 7) + ".1" + std::to_string(i),
                    i % 2 == 0 ? "EN" : "DE"};
        list += entry.name + "," + entry.version + "," + entry.language + ";";
        expected.push_back(entry);
    }
    ASSERT_NE(list[kSoftwareListWindow - 1], ';');
    ASSERT_NE(list[2 * kSoftwareListWindow - 1], ';');
    EXPECT_EQ(Parse(list, "EN"), expected);
}

TEST(SoftwareListTest, WindowWithoutSemicolonEndsTheParse)
{
    // The first window holds no ';' at all: nothing after it is read, and the parse ends.
    const std::string list = std::string(1100, 'x') + ",1,EN;A,1,EN;";
    EXPECT_TRUE(Parse(list, "EN").empty());
    // A later window without ';': the entries before it stay.
    const std::string later = "A,1,EN;" + std::string(1100, 'y') + ";B,1,EN;";
    EXPECT_EQ(Parse(later, "EN"), (std::vector<Entry>{{"A", "1", "EN"}}));
}

TEST(SoftwareListTest, WebPageAnswerIsRecognisedAndQueuesNothing)
{
    for (const std::string page : {"<HTML><body>A,1,EN;</body></HTML>", "<html>x;", "<HtMl>"}) {
        ItemQueue queue;
        EXPECT_EQ(ParseSoftwareList(page, {"EN", "/c/", 1252}, queue), SoftwareListResult::HtmlPage)
            << page;
        EXPECT_TRUE(queue.IsEmpty());
    }
    ItemQueue queue;
    EXPECT_EQ(ParseSoftwareList("<htm>,1,EN;", {"EN", "/c/", 1252}, queue),
              SoftwareListResult::Complete);
}

} // namespace
} // namespace korvex
