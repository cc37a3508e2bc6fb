/*
 * Tests ParseSoftwareList, which reads a server's list of name,version,language entries separated
 * by ';' into UpdateItems on an ItemQueue and returns a SoftwareListReading. The helpers parse a
 * list, require the Complete result, and reduce the drained items to Entry triples so that whole
 * vectors can be compared. The cases cover which entries a device may use, which fields are
 * rejected as unsafe and counted, the cap on entries and its notice, file names and target
 * folders, code-page decoding, entries cut by window boundaries, and answers that are web pages.
 */
#include "online/software_list.h"
#include "platform/code_page.h"
#include "support/drain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvex {
namespace {

// Holds only the three fields a list entry gives; the defaulted == lets EXPECT_EQ compare whole
// vectors of them.
struct Entry {
    std::string name;
    std::string version;
    std::string language;
    bool operator==(const Entry&) const = default;
};

// Lets gtest print a mismatching Entry as name,version,language.
std::ostream& operator<<(std::ostream& out, const Entry& entry)
{
    return out << entry.name << "," << entry.version << "," << entry.language;
}

using test::Drain;

// Keeps the reading beside the entries, so a test can check the queued items and the counters of
// what was left out together.
struct Parsed {
    std::vector<Entry> entries;
    SoftwareListReading reading;
};

// The card root is fixed at /card/. Every caller goes through the Complete check here, so a case
// whose answer is read as a web page fails at this point.
Parsed ParseWithReading(const std::string& list, const std::string& deviceLanguage,
                        unsigned codePage = platform::kCodePageWestern)
{
    ItemQueue queue;
    Parsed parsed;
    // The braced settings are, in order, the device language, the card root and the code page.
    parsed.reading = ParseSoftwareList(list, {deviceLanguage, "/card/", codePage}, queue);
    EXPECT_EQ(parsed.reading.result, SoftwareListResult::Complete);
    for (const auto& item : Drain(queue)) {
        parsed.entries.push_back({item.name, item.version, item.language});
    }
    return parsed;
}

// Shorthand for tests that compare only the accepted entries.
std::vector<Entry> Parse(const std::string& list, const std::string& deviceLanguage)
{
    return ParseWithReading(list, deviceLanguage).entries;
}

struct FilterCase {
    const char* what;
    std::string list;
    std::string deviceLanguage;
    std::vector<Entry> accepted;
};

TEST(SoftwareListTest, AcceptsTheEntriesTheDeviceCanUse)
{
    // Each case gives a list, a device language and the exact entries expected, in order.
    // ViriruRira's PL build goes only to a PL device, and its DE build goes to an EN device but
    // not to a CN one. Other makes pass whatever their language. The listed tool names are dropped
    // in either letter case, entries with an empty or missing field vanish, a fourth field is
    // ignored, and a last entry without ';' is lost.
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
        {"no trimming: a line break belongs to the next make, which no card can hold",
         "A,1,EN;\r\nB,2,EN;",
         "EN",
         {{"A", "1", "EN"}}},
        {"an unfinished entry at the end is dropped", "A,1,EN;B,2,E", "EN", {{"A", "1", "EN"}}},
        {"empty answer", "", "EN", {}},
    };
    // c.what names the failing case in the output.
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.list, c.deviceLanguage), c.accepted) << c.what;
    }
}

TEST(SoftwareListTest, EntriesWhoseFieldsAreNoSafeNamesAreLeftOutAndCounted)
{
    struct Case {
        const char* what;
        std::string entry;
        unsigned codePage = platform::kCodePageWestern;
    };
    // Exactly kMaxMakeBytes bytes. One more 'm' makes the over-long case, and the string as it
    // stands is used at the end to show that the bound itself is accepted.
    const std::string longest(kMaxMakeBytes, 'm');
    // Each bad entry follows one good entry. A case passes only if the good entry is still queued
    // and exactly one entry is counted as unsafe. The C1 case is read as UTF-8 so that its two
    // bytes are decoded together.
    const Case cases[] = {
        {"traversal in the make", "../../../../tmp/x/evil,V1,EN;"},
        {"traversal in the version", "A,../../../x,EN;"},
        {"traversal in the language", "A,V1,../../x;"},
        {"parent folder", "..,V1,EN;"},
        {"the folder itself", "A,.,EN;"},
        {"absolute make", "/etc/cron.d,V1,EN;"},
        {"backslash", "A,V1\\..\\x,EN;"},
        {"escape sequence", "\x1b[2J\x1b[41mFAKE,V1,EN;"},
        {"zero byte", std::string("A\0B,V1,EN;", 10)},
        {"tab", "A\tB,V1,EN;"},
        {"DEL", "A\x7f,V1,EN;"},
        {"C1 control",
         "A\xC2\x9B"
         "2J,V1,EN;",
         platform::kCodePageUtf8},
        {"colon", "A:B,V1,EN;"},
        {"asterisk", "A,V*,EN;"},
        {"question mark", "A,V1,E?;"},
        {"quote", "A\"B,V1,EN;"},
        {"angle brackets", "<A>,V1,EN;"},
        {"bar", "A|B,V1,EN;"},
        {"trailing dot", "A.,V1,EN;"},
        {"trailing space", "A,V1 ,EN;"},
        {"make over 64 bytes", longest + "m,V1,EN;"},
        {"version over 16 bytes", "A," + std::string(kMaxVersionBytes + 1, '1') + ",EN;"},
        {"language over 16 bytes", "A,V1," + std::string(kMaxLanguageBytes + 1, 'E') + ";"},
    };
    for (const Case& c : cases) {
        const Parsed parsed = ParseWithReading("Good,V1,EN;" + c.entry, "EN", c.codePage);
        EXPECT_EQ(parsed.entries, (std::vector<Entry>{{"Good", "V1", "EN"}})) << c.what;
        EXPECT_EQ(parsed.reading.unsafeEntries, 1u) << c.what;
    }
    // All three fields at their maximum lengths at once are still accepted, so each length limit
    // is inclusive.
    const std::string longestFields = longest + "," + std::string(kMaxVersionBytes, '1') + "," +
                                      std::string(kMaxLanguageBytes, 'E') + ";";
    EXPECT_EQ(Parse(longestFields, "EN").size(), 1u) << "fields of the longest length are taken";
}

