/*
 * Drives the deletion page with Qt Test on real folders inside a temporary directory. Each test
 * writes one or more cards, registers them as extra drives and builds the page inside a main
 * frame. It then clicks rows, the delete button and message boxes as a user would. Checks cover
 * layout, listed rows, which files vanish, the page message and which controls are enabled. A card
 * is taken away by deleting its cfg.ini and sending the page a card-changed event directly.
 */
#include "deletion/car_file_del_view.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <tuple>

#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QtTest>

#include "core/global_data.h"
#include "app/main_frame.h"
#include "core/messages.h"
#include "app/page_message_target.h"
#include "app/qt_resources.h"
#include "support/card_folder.h"
#include "support/page_test_support.h"
#include "support/temp_dir.h"
#include "widgets/button_st.h"

namespace korvex {
namespace {

namespace fs = std::filesystem;
using test::VersionFile;

// One row of the list as the user sees it.
struct Row {
    // The texts of columns 1 to 3; column 0 carries only the check box.
    QString make;
    QString version;
    QString language;
    bool operator==(const Row&) const = default;
    // Ordering by make, then version, then language lets Sorted give lists that can be compared
    // whatever order the file system lists files in.
    bool operator<(const Row& other) const
    {
        return std::tie(make, version, language) <
               std::tie(other.make, other.version, other.language);
    }
};

// QTest uses this overload to print Rows when a QCOMPARE on Row lists fails.
char* toString(const Row& row)
{
    return QTest::toString(row.make + " " + row.version + " " + row.language);
}

// The rows in a fixed order: the languages of one version come in the order the file system
// lists their files.
QList<Row> Sorted(QList<Row> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

class CarFileDelViewTest : public QObject {
    Q_OBJECT

private:
    // A card with three versions of two makes and the display unit's own software.
    std::string AddCard(const std::string& name, const std::string& serial)
    {
        // root ends in a slash because tests append paths such as Brindlemar/cfg.ini straight to
        // it.
        const std::string root = *temp_ / (name + "/");
        test::WriteCard(root, serial);
        // V10.20 has English and Chinese config files and V10.02 only English, so the card yields
        // four rows, and the list shows the make in lower case.
        test::WriteVersion(root, "Alpha", "V10.20", {"cfg_en.ini", "cfg_cn.ini", "OPEN.DAT"});
        test::WriteVersion(root, "Alpha", "V10.02", {"cfg_en.ini", "EN.DAT"});
        test::WriteVersion(root, "TolvaDisplay", "V1.0", {"cfg_en.ini"});
        // The card reaches the page's selector only after DetectCards runs on the added drive.
        GlobalData().cardList.AddExtraDrive(root);
        GlobalData().cardList.DetectCards();
        return root;
    }

    // Builds the page as the start page does and makes it the shown, active page.
    void OpenPage()
    {
        frame_ = std::make_unique<CMainFrame>();
        page_ = new CCarFileDelView(frame_.get());
        // LoadSelectedCard fills the selector and list before the page is shown.
        page_->LoadSelectedCard();
        frame_->SetActiveView(page_);
        frame_->show();
        page_->show();
        // Waiting until the frame is exposed lets later clicks hit real item rectangles.
        QVERIFY(QTest::qWaitForWindowExposed(frame_.get()));
    }

    QTreeWidget* List() { return page_->findChild<QTreeWidget*>("softwareList"); }
    QComboBox* Selector() { return page_->findChild<QComboBox*>("deviceSelector"); }
    // Controls are looked up by object name, so renaming one in the page makes these return null.
    CButtonST* DeleteButton() { return page_->findChild<CButtonST*>("button2235"); }

    QList<Row> Rows()
    {
        QList<Row> rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = List()->topLevelItem(i);
            rows.append({item->text(1), item->text(2), item->text(3)});
        }
        return rows;
    }

    // Clicks the row of the list that shows make, version and language.
    void ClickRow(const Row& row)
    {
        // The row's index in the tree comes from its texts; the click then lands at the center of
        // that row's rectangle.
        const int index = Rows().indexOf(row);
        QVERIFY(index >= 0);
        QTreeWidgetItem* item = List()->topLevelItem(index);
        const QRect rect = List()->visualItemRect(item);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Presses delete and answers the box that opens: the confirmation question by default, or
    // the error box with the text of expectedTextId.
    void ClickDelete(QMessageBox::StandardButton answer, int expectedBoxes,
                     std::uint32_t expectedTextId = 208)
    {
        // The answerer replies to every box the click opens and counts them. Text id 208 is
        // expected with no icon; any other id is expected on a critical box.
        test::MessageBoxAnswerer answerer(answer);
        QTest::mouseClick(DeleteButton(), Qt::LeftButton);
        QCOMPARE(answerer.Count(), expectedBoxes);
        if (expectedBoxes > 0) {
            QCOMPARE(answerer.LastText(), ResourceString(expectedTextId));
            QCOMPARE(answerer.LastIcon(),
                     expectedTextId == 208 ? QMessageBox::NoIcon : QMessageBox::Critical);
        }
    }

    // Delivers a card change at once, before any report the worker has posted meanwhile.
    void SendCardChange()
    {
        // Tests delete the card's cfg.ini first; after this event the selector no longer offers
        // that card.
        PageMessageEvent event(Message{WM_CARD_CHANGED, kCardRemoved, 0, {}});
        QCoreApplication::sendEvent(page_, &event);
    }

    void VerifyIdle(bool cardPresent)
    {
        // With a card present the button is shown and it and every control are enabled; with none,
        // the button is hidden and all are disabled.
        QCOMPARE(DeleteButton()->isVisible(), cardPresent);
        QCOMPARE(DeleteButton()->isEnabled(), cardPresent);
        QCOMPARE(Selector()->isEnabled(), cardPresent);
        QCOMPARE(List()->isEnabled(), cardPresent);
    }

    std::unique_ptr<test::TempDir> temp_;
    std::unique_ptr<CMainFrame> frame_;
    CCarFileDelView* page_ = nullptr;

private slots:
    // If the built language library does not load, the whole test case stops here.
    void initTestCase() { QVERIFY(test::LoadBuiltLanguageLibrary()); }

    void init()
    {
        temp_ = std::make_unique<test::TempDir>();
    }

    void cleanup()
    {
        // The frame goes first, then the folders, and DetectCards runs last, so the card list is
        // rebuilt from what is left on disk.
        frame_.reset();
        temp_.reset();
        GlobalData().cardList.DetectCards();
    }

    void ListsTheCardsSoftwareOneUncheckedRowPerLanguage()
    {
        AddCard("card", "KX0000000001");
        OpenPage();

        // Geometry, header texts and column widths are checked exactly; the four header texts are
        // resource strings 177, 178, 179 and 207.
        QCOMPARE(Selector()->geometry(), QRect(100, 210, 150, 20));
        QCOMPARE(Selector()->currentText(), QString("KX0000000001"));
        QCOMPARE(List()->geometry(), QRect(335, 50, 400, 365));
        QCOMPARE(DeleteButton()->geometry(), QRect(130, 432, 130, 40));
        QCOMPARE(DeleteButton()->text(), ResourceString(206));
        const std::uint32_t headers[] = {177, 178, 179, 207};
        const int widths[] = {50, 150, 100, 100};
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(List()->headerItem()->text(column), ResourceString(headers[column]));
            QCOMPARE(List()->columnWidth(column), widths[column]);
        }
        // TolvaDisplay is listed like any other make; only deletion refuses it.
        QCOMPARE(Sorted(Rows()), (QList<Row>{{"alpha", "V10.02", "EN"},
                                             {"alpha", "V10.20", "CN"},
                                             {"alpha", "V10.20", "EN"},
                                             {"tolvadisplay", "V1.0", "EN"}}));
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            QCOMPARE(List()->topLevelItem(i)->checkState(0), Qt::Unchecked);
        }

        // A click anywhere on a row toggles its box.
        ClickRow({"alpha", "V10.20", "CN"});
        const int row = Rows().indexOf(Row{"alpha", "V10.20", "CN"});
        QCOMPARE(List()->topLevelItem(row)->checkState(0), Qt::Checked);
        ClickRow({"alpha", "V10.20", "CN"});
        QCOMPARE(List()->topLevelItem(row)->checkState(0), Qt::Unchecked);
    }

