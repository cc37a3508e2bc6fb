#include "card/check_type_view.h"

#include <filesystem>
#include <memory>

#include <QApplication>
#include <QtTest>

#include "app/main_frame.h"
#include "core/global_data.h"
#include "core/messages.h"
#include "support/card_folder.h"
#include "support/page_test_support.h"
#include "support/temp_dir.h"
#include "widgets/button_st.h"

namespace korvex {

// Every page worked with the keyboard alone: Return on a start page button opens its page,
// and Tab visits every control of the page in reading order, then comes round again.
class PageKeyboardTest : public QObject {
    Q_OBJECT

private:
    // Presses Tab on whatever has the focus and names what has it afterwards.
    static QString TabToNext()
    {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr) {
            return QStringLiteral("(nothing)");
        }
        QTest::keyClick(focused, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        return next ? next->objectName() : QStringLiteral("(nothing)");
    }

    // A card with one make in the card folder, and the frame on the start page.
    void ShowStartPage()
    {
        test::WriteCard(cardRoot_, "KX0000000031");
        test::WriteVersion(cardRoot_, "Alpha", "V10.20", {"cfg_en.ini"});
        GlobalData().cardList.AddExtraDrive(cardRoot_);
        GlobalData().cardList.DetectCards();
        GlobalData().dataDir = temp_->Path() / "data/";
        frame_ = std::make_unique<CMainFrame>();
        start_ = new CCheckTypeView(frame_.get());
        QVERIFY(test::ShowActivePage(*frame_, start_));
    }

    std::unique_ptr<test::TempDir> temp_;
    std::string cardRoot_;
    std::unique_ptr<CMainFrame> frame_;
    CCheckTypeView* start_ = nullptr;

private slots:
    void initTestCase() { QVERIFY(test::LoadBuiltLanguageLibrary()); }

    void init()
    {
        temp_ = std::make_unique<test::TempDir>();
        cardRoot_ = temp_->Path() / "card/";
    }

    void cleanup()
    {
        frame_.reset();
        temp_.reset();
        GlobalData().cardList.DetectCards();
    }

    void TabVisitsEveryControlInReadingOrder_data()
    {
        QTest::addColumn<QString>("jobButton"); // empty: stay on the start page
        QTest::addColumn<QStringList>("stops");
        const QStringList bottom{"closeButton", "leftLink", "rightLink"};
        QTest::newRow("start") << QString()
                               << QStringList{"button2226", "button2227", "button2228"} + bottom;
        QTest::newRow("online") << "button2226"
                                << QStringList{"softwareList",  "userEdit",       "passwordEdit",
                                               "rememberCheck", "deviceSelector", "button2232"} +
                                       bottom;
        QTest::newRow("local") << "button2227"
                               << QStringList{"browseButton", "deviceSelector", "selectAllBox",
                                              "packageList", "installButton"} +
                                      bottom;
        QTest::newRow("deletion") << "button2228"
                                  << QStringList{"softwareList", "deviceSelector", "button2235"} +
                                         bottom;
    }

    void TabVisitsEveryControlInReadingOrder()
    {
        QFETCH(QString, jobButton);
        QFETCH(QStringList, stops);
        ShowStartPage();
        if (!jobButton.isEmpty()) {
            auto* button = start_->findChild<CButtonST*>(jobButton);
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Return);
            QTRY_VERIFY(frame_->ActiveView() != start_);
            QTRY_VERIFY(frame_->ActiveView()->hasFocus());
        }

        QStringList visited;
        for (qsizetype i = 0; i < stops.size(); ++i) {
            visited << TabToNext();
        }
        QCOMPARE(visited, stops);
        QCOMPARE(TabToNext(), stops.first());
    }

    // The job buttons go when the card goes; the focus they had must not fall to the close
    // button, where the next Enter would end the program.
    void FocusOfAControlThatGoesDoesNotFallToTheCloseButton()
    {
        ShowStartPage();
        start_->findChild<CButtonST*>("button2228")->setFocus(Qt::TabFocusReason);

        std::filesystem::remove_all(cardRoot_);
        frame_->OnDeviceChange(kCardRemoved);
        QTRY_VERIFY(start_->findChild<CButtonST*>("button2228")->isHidden());
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("leftLink"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("closeButton"));
    }
};

} // namespace korvex

QTEST_MAIN(korvex::PageKeyboardTest)
#include "page_keyboard_test.moc"