TEST(SoftwareListTest, KeepsAtMostTheBoundOfEntriesAndSaysWhatItLeftOut)
{
    std::string list;
    // The list has kMaxListEntries + 2 good entries and then one traversal entry. The reading
    // still counts that last entry as unsafe, so entries past the cap are still checked.
    for (std::size_t i = 0; i < kMaxListEntries + 2; ++i) {
        list += "M" + std::to_string(i) + ",V1,EN;";
    }
    list += "../x,V1,EN;";
    ItemQueue queue;
    const SoftwareListReading reading = ParseSoftwareList(list, {"EN", "/c/", 1252}, queue);
    EXPECT_EQ(Drain(queue).size(), kMaxListEntries);
    EXPECT_EQ(reading.unsafeEntries, 1u);
    EXPECT_EQ(reading.entriesOverLimit, 2u);
    EXPECT_EQ(SoftwareListNotice(reading),
              "1 entry of the server's list was ignored. The server's list has more than 100000 "
              "entries; only the first 100000 were kept.");
    // Three unsafe entries and none over the limit give only the first sentence, in its plural
    // form.
    EXPECT_EQ(SoftwareListNotice({SoftwareListResult::Complete, 3, 0}),
              "3 entries of the server's list were ignored.");
    // A default reading has nothing to report and gives an empty notice.
    EXPECT_EQ(SoftwareListNotice({}), "");
}

TEST(SoftwareListTest, AcceptedEntriesCarryTheirFileNameTargetFolderAndNoRow)
{
    ItemQueue queue;
    // The target folder is the card root followed by Brindlemar/Vehicles/<make>/<version>. The
    // file name is make_version_language.Zip. A row of -1 means the item is not yet tied to a row
    // the user checked.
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
    // The one input byte comes out as two UTF-8 bytes in both the name and the file name, so the
    // decoding happens before the file name is built.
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
    // Entries are added until the list passes 3000 bytes. EN and DE entries are both accepted for
    // an EN device, so every entry is expected back.
    for (int i = 0; list.size() < 3000; ++i) {
        Entry entry{"Make" + std::to_string(i),
                    "V" + std::to_string(i % 7) + ".1" + std::to_string(i),
                    i % 2 == 0 ? "EN" : "DE"};
        list += entry.name + "," + entry.version + "," + entry.language + ";";
        expected.push_back(entry);
    }
    // Guards the premise: the last byte of the first window and of the second window is not ';',
    // so an entry really straddles each boundary. If the generated text ever shifts, these asserts
    // stop the test instead of letting it pass without testing anything.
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
    // The check ignores letter case and needs only the opening tag, even when list-like text
    // follows it.
    for (const std::string page : {"<HTML><body>A,1,EN;</body></HTML>", "<html>x;", "<HtMl>"}) {
        ItemQueue queue;
        EXPECT_EQ(ParseSoftwareList(page, {"EN", "/c/", 1252}, queue).result,
                  SoftwareListResult::HtmlPage)
            << page;
        EXPECT_TRUE(queue.IsEmpty());
    }
    ItemQueue queue;
    // A shorter tag does not mark a web page; the answer is read as an ordinary list.
    EXPECT_EQ(ParseSoftwareList("<htm>,1,EN;", {"EN", "/c/", 1252}, queue).result,
              SoftwareListResult::Complete);
}

} // namespace
} // namespace korvex
