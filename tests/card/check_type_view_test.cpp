/*
 * Drives the start page inside a main frame with Qt Test. It checks the red no-device message, how
 * job buttons show and hide when a WM_CARD_CHANGED notice is posted to the page's target, which
 * serial gets selected, and which page each button opens. The global card list and selected serial
 * are shared across all tests. init re-detects and clears the selection before each test, and a
 * helper adds cards as extra folders that later detections find.
 */
#include "card/check_type_view.h"

#include <filesystem>

#include <QComboBox>
#include <QTreeWidget>
#include <QtTest>

#include "core/global_data.h"
#include "app/main_frame.h"
#include "core/messages.h"
#include "app/qt_resources.h"
#include "support/card_folder.h"
#include "support/page_test_support.h"
#include "support/temp_dir.h"
#include "widgets/button_st.h"

namespace korvex {
namespace {

// True when some pixel of the area is pure-ish red, as the no-device message is drawn.
bool HasRedText(const QImage& image, const QRect& area)
{
    // Every pixel of the area is checked, including the bottom and right edges. "Red" here means
    // red above 200 with green and blue below 80.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
                return true;
            }
        }
    }
    return false;
}

const QRect kMessageArea(200, 220, 400, 20);

} // namespace

class CheckTypeViewTest : public QObject {
    Q_OBJECT

private:
    QList<CButtonST*> JobButtons(CCheckTypeView& page)
    {
        return {page.findChild<CButtonST*>("button2226"), page.findChild<CButtonST*>("button2227"),
                page.findChild<CButtonST*>("button2228")};
    }

    // The page's close button: the one in the lower right corner.
    CButtonST* CloseButton(CCheckTypeView& page)
    {
        // The close button is found by its fixed geometry, 130×40 at (518, 432), because it is
        // matched here by place and not by name.
        for (CButtonST* button : page.findChildren<CButtonST*>()) {
            if (button->geometry() == QRect(518, 432, 130, 40)) {
                return button;
            }
        }
        return nullptr;
    }

    // The start page as the active page of the shown, activated frame.
    CCheckTypeView* ShowStartPage(CMainFrame& frame)
    {
        // The frame becomes the page's parent, and the page is made active before the frame is
        // shown and activated.
        auto* page = new CCheckTypeView(&frame);
        frame.SetActiveView(page);
        frame.show();
        frame.activateWindow();
        return page;
    }

    // Makes the folder a card that every discovery from now on finds.
    std::string AddCard(const test::TempDir& temp, const std::string& name,
                        const std::string& serial)
    {
        // The root ends in '/'. Adding it as an extra folder only takes effect at the next
        // detection, so callers re-detect or post a change notice.
        const std::string root = temp / (name + "/");
        test::WriteCard(root, serial);
        GlobalData().cardList.AddExtraDrive(root);
        return root;
    }

private slots:
    void initTestCase() { QVERIFY(test::LoadBuiltLanguageLibrary()); }

    void init()
    {
        GlobalData().cardList.DetectCards();
        GlobalData().selectedSerial.clear();
    }

    void WithoutCardShowsOnlyTheRedNoDeviceMessage()
    {
        // This test relies on the detection in init finding no card.
        QCOMPARE(GlobalData().cardList.Count(), size_t(0));
        CMainFrame frame;
        CCheckTypeView page(&frame);

        // String 170 must be non-empty, or an empty page message would match it trivially.
        QVERIFY(!ResourceString(170).isEmpty());
        QCOMPARE(page.pageMessage, ResourceString(170));
        for (CButtonST* button : JobButtons(page)) {
            QVERIFY(button != nullptr);
            QVERIFY(button->isHidden());
        }
        QVERIFY(HasRedText(page.grab().toImage(), kMessageArea));
    }

    void CardChangesShowAndHideTheJobButtons()
    {
        test::TempDir temp;
        CMainFrame frame;
        CCheckTypeView page(&frame);
        frame.show();

        const std::string root = AddCard(temp, "card", "KX0000000001");
        // The notice is handled through the event loop, so the checks that follow wait with QTRY.
        page.Target().Post(WM_CARD_CHANGED, kCardArrived, 0);
        QTRY_VERIFY(page.pageMessage.isEmpty());
        QCOMPARE(GlobalData().selectedSerial, std::string("KX0000000001"));
        const QList<CButtonST*> buttons = JobButtons(page);
        // The three buttons sit side by side at x 150, 350 and 550 on the row y 220. Each is
        // 130×40, with its caption taken from the given resource id.
        const int lefts[] = {150, 350, 550};
        const std::uint32_t captions[] = {168, 169, 206};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(buttons[i]->isVisible());
            QCOMPARE(buttons[i]->geometry(), QRect(lefts[i], 220, 130, 40));
            QCOMPARE(buttons[i]->text(), ResourceString(captions[i]));
        }
        QVERIFY(!HasRedText(page.grab().toImage(), kMessageArea));

