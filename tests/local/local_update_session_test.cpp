/*
 * Tests of LocalUpdateSession, the state behind the local update page, kept apart from any window.
 * It holds the chosen folder and the scanned packages with their check marks. It also holds the
 * chosen card, the size display, the install refusals, the progress bar and the status line. Texts
 * come from the lookup function given to its constructor. A scan runs ChooseFolder, ScanStarted,
 * ScanEnded. A run runs InstallStarted, then OnPackageStarted, OnBytesCopied and OnPackageDone for
 * each package, then OnInstallDone.
 */
#include "local/local_update_session.h"

#include "card/card_list.h"
#include "platform/file_system.h"
#include "support/card_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

namespace korvex {
namespace {

// Each text names its id, so that a test sees which text was chosen.
std::string TextOf(std::uint32_t id)
{
    return "text" + std::to_string(id);
}

LocalPackage Package(const std::string& name, std::uint32_t size)
{
    // A package listing with a path, size, info text and title; no file stands behind it.
    return LocalPackage{"/packages/" + name + ".zip", size, "info " + name, name};
}

std::vector<std::string> Titles(const LocalPackageList& packages)
{
    std::vector<std::string> titles;
    for (const LocalPackage& package : packages) {
        titles.push_back(package.title);
    }
    return titles;
}

class LocalUpdateSessionTest : public ::testing::Test {
protected:
    // Detects cards with these serials, each in a folder of its own.
    void Cards(const std::vector<std::string>& serials)
    {
        // Replaces the card list with a fresh one, so cards from an earlier call are no longer
        // detected.
        cards.emplace();
        for (const std::string& serial : serials) {
            const std::string root = dir / ("card-" + serial + "/");
            test::WriteCard(root, serial);
            cards->AddExtraDrive(root);
        }
        ASSERT_EQ(cards->DetectCards(), static_cast<int>(serials.size()));
    }

    void Scan(LocalPackageList packages)
    {
        // Each scan uses a folder name not chosen before, because choosing the same folder again
        // keeps the old list.
        session.ChooseFolder("/packages" + std::to_string(++folders));
        session.ScanStarted();
        session.ScanEnded(std::move(packages));
    }