    void ConfirmedDeletionRemovesTheFilesAndRebuildsTheList()
    {
        const std::string root = AddCard("card", "KX0000000002");
        OpenPage();
        ClickRow({"alpha", "V10.02", "EN"});
        ClickRow({"alpha", "V10.20", "EN"});

        // Yes to the one confirmation box starts the worker, and the button stays disabled while
        // it runs.
        ClickDelete(QMessageBox::Yes, 1);
        QVERIFY(!DeleteButton()->isEnabled()); // busy until the worker is done

        // QTRY_COMPARE polls, giving the worker time to finish; the page then shows resource
        // string 210.
        QTRY_COMPARE(page_->pageMessage, ResourceString(210));
        for (const char* gone : {"cfg_en.ini", "OPEN.DAT"}) {
            QVERIFY(!fs::exists(VersionFile(root, "Alpha", "V10.20", gone)));
        }
        QVERIFY(!fs::exists(VersionFile(root, "Alpha", "V10.02", "cfg_en.ini")));
        // Only the checked languages' files go: EN.DAT, diag.bin, the Chinese file and the make's
        // ICON.BMP stay.
        QVERIFY(fs::exists(VersionFile(root, "Alpha", "V10.02", "EN.DAT")));
        QVERIFY(fs::exists(VersionFile(root, "Alpha", "V10.02", "diag.bin")));
        QVERIFY(fs::exists(VersionFile(root, "Alpha", "V10.20", "cfg_cn.ini")));
        QVERIFY(fs::exists(root + "Brindlemar/Vehicles/Alpha/ICON.BMP"));
        // V10.02 had no other language file left.
        QCOMPARE(Rows(), (QList<Row>{{"alpha", "V10.20", "CN"}, {"tolvadisplay", "V1.0", "EN"}}));
        VerifyIdle(true);
        // The selected serial still names the card that was worked on.
        QCOMPARE(GlobalData().selectedSerial, std::string("KX0000000002"));
    }

