// The local-update page on the offscreen platform with the English language library: real
// packages in a real folder, a card folder as the device, the page's own workers.
#include "local/local_update_view.h"

#include "core/global_data.h"
#include "app/main_frame.h"
#include "core/messages.h"
#include "app/qt_resources.h"
#include "local_fixtures.h"
#include "support/card_folder.h"
#include "support/page_test_support.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "widgets/button_st.h"
#include "package_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace korvex {
namespace {

namespace fs = std::filesystem;

// Aborts the whole run with qFatal when no child has that object name, so callers dereference the
// result without a check and a renamed control fails at once instead of crashing later.
template <typename T> T* Control(QWidget* page, const char* name)
{
    auto* control = page->findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) {
        qFatal("no control %s", name);
    }
    return control;
}

} // namespace

// Each slot gets a fresh test folder, temporary scope and package folder from init; cleanup
// removes them in reverse, destroying the frame first so no page worker still uses the folders
// when they go.
class LocalUpdateViewTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TempDir> dir;
    std::unique_ptr<test::PrivateTempScope> temp;
    std::unique_ptr<CMainFrame> frame;
    // Not owned here; it is created with the frame as parent, so it is only nulled in cleanup
    // after the frame is reset.
    CLocalUpdateView* page = nullptr;
    // Card root ending in a slash, so the tests append "Brindlemar/..." to it directly.
    std::string card;
    // Ends in a slash, so Package appends the file name straight to it.
    std::string packages;

    // Builds a package in the package folder whose language file gives the title.
    void Package(const std::string& name, const std::string& title, const test::TreeFiles& files,
                 const std::string& infoText = "Info")
    {
        // A copy, so the generated cfg_en.ini can be added; an entry of `files` at that same path
        // is overwritten by it.
        test::TreeFiles tree = files;
        tree["Vehicles/" + name + "/cfg_en.ini"] = test::LanguageFile("title=" + title);
        // A non-empty returned string fails the test and is shown by QCOMPARE; as QCOMPARE returns
        // only from this helper, the calling slot keeps running after a failure here.
        QCOMPARE(
            test::BuildPackage(*dir / ("trees/" + name), tree, packages + name + ".zip", infoText),
            std::string());
    }

    static bool IsSize(const QString& text)
    {
        // Matches text like "12.5 MB" or "0 KB": digits and dots, one space, then KB, MB or GB;
        // "---" or any message text does not match.
        return QRegularExpression("^[0-9.]+ [KMG]B$").match(text).hasMatch();
    }

    // Opens the page on a card with serial SN0001 whose root is `cardRoot`.
    void OpenPage(const std::string& cardRoot)
    {
        card = cardRoot;
        test::WriteCard(card, "SN0001");
        // A fresh list drops cards from earlier slots, so DetectCards must find exactly the one
        // card written above.
        GlobalData().cardList = CardList();
        GlobalData().cardList.AddExtraDrive(card);
        QCOMPARE(GlobalData().cardList.DetectCards(), 1);
        // Left empty so the page chooses the serial itself; the layout test checks it becomes
        // SN0001.
        GlobalData().selectedSerial.clear();
        frame = std::make_unique<CMainFrame>();
        page = new CLocalUpdateView(frame.get());
        frame->SetActiveView(page);
        frame->show();
        page->show();
        // Geometry checks and grab() need the frame laid out and on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }

    void ScanFolder(const std::string& folder)
    {
        // ChooseFolder starts the scan on the page's worker; QTRY_VERIFY processes events until it
        // finishes or Qt's default timeout fails the test.
        page->ChooseFolder(QString::fromStdString(folder));
        QTRY_VERIFY(!page->Scanning());
    }

    CButtonST* InstallButton() { return Control<CButtonST>(page, "installButton"); }
    // The page's close button, in the lower right corner.
    CButtonST* CloseButton()
    {
        // The close button has no object name, so it is found by its top-left corner; moving it in
        // the layout means updating this point.
        for (CButtonST* button : page->findChildren<CButtonST*>()) {
            if (button->geometry().topLeft() == QPoint(518, 432)) {
                return button;
            }
        }
        qFatal("no close button");
    }
    QListWidget* List() { return Control<QListWidget>(page, "packageList"); }

private slots:
    // Loaded once for all slots, since every expected text below comes from ResourceString.
    void initTestCase() { QVERIFY(test::LoadBuiltLanguageLibrary()); }

    void init()
    {
        dir = std::make_unique<test::TempDir>();
        // The page's temporary files go to a cache folder inside the test folder, so they are
        // removed along with it.
        temp = std::make_unique<test::PrivateTempScope>(*dir / "cache");
        packages = *dir / "packages/";
        fs::create_directories(packages);
    }

    void cleanup()
    {
        frame.reset();
        page = nullptr;
        // The temporary scope ends before the folder that holds its cache is deleted.
        temp.reset();
        dir.reset();
    }

    void ControlsSitWhereTheLayoutPutsThem()
    {
        OpenPage(*dir / "card/");
        // Geometries in page coordinates; they pin the layout, so any layout change must update
        // this table.
        const std::pair<const char*, QRect> places[] = {
            {"browseButton", QRect(644, 72, 80, 24)},
            {"folderBox", QRect(334, 72, 290, 24)},
            {"deviceSelector", QRect(334, 128, 185, 20)},
            {"packageList", QRect(336, 192, 388, 220)},
            {"installButton", QRect(130, 432, 130, 40)},
            {"progressBar", QRect(100, 480, 580, 20)},
        };
        for (const auto& [name, rect] : places) {
            QCOMPARE(Control<QWidget>(page, name)->geometry(), rect);
        }
        QCOMPARE(Control<QCheckBox>(page, "selectAllBox")->pos(), QPoint(640, 173));
        QVERIFY(test::ShowsWholeIndicator(Control<QCheckBox>(page, "selectAllBox")));
        // The folder box only displays the folder; it changes through browsing or ChooseFolder.
        QVERIFY(!Control<QLineEdit>(page, "folderBox")->isEnabled());
        QCOMPARE(Control<CButtonST>(page, "browseButton")->text(), ResourceString(140));
        QCOMPARE(InstallButton()->text(), ResourceString(130));
        QCOMPARE(Control<QComboBox>(page, "deviceSelector")->currentText(), QString("SN0001"));
        QCOMPARE(QString::fromStdString(GlobalData().selectedSerial), QString("SN0001"));
        // Before any scan nothing is selected, so the total reads zero.
        QCOMPARE(page->SelectedTotalText(), QString("0 KB"));
        // The card's free space shows before any folder is chosen.
        QVERIFY(IsSize(page->RemainingText()));
        QVERIFY(page->pageMessage.isEmpty());

        // The progress label sits on the dark band at the bottom, so it is drawn white.
        const QImage image = page->grab().toImage();
        // Counts near-white pixels in the strip x 20 to 99, y 480 to 499, left of the progress bar
        // that starts at x 100; more than 20 of its 1600 pixels must exceed 230 in all three
        // channels.
        int whitePixels = 0;
        for (int y = 480; y < 500; ++y) {
            for (int x = 20; x < 100; ++x) {
                const QColor c = image.pixelColor(x, y);
                whitePixels += c.red() > 230 && c.green() > 230 && c.blue() > 230 ? 1 : 0;
            }
        }
        QVERIFY(whitePixels > 20);
    }

    void ScanListsTheTitlesCheckedAndSorted()
    {
        Package("a", "alpha", {{"Vehicles/a/x.bin", std::string(3000, 'a')}});
        Package("z", "Zulu", {{"Vehicles/z/x.bin", std::string(2000, 'z')}});
        OpenPage(*dir / "card/");
        ScanFolder(packages);
        QCOMPARE(List()->count(), 2);
        // "Zulu" comes before "alpha" because the sort is by code unit, where uppercase letters
        // come before lowercase ones, not by case-insensitive order.
        QCOMPARE(List()->item(0)->text(), QString("Zulu"));
        QCOMPARE(List()->item(1)->text(), QString("alpha"));
        QCOMPARE(List()->item(0)->checkState(), Qt::Checked);
        QVERIFY(Control<QCheckBox>(page, "selectAllBox")->isChecked());
        // Packages() follows the display order; the total is shown in whole KB, truncated, so a
        // sum of 5100 bytes reads "4 KB".
        const std::uint64_t total = page->Packages()[0].size + page->Packages()[1].size;
        QCOMPARE(page->SelectedTotalText(), QString("%1 KB").arg(total / 1024));
        QCOMPARE(page->InfoText(), QString("Info"));

        // Unchecking one clears the select-all box and the total drops.
        List()->item(0)->setCheckState(Qt::Unchecked);
        QVERIFY(!Control<QCheckBox>(page, "selectAllBox")->isChecked());
        // With Zulu unchecked only alpha, row 1, is counted.
        QCOMPARE(page->SelectedTotalText(), QString("%1 KB").arg(page->Packages()[1].size / 1024));

        // The same folder again changes nothing; an empty folder empties the list.
        page->ChooseFolder(QString::fromStdString(packages));
        // The same folder starts no scan, so Scanning is false at once without waiting and the
        // unchecked state survives.
        QVERIFY(!page->Scanning());
        QCOMPARE(List()->item(0)->checkState(), Qt::Unchecked);
        fs::create_directories(*dir / "empty");
        // A folder with no packages empties the list; the select-all box is then unchecked rather
        // than checked over nothing.
        ScanFolder(*dir / "empty");
        QCOMPARE(List()->count(), 0);
        QVERIFY(!Control<QCheckBox>(page, "selectAllBox")->isChecked());
        QCOMPARE(page->SelectedTotalText(), QString("0 KB"));
    }

    void InstallOfTwoPackagesShowsProgressAndTheFinalMessage()
    {
        // Two large files each, so that the bar moves between them in any order of writing.
        Package("a", "alpha",
                {{"Vehicles/a/x.bin", std::string(300000, 'a')},
                 {"Vehicles/a/y.bin", std::string(300000, 'y')}});
        Package("b", "bravo",
                {{"Vehicles/b/x.bin", std::string(200000, 'b')},
                 {"Vehicles/b/y.bin", std::string(200000, 'y')}});
        OpenPage(*dir / "card/");
        ScanFolder(packages);

        auto* bar = Control<QProgressBar>(page, "progressBar");
        QStringList packageTexts;
        QList<int> values;
        // Records every bar value and, the first time each is seen, the current-package text, so
        // the order of packages and the final cleared label can be checked afterwards.
        connect(bar, &QProgressBar::valueChanged, page, [&](int value) {
            values << value;
            if (!packageTexts.contains(page->CurrentPackageText())) {
                packageTexts << page->CurrentPackageText();
            }
        });
        // Answers each message box with Ok while recording its count, text, title and icon.
        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(InstallButton(), Qt::LeftButton);
        // Checked right after the click: the run and the disabled buttons are already in place
        // before any event processing.
        QVERIFY(page->Installing());
        QVERIFY(!InstallButton()->isEnabled());
        QVERIFY(!CloseButton()->isEnabled());

        // The worker has up to 20 seconds; the run must then end with exactly one box, the done
        // text with an information icon.
        QTRY_VERIFY_WITH_TIMEOUT(answerer.Count() > 0, 20000);
        QCOMPARE(answerer.Count(), 1);
        QCOMPARE(answerer.LastText(), ResourceString(157));
        QCOMPARE(answerer.LastIcon(), QMessageBox::Information);

        // The label names each package by file name in run order, then clears.
        QCOMPARE(packageTexts, QStringList({"a.zip", "b.zip", ""}));
        // The bar reaches its maximum once per package, so it starts again for the second one, and
        // it is back at 0 when the run is done.
        QCOMPARE(values.count(bar->maximum()), 2);
        // More than four values shows the bar moved within packages, not only between 0 and the
        // maximum.
        QVERIFY(values.size() > 4);
        QCOMPARE(bar->value(), 0);
        QVERIFY(!page->Installing());
        QVERIFY(InstallButton()->isEnabled());
        QVERIFY(CloseButton()->isEnabled());
        // Package contents land under the card's Brindlemar folder with their inner paths kept.
        QCOMPARE(test::ReadFile(card + "Brindlemar/Vehicles/a/x.bin"), std::string(300000, 'a'));
        QCOMPARE(test::ReadFile(card + "Brindlemar/Vehicles/b/x.bin"), std::string(200000, 'b'));
    }

    // Clicking a package's check box shows that package's info, whichever was current.
    void CheckBoxShowsTheInfoOfItsOwnPackage()
    {
        Package("a", "alpha", {{"Vehicles/a/x.bin", "a"}}, "AlphaInfo");
        Package("b", "bravo", {{"Vehicles/b/x.bin", "b"}}, "BravoInfo");
        OpenPage(*dir / "card/");
        ScanFolder(packages);
        // Clicks either the row centre or a point half the row height in from the left edge, where
        // the check indicator sits; a click there toggles the box, Checked to Unchecked after a
        // scan.
        const auto clickItem = [this](int row, bool onCheckBox) {
            const QRect rect = List()->visualItemRect(List()->item(row));
            const QPoint point = onCheckBox
                                     ? QPoint(rect.left() + rect.height() / 2, rect.center().y())
                                     : rect.center();
            QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, point);
        };
        // A click on the row body makes alpha current.
        clickItem(0, false);
        QCOMPARE(page->InfoText(), QString("AlphaInfo"));
        // Row 1's box is clicked while alpha is current; the info must still follow the clicked
        // package.
        clickItem(1, true);
        QCOMPARE(List()->item(1)->checkState(), Qt::Unchecked);
        QCOMPARE(page->InfoText(), QString("BravoInfo"));
        clickItem(0, true);
        QCOMPARE(List()->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(page->InfoText(), QString("AlphaInfo"));
    }

    // After a run the space left is read anew from the card.
    void SpaceLeftIsRefreshedAfterInstalling()
    {
        const std::string small = *dir / "small/";
        // Mounts an 8 MB tmpfs at `small`; without the right to mount, the slot is skipped.
        test::SmallVolume volume(small, "8m");
        if (!volume.Mounted()) {
            QSKIP("a small card needs the right to mount a tmpfs");
        }
        // 2 << 20 = 2,097,152 bytes, produced by the test's RandomBytes helper, so writing them
        // lowers the free space by a visible amount.
        Package("a", "alpha", {{"Vehicles/a/x.bin", test::RandomBytes(2 << 20, 7)}});
        OpenPage(small);
        ScanFolder(packages);
        const QString before = page->RemainingText();
        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(InstallButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answerer.Count() > 0, 20000);
        QVERIFY(IsSize(page->RemainingText()));
        QVERIFY2(page->RemainingText() != before, qPrintable(before));
        // The volume unmounts when this scope ends, before cleanup runs, so the frame must go
        // first.
        frame.reset(); // before the volume goes
    }

    void FailedPackageIsNamedInTheFinalMessage()
    {
        Package("a", "alpha", {{"Vehicles/a/x.bin", "a"}});
        Package("b", "bravo", {{"Vehicles/b/x.bin", "b"}});
        OpenPage(*dir / "card/");
        ScanFolder(packages);
        // Cutting the last 30 bytes after the scan keeps b.zip listed but makes its extraction
        // fail, while a.zip still installs.
        const std::string broken = packages + "b.zip";
        const std::string bytes = test::ReadFile(broken);
        test::WriteFile(broken, bytes.substr(0, bytes.size() - 30));

        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(InstallButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(answerer.Count() > 0, 20000);
        const QString text = answerer.LastText();
        // One failed package turns the final box into a warning that still starts with the done
        // text.
        QCOMPARE(answerer.LastIcon(), QMessageBox::Warning);
        QVERIFY(text.startsWith(ResourceString(157)));
        // Followed by a count line filled with 1 and a line naming the failed package with its
        // reason.
        QVERIFY(text.contains(ResourceString(1132).arg(1)));
        QVERIFY2(text.contains("b.zip: The package is not a readable zip archive."),
                 qPrintable(text));
        // Packages that installed are not named.
        QVERIFY(!text.contains("a.zip"));
    }

    void NothingCheckedShowsText154()
    {
        Package("a", "alpha", {{"Vehicles/a/x.bin", "a"}});
        OpenPage(*dir / "card/");
        ScanFolder(packages);
        // With every item checked, clicking select-all unchecks them all.
        QTest::mouseClick(Control<QCheckBox>(page, "selectAllBox"), Qt::LeftButton);
        QCOMPARE(List()->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(page->SelectedTotalText(), QString("0 KB"));

        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(InstallButton(), Qt::LeftButton);
        // Installing with nothing checked shows an error box and starts no run.
        QTRY_VERIFY(answerer.Count() > 0);
        QCOMPARE(answerer.LastText(), ResourceString(154));
        QCOMPARE(answerer.LastTitle(), QString("Error"));
        QCOMPARE(answerer.LastIcon(), QMessageBox::Critical);
        QVERIFY(!page->Installing());
        QVERIFY(InstallButton()->isEnabled());
    }

    void NotEnoughSpaceIsShownAndTheInstallRefused()
    {
        const std::string small = *dir / "small/";
        // A 1 MB tmpfs; the package's 3 << 20 = 3,145,728 zero bytes exceed it once extracted,
        // however small they compress in the zip.
        test::SmallVolume volume(small, "1m");
        if (!volume.Mounted()) {
            QSKIP("a small card needs the right to mount a tmpfs");
        }
        Package("big", "Big", {{"Vehicles/big/zeros.bin", std::string(3 << 20, '\0')}});
        OpenPage(small);
        ScanFolder(packages);
        // As soon as the selection exceeds the free space, the remaining text shows the
        // not-enough-space text instead of a size.
        QCOMPARE(page->RemainingText(), ResourceString(1130));

        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(InstallButton(), Qt::LeftButton);
        QTRY_VERIFY(answerer.Count() > 0);
        QCOMPARE(answerer.LastText(), ResourceString(1130));
        QCOMPARE(answerer.LastTitle(), QString("Error"));
        QVERIFY(!page->Installing());
        // The refusal happens before anything is written to the card.
        QVERIFY(!fs::exists(small + "Brindlemar/Vehicles"));

        // Unchecking the package gives the space back.
        List()->item(0)->setCheckState(Qt::Unchecked);
        // With the package unchecked the selection fits again, so a size shows.
        QVERIFY(IsSize(page->RemainingText()));
        frame.reset(); // before the volume goes
    }

    void RunKeepsItsPackagesAndNoSecondRunStartsWhileItRuns()
    {
        Package("a", "alpha", {{"Vehicles/a/x.bin", "a"}});
        Package("b", "bravo", {{"Vehicles/b/x.bin", "b"}});
        OpenPage(*dir / "card/");
        ScanFolder(packages);

        test::MessageBoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(InstallButton(), Qt::LeftButton);
        QVERIFY(page->Installing());
        // A card change while the run is busy leaves the install button disabled, and another
        // folder chosen meanwhile does not change what the run installs.
        test::WriteCard(*dir / "card2/", "SN0002");
        GlobalData().cardList.AddExtraDrive(*dir / "card2/");
        // Posting WM_CARD_CHANGED to the page's target makes it detect cards again; QTRY_COMPARE
        // waits until the selector lists both.
        page->Target().Post(WM_CARD_CHANGED, kCardArrived, 0);
        QTRY_COMPARE(Control<QComboBox>(page, "deviceSelector")->count(), 2);
        QVERIFY(page->Installing());
        QVERIFY(!InstallButton()->isEnabled());
        // A click on the disabled button must start nothing; the single box below proves it.
        QTest::mouseClick(InstallButton(), Qt::LeftButton);

        const std::string other = *dir / "other/";
        // c.zip has no language file; it only needs to appear in the list and stay off the card.
        QCOMPARE(test::BuildPackage(*dir / "trees/c", {{"Vehicles/c/x.bin", "c"}}, other + "c.zip"),
                 std::string());
        ScanFolder(other);
        QCOMPARE(List()->count(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(answerer.Count() > 0, 20000);
        // Waits a further 200 ms so a second run's message, had one started, would also be
        // counted.
        QTest::qWait(200);
        QCOMPARE(answerer.Count(), 1);
        QCOMPARE(answerer.LastText(), ResourceString(157));
        QVERIFY(fs::exists(card + "Brindlemar/Vehicles/a/x.bin"));
        QVERIFY(fs::exists(card + "Brindlemar/Vehicles/b/x.bin"));
        // The run installs only the packages it started with; c from the later folder is not
        // written.
        QVERIFY(!fs::exists(card + "Brindlemar/Vehicles/c"));
        QVERIFY(InstallButton()->isEnabled());
    }

    void ChoosingAnotherDeviceChecksEveryPackageAgain()
    {
        Package("a", "alpha", {{"Vehicles/a/x.bin", "a"}});
        OpenPage(*dir / "card/");
        test::WriteCard(*dir / "card2/", "SN0002");
        GlobalData().cardList.AddExtraDrive(*dir / "card2/");
        page->Target().Post(WM_CARD_CHANGED, kCardArrived, 0);
        auto* selector = Control<QComboBox>(page, "deviceSelector");
        QTRY_COMPARE(selector->count(), 2);
        // The newly arrived card does not replace the current choice.
        QCOMPARE(selector->currentText(), QString("SN0001")); // the chosen device stays
        ScanFolder(packages);
        List()->item(0)->setCheckState(Qt::Unchecked);

        const int other = selector->findText("SN0002");
        selector->setCurrentIndex(other);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // test emits it to act as the user.
        emit selector->activated(other);
        QCOMPARE(QString::fromStdString(GlobalData().selectedSerial), QString("SN0002"));
        QCOMPARE(List()->count(), 1);
        // A new device checks every package again, undoing the uncheck above.
        QCOMPARE(List()->item(0)->checkState(), Qt::Checked);
    }

    void CardsChangedRefillsTheSelectorAndSaysWhenNoCardIsLeft()
    {
        OpenPage(*dir / "card/");
        // Deleting the Brindlemar folder that WriteCard made leaves no card to detect at that
        // root.
        fs::remove_all(card + "Brindlemar");
        page->Target().Post(WM_CARD_CHANGED, kCardRemoved, 0);
        QTRY_COMPARE(page->pageMessage, ResourceString(170));
        QVERIFY(InstallButton()->isHidden());
        QCOMPARE(Control<QComboBox>(page, "deviceSelector")->count(), 0);
        // With no card the free space reads "---".
        QCOMPARE(page->RemainingText(), QString("---"));
        QVERIFY(GlobalData().selectedSerial.empty());

        // The same root becomes a card again, now with a new serial, which the page selects by
        // itself.
        test::WriteCard(card, "SN0003");
        page->Target().Post(WM_CARD_CHANGED, kCardArrived, 0);
        QTRY_VERIFY(page->pageMessage.isEmpty());
        QVERIFY(!InstallButton()->isHidden());
        QCOMPARE(QString::fromStdString(GlobalData().selectedSerial), QString("SN0003"));
        QVERIFY(IsSize(page->RemainingText()));
    }
};

} // namespace korvex

QTEST_MAIN(korvex::LocalUpdateViewTest)
#include "local_update_view_test.moc"