    test::TempDir dir;
    // Held in an optional so that Cards can rebuild the list in place.
    std::optional<CardList> cards{std::in_place};
    LocalUpdateSession session{TextOf};
    int folders = 0;
};

TEST_F(LocalUpdateSessionTest, CheckMarksFollowTheUserAndDecideTheSelectAllBox)
{
    Scan({Package("a", 1), Package("b", 2), Package("c", 4)});
    EXPECT_TRUE(session.AllChecked()) << "a scan's packages arrive checked";
    // After a scan, InfoText is the last package's info, as if each had been checked in turn.
    EXPECT_EQ(session.InfoText(), "info c") << "as if each had been checked in turn";

    session.SetChecked(0, false);
    EXPECT_FALSE(session.AllChecked());
    // The info follows the package whose mark changed last, even when the change unchecked it;
    // CheckAll(false) clears it.
    EXPECT_EQ(session.InfoText(), "info a");
    EXPECT_EQ(Titles(session.CheckedPackages()), (std::vector<std::string>{"b", "c"}));

    session.CheckAll(false);
    EXPECT_TRUE(session.CheckedPackages().empty());
    EXPECT_EQ(session.InfoText(), "");
    session.SetChecked(7, true); // no such package: nothing changes
    EXPECT_TRUE(session.CheckedPackages().empty());

    // An empty list never checks the select-all box, whatever the user clicked.
    Scan({});
    session.CheckAll(true);
    EXPECT_FALSE(session.AllChecked());
}

TEST_F(LocalUpdateSessionTest, OnlyAnotherFolderReplacesTheList)
{
    ASSERT_TRUE(session.ChooseFolder("/one"));
    session.ScanStarted();
    session.ScanEnded({Package("a", 1)});
    session.SetChecked(0, false);

    // The same folder returns false and keeps both the list and the check marks; another folder
    // returns true and empties the list.
    EXPECT_FALSE(session.ChooseFolder("/one"));
    EXPECT_EQ(session.Packages().size(), 1u);
    EXPECT_FALSE(session.IsChecked(0)) << "the same folder again changes nothing";

    EXPECT_TRUE(session.ChooseFolder("/two"));
    EXPECT_TRUE(session.Packages().empty());
}

TEST_F(LocalUpdateSessionTest, CardChoiceSettlesOnADetectedCardAndChecksEveryPackageWhenItMoves)
{
    Scan({Package("a", 1)});
    using Serials = std::vector<std::string>;
    struct Step {
        const char* name;
        std::optional<Serials> cards; // the cards detected now; nothing: they stay
        std::string chosen;           // the user's choice; empty: the cards are settled
        std::string serial;
        bool changed;
    };
    const Step steps[] = {
        {"the first card is taken", Serials{"SN0001"}, "", "SN0001", true},
        {"it stays when another arrives", Serials{"SN0001", "SN0002"}, "", "SN0001", false},
        {"the user picks the other", std::nullopt, "SN0002", "SN0002", true},
        {"the same pick again", std::nullopt, "SN0002", "SN0002", false},
        {"its card gone, the one left", Serials{"SN0003"}, "", "SN0003", true},
        {"no card left", Serials{}, "", "", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Each step first unchecks the package, so IsChecked shows whether the step checked it
        // again.
        session.SetChecked(0, false);
        if (step.cards) {
            Cards(*step.cards);
        }
        // SettleCard keeps a chosen card that is still detected. Otherwise it takes a detected
        // card, or no card when none is left. ChooseCard sets the user's pick. Both return whether
        // the serial changed.
        const bool changed =
            step.chosen.empty() ? session.SettleCard(*cards) : session.ChooseCard(step.chosen);
        EXPECT_EQ(changed, step.changed);
        EXPECT_EQ(session.SelectedSerial(), step.serial);
        EXPECT_EQ(session.IsChecked(0), step.changed) << "a new card checks every package again";
    }
    EXPECT_FALSE(session.HaveDevice());
    // With no card left, the page message is text 170, the same text as the NoDevice refusal.
    EXPECT_EQ(session.PageMessage(), TextOf(170));
}

TEST_F(LocalUpdateSessionTest, ChosenSerialIsKeptByItsBeginningAndTakesTheCardsOwnSpelling)
{
    Cards({"SN0001", "KX0002"});
    // "kx00" is kept as a choice and matched to a card's serial by its beginning, ignoring letter
    // case; settling then replaces it with the card's own spelling.
    ASSERT_TRUE(session.ChooseCard("kx00"));
    EXPECT_TRUE(session.SettleCard(*cards));
    EXPECT_EQ(session.SelectedSerial(), "KX0002") << "a serial DriveForSerial finds";
}

TEST_F(LocalUpdateSessionTest, SizesCountTheCheckedPackagesAgainstTheChosenCard)
{
    Scan({Package("a", 1023), Package("b", 1)});
    session.SetChecked(1, false);
    SizeDisplay sizes = session.Sizes(*cards);
    // Only the 1023-byte package is checked, which shows as "0 KB"; checking both below gives 1024
    // bytes and "1 KB".
    EXPECT_EQ(sizes.selectedText, "0 KB");
    EXPECT_EQ(sizes.remainingText, "---") << "no card chosen";

    Cards({"SN0001"});
    session.SettleCard(*cards);
    sizes = session.Sizes(*cards);
    EXPECT_EQ(sizes.selectedText, "1 KB");
    EXPECT_FALSE(sizes.notEnoughSpace);
    EXPECT_TRUE(sizes.remainingText.ends_with("B")) << sizes.remainingText;

    // More than any card holds: 0xFFFFFFFF bytes a package, enough of them to pass the free space.
    const std::uint64_t free = platform::FreeSpace(dir / "card-SN0001/").value_or(0);
    Scan(LocalPackageList(static_cast<std::size_t>(free / 0xFFFFFFFFu + 2),
                          Package("huge", 0xFFFFFFFFu)));
    sizes = session.Sizes(*cards);
    EXPECT_TRUE(sizes.notEnoughSpace);
    // When the checked packages cannot fit, the remaining text becomes text 1130, the text of the
    // NotEnoughSpace refusal.
    EXPECT_EQ(sizes.remainingText, TextOf(1130));
    LocalInstallJob job;
    EXPECT_EQ(session.PrepareInstall(*cards, job), LocalInstallRefusal::NotEnoughSpace);
    EXPECT_EQ(RefusalTextId(LocalInstallRefusal::NotEnoughSpace), 1130u);
}

TEST_F(LocalUpdateSessionTest, InstallStartsOnlyWithACheckedPackageOnTheChosenCardAndNoRunGoingOn)
{
    Cards({"SN0001"});
    Scan({Package("a", 10), Package("b", 20)});
    LocalInstallJob job;
    // Packages are checked but no card is settled yet, so the refusal is NoDevice.
    EXPECT_EQ(session.PrepareInstall(*cards, job), LocalInstallRefusal::NoDevice);

    session.SettleCard(*cards);
    session.CheckAll(false);
    EXPECT_EQ(session.PrepareInstall(*cards, job), LocalInstallRefusal::NothingChecked);

    session.SetChecked(1, true);
    ASSERT_EQ(session.PrepareInstall(*cards, job), LocalInstallRefusal::None);
    EXPECT_EQ(Titles(job.packages), std::vector<std::string>{"b"});
    EXPECT_EQ(job.serial, "SN0001");

    session.InstallStarted();
    LocalInstallJob second;
    // Once a run has started, another is refused as Busy, even though the card and the checked
    // package are fine.
    EXPECT_EQ(session.PrepareInstall(*cards, second), LocalInstallRefusal::Busy);
    EXPECT_EQ(RefusalTextId(LocalInstallRefusal::Busy), 0u) << "a busy refusal shows nothing";
    EXPECT_EQ(RefusalTextId(LocalInstallRefusal::NoDevice), 170u);
    EXPECT_EQ(RefusalTextId(LocalInstallRefusal::NothingChecked), 154u);
}

TEST_F(LocalUpdateSessionTest, BarFollowsTheScanOutsideARunAndEachPackagesBytesInARun)
{
    Cards({"SN0001"});
    session.SettleCard(*cards);
    session.ChooseFolder("/p");
    session.ScanStarted();
    session.OnScanProgress(0, 0);
    // During a scan the bar's range is the total and its value the examined count; a total of 0
    // still gives a range of 1.
    EXPECT_EQ(session.Bar(), (ProgressBarState{1, 0})) << "never an empty range";
    session.OnScanProgress(2, 5);
    EXPECT_EQ(session.Bar(), (ProgressBarState{5, 2}));
    session.ScanEnded({});
    // The end of a scan resets the bar to the range 0 to 1000, and later scan reports are ignored.
    EXPECT_EQ(session.Bar(), (ProgressBarState{1000, 0}));
    session.OnScanProgress(4, 5);
    EXPECT_EQ(session.Bar(), (ProgressBarState{1000, 0})) << "a report after the scan's end";

    session.InstallStarted();
    session.OnPackageStarted("a.zip", 3000);
    EXPECT_EQ(session.Bar(), (ProgressBarState{1000, 0}));
    session.OnBytesCopied(1500);
    // In a run the bar shows each package in parts of 1000: 1500 of 3000 bytes gives 500.
    EXPECT_EQ(session.Bar().value, 500);
    session.ChooseFolder("/q");
    session.ScanStarted();
    session.OnScanProgress(1, 9);
    EXPECT_EQ(session.Bar().value, 500) << "a scan does not move the bar of a run";
    session.OnBytesCopied(4000);
    // The value is capped at 1000 when the bytes reported exceed the package size.
    EXPECT_EQ(session.Bar().value, 1000) << "more bytes than the package counts as all of it";

    session.OnPackageStarted("empty.zip", 0);
    session.OnBytesCopied(0);
    // A package of 0 bytes counts as complete.
    EXPECT_EQ(session.Bar().value, 1000);
    session.OnPackageStarted("huge.zip", 0xFFFFFFFFu);
    session.OnBytesCopied(0xFFFFFFFEu);
    // 0xFFFFFFFE of 0xFFFFFFFF bytes is 999.9... parts and shows as 999, rounded down. The product
    // with 1000 would not fit in 32 bits.
    EXPECT_EQ(session.Bar().value, 999) << "no overflow on the largest package";
    session.OnPackageDone();
    EXPECT_EQ(session.Bar().value, 1000);
}

TEST_F(LocalUpdateSessionTest, StatusLineShowsThePageMessageBeforeThePackageName)
{
    struct Case {
        const char* name;
        bool card;
        bool scanning;
        std::int64_t examined;
        std::int64_t total;
        bool installing;
        StatusLine status;
    };
    const Case cases[] = {
        {"idle", true, false, 0, 0, false, {"", false}},
        {"installing", true, false, 0, 0, true, {"a.zip", false}},
        {"scanning, count unknown", true, true, 0, 0, true, {TextOf(1131), true}},
        {"scanning wins over the package", true, true, 2, 7, true, {TextOf(1131) + " 2/7", true}},
        {"no device wins over the package", false, false, 0, 0, true, {TextOf(170), true}},
        {"scanning wins over no device", false, true, 1, 3, false, {TextOf(1131) + " 1/3", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh session, but Cards rebuilds the fixture's shared card list.
        LocalUpdateSession s(TextOf);
        Cards(c.card ? std::vector<std::string>{"SN0001"} : std::vector<std::string>{});
        s.SettleCard(*cards);
        if (c.installing) {
            s.InstallStarted();
            s.OnPackageStarted("a.zip", 10);
        }
        if (c.scanning) {
            s.ChooseFolder("/p");
            s.ScanStarted();
            s.OnScanProgress(c.examined, c.total);
        }
        EXPECT_EQ(s.Status(), c.status);
    }
}

TEST_F(LocalUpdateSessionTest, RunEndShowsItsMessageOnlyAfterAProcessedPackage)
{
    session.InstallStarted();
    session.OnPackageStarted("a.zip", 10);
    // The first argument counts the packages processed; with 2 the run-end message is shown along
    // with the failures.
    const LocalRunEnd end = session.OnInstallDone(2, {{"a.zip", "broken"}});
    EXPECT_TRUE(end.showMessage);
    EXPECT_EQ(end.failures, (std::vector<InstallFailure>{{"a.zip", "broken"}}));
    EXPECT_FALSE(session.Installing());
    EXPECT_EQ(session.CurrentPackage(), "");
    // The end of a run clears the installing state and the current package name, and resets the
    // bar.
    EXPECT_EQ(session.Bar(), (ProgressBarState{1000, 0}));

    session.InstallStarted();
    // A run that processed no package shows no message.
    EXPECT_FALSE(session.OnInstallDone(0, {}).showMessage);
}

} // namespace
} // namespace korvex