    void NothingIsDeletedWithoutConfirmationOrForProtectedRows()
    {
        const std::string root = AddCard("card", "KX0000000003");
        OpenPage();

        ClickRow({"alpha", "V10.20", "EN"});
        // Answering No deletes nothing and starts no worker.
        ClickDelete(QMessageBox::No, 1);
        ClickRow({"alpha", "V10.20", "EN"}); // unchecked again
        ClickRow({"tolvadisplay", "V1.0", "EN"});
        // Nothing to queue: no question, but a box that says nothing is checked.
        ClickDelete(QMessageBox::Ok, 1, 1184);

        // The wait gives a worker started by mistake time to delete something before the files are
        // checked.
        QTest::qWait(100);
        QVERIFY(fs::exists(VersionFile(root, "Alpha", "V10.20", "cfg_en.ini")));
        QVERIFY(fs::exists(VersionFile(root, "TolvaDisplay", "V1.0", "cfg_en.ini")));
        QVERIFY(page_->pageMessage.isEmpty());
        QCOMPARE(Rows().size(), 4);
    }

    void ChoosingAnotherDeviceListsItsSoftware()
    {
        AddCard("card-a", "KXAAAAAAAAAA");
        // The page opens on KXBBBBBBBBBB here, and one Down key in the selector switches to the
        // other card and its four rows.
        const std::string second = *temp_ / "card-b/";
        test::WriteCard(second, "KXBBBBBBBBBB");
        test::WriteVersion(second, "beta", "V2.0", {"cfg_de.ini"});
        GlobalData().cardList.AddExtraDrive(second);
        GlobalData().cardList.DetectCards();
        OpenPage();
        QCOMPARE(Selector()->currentText(), QString("KXBBBBBBBBBB"));
        QCOMPARE(Rows(), (QList<Row>{{"beta", "V2.0", "DE"}}));

        Selector()->setFocus();
        QTest::keyClick(Selector(), Qt::Key_Down);
        QCOMPARE(Selector()->currentText(), QString("KXAAAAAAAAAA"));
        QCOMPARE(Rows().size(), 4);
    }