        // Any change notice re-detects: the card is gone.
        std::filesystem::remove_all(root);
        page.Target().Post(WM_CARD_CHANGED, 0x0007, 0);
        QTRY_COMPARE(page.pageMessage, ResourceString(170));
        for (CButtonST* button : buttons) {
            QVERIFY(button->isHidden());
        }
    }

    // "card-b" sorts above "card-a", so in the descending list it comes first, and the page
    // selects it when it is built.
    void TwoCardsSelectTheCardWithTheHigherRoot()
    {
        test::TempDir temp;
        AddCard(temp, "card-a", "KXAAAAAAAAAA");
        AddCard(temp, "card-b", "KXBBBBBBBBBB");
        GlobalData().cardList.DetectCards();

        CMainFrame frame;
        CCheckTypeView page(&frame);
        QCOMPARE(GlobalData().selectedSerial, std::string("KXBBBBBBBBBB"));

        // A selection that differs from the first card is overwritten by the next arrival notice.
        GlobalData().selectedSerial = "KXAAAAAAAAAA"; // as another page may leave it
        page.Target().Post(WM_CARD_CHANGED, kCardArrived, 0);
        QTRY_COMPARE(GlobalData().selectedSerial, std::string("KXBBBBBBBBBB"));
    }

    void OnlineAndDeleteButtonsOpenTheirFilledPageBehindTheSplash_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("pageClass");
        QTest::addColumn<int>("rows");
        // The online page lists the device's own software too.
        QTest::newRow("online") << "button2226"
                                << "korvex::CNetUpdateView" << 3;
        QTest::newRow("delete") << "button2228"
                                << "korvex::CCarFileDelView" << 2;
    }

    void OnlineAndDeleteButtonsOpenTheirFilledPageBehindTheSplash()
    {
        QFETCH(QString, button);
        QFETCH(QString, pageClass);
        QFETCH(int, rows);
        test::TempDir temp;
        const std::string root = AddCard(temp, "card", "KX0000000007");
        test::WriteVersion(root, "Alpha", "V10.20", {"cfg_en.ini", "cfg_cn.ini"});
        GlobalData().cardList.DetectCards();

        CMainFrame frame;
        CCheckTypeView* page = ShowStartPage(frame);
        QVERIFY(QTest::qWaitForWindowActive(&frame));

        // Both buttons open a page with the object name page2129, so only the class name tells the
        // online page from the delete page.
        QTest::mouseClick(page->findChild<CButtonST*>(button), Qt::LeftButton);

        auto* opened = frame.findChild<CParentView*>("page2129");
        QVERIFY(opened != nullptr);
        QCOMPARE(QString(opened->metaObject()->className()), pageClass);
        QCOMPARE(frame.ActiveView(), opened);
        QVERIFY(opened->isVisible() && opened->isEnabled());
        // The start page stays behind hidden and disabled, and its close button is hidden too.
        QVERIFY(page->isHidden() && !page->isEnabled());
        QVERIFY(CloseButton(*page)->isHidden());
        QCOMPARE(opened->findChild<QComboBox*>("deviceSelector")->currentText(),
                 QString("KX0000000007"));
        QCOMPARE(opened->findChild<QTreeWidget*>("softwareList")->topLevelItemCount(), rows);
    }

    void LocalButtonOpensTheLocalPageInPlaceOfTheStartPage()
    {
        test::TempDir temp;
        AddCard(temp, "card", "KX0000000008");
        GlobalData().cardList.DetectCards();

        CMainFrame frame;
        CCheckTypeView* page = ShowStartPage(frame);
        QVERIFY(QTest::qWaitForWindowActive(&frame));

        QTest::mouseClick(page->findChild<CButtonST*>("button2227"), Qt::LeftButton);

        // The local page has its own object name, page2126. Focus moves to it once it is shown,
        // which is checked with QTRY.
        auto* local = frame.findChild<CParentView*>("page2126");
        QVERIFY(local != nullptr);
        QCOMPARE(frame.ActiveView(), local);
        QVERIFY(local->isVisible() && local->isEnabled());
        QVERIFY(page->isHidden());
        QTRY_VERIFY(local->hasFocus());
        QCOMPARE(local->findChild<QComboBox*>("deviceSelector")->currentText(),
                 QString("KX0000000008"));
    }

    void ClosingTheStartPageClosesTheFrame()
    {
        CMainFrame frame;
        auto* page = new CCheckTypeView(&frame);
        frame.SetActiveView(page);
        frame.show();
        // Closing the start page hides the whole frame. This happens through the event loop, hence
        // QTRY.
        page->RequestClose();
        QTRY_VERIFY(!frame.isVisible());
    }
};

} // namespace korvex

QTEST_MAIN(korvex::CheckTypeViewTest)
#include "check_type_view_test.moc"