    void CardPulledDuringARunShowsTheOtherCardAndFreesTheControlsWhenTheWorkerEnds()
    {
        // card-b opens selected, and it is the card pulled while its own deletion runs.
        const std::string pulled = AddCard("card-b", "KXBBBBBBBBBB");
        const std::string other = *temp_ / "card-a/";
        test::WriteCard(other, "KXAAAAAAAAAA");
        test::WriteVersion(other, "beta", "V2.0", {"cfg_de.ini", "cfg_en.ini"});
        GlobalData().cardList.AddExtraDrive(other);
        GlobalData().cardList.DetectCards();
        OpenPage();
        QCOMPARE(Selector()->currentText(), QString("KXBBBBBBBBBB"));
        ClickRow({"alpha", "V10.20", "EN"});
        ClickRow({"alpha", "V10.02", "EN"});
        ClickDelete(QMessageBox::Yes, 1);

        // Without cfg.ini the card is no longer detected.
        fs::remove(pulled + "Brindlemar/cfg.ini");
        SendCardChange();

        QCOMPARE(Selector()->currentText(), QString("KXAAAAAAAAAA"));
        QCOMPARE(Sorted(Rows()), (QList<Row>{{"beta", "V2.0", "DE"}, {"beta", "V2.0", "EN"}}));
        // The stopped worker may still be at its row: no new run until it has ended.
        QVERIFY(DeleteButton()->isVisible());
        // Right after the change the button is visible but disabled; QTRY_VERIFY waits until the
        // end of the stopped worker enables it.
        QVERIFY(!DeleteButton()->isEnabled());
        QTRY_VERIFY(DeleteButton()->isEnabled());
        VerifyIdle(true);
        // The stopped run leaves no page message behind.
        QVERIFY(page_->pageMessage.isEmpty());
        QCOMPARE(Rows().size(), 2);

        // The other card's software can be deleted at once.
        ClickRow({"beta", "V2.0", "EN"});
        ClickDelete(QMessageBox::Yes, 1);
        // A fresh run on the remaining card works normally and rebuilds its list.
        QTRY_COMPARE(page_->pageMessage, ResourceString(210));
        QVERIFY(!fs::exists(VersionFile(other, "beta", "V2.0", "cfg_en.ini")));
        QVERIFY(fs::exists(VersionFile(other, "beta", "V2.0", "cfg_de.ini")));
        QCOMPARE(Rows(), (QList<Row>{{"beta", "V2.0", "DE"}}));
    }

    void CardSwappedWhileTheQuestionIsOpenDeletesNothing()
    {
        const std::string pulled = AddCard("card-b", "KXBBBBBBBBBB");
        // Both cards hold the same software, so the checked row still exists after the swap, and
        // neither card may lose its file.
        const std::string other = AddCard("card-a", "KXAAAAAAAAAA"); // the same software
        OpenPage();
        QCOMPARE(Selector()->currentText(), QString("KXBBBBBBBBBB"));
        ClickRow({"alpha", "V10.20", "EN"});

        test::MessageBoxAnswerer answerer(QMessageBox::Yes);
        // The card changes while the confirmation box is still open, before Yes is returned.
        answerer.BeforeAnswer([&] {
            fs::remove(pulled + "Brindlemar/cfg.ini");
            SendCardChange();
        });
        QTest::mouseClick(DeleteButton(), Qt::LeftButton);
        QCOMPARE(answerer.Count(), 1);

        // The wait gives a worker started by mistake time to delete before the checks.
        QTest::qWait(100);
        QCOMPARE(Selector()->currentText(), QString("KXAAAAAAAAAA"));
        QVERIFY(fs::exists(VersionFile(other, "Alpha", "V10.20", "cfg_en.ini")));
        QVERIFY(fs::exists(VersionFile(pulled, "Alpha", "V10.20", "cfg_en.ini")));
        QVERIFY(page_->pageMessage.isEmpty());
        VerifyIdle(true);
    }

    void LastCardPulledDuringARunLeavesTheNoDevicePage()
    {
        const std::string root = AddCard("card", "KX0000000004");
        OpenPage();
        ClickRow({"alpha", "V10.20", "EN"});
        ClickDelete(QMessageBox::Yes, 1);

        fs::remove(root + "Brindlemar/cfg.ini");
        SendCardChange();
        QTest::qWait(100); // the worker's reports arrive

        // With the only card gone, the page shows resource string 170, empties the list and
        // selector, and leaves every control disabled.
        QCOMPARE(page_->pageMessage, ResourceString(170));
        QCOMPARE(Rows().size(), 0);
        QCOMPARE(Selector()->count(), 0);
        VerifyIdle(false);
    }

    void ClosingDuringARunEndsTheProgramAfterTheWorker()
    {
        AddCard("card", "KX0000000005");
        OpenPage();
        ClickRow({"alpha", "V10.20", "CN"});
        ClickDelete(QMessageBox::Yes, 1);

        // Closing while the worker runs must still end with the frame hidden; QTRY_VERIFY waits
        // for that.
        page_->RequestClose();
        QTRY_VERIFY(!frame_->isVisible());
    }
};

} // namespace korvex

QTEST_MAIN(korvex::CarFileDelViewTest)
#include "car_file_del_view_test.moc"
