/*
 * Tests CMainFrame through RecordingPage, a CParentView that counts calls to OnClose and keeps
 * every message delivered to OnMessage. Each slot builds its own frame and creates its pages as
 * children of that frame. The slots cover where the frame is placed, page and close button
 * geometry, close requests that are posted rather than called, closing the window, dropping clicks
 * stamped before a page load ended, sending card notices to the active page only, and dropping
 * messages posted to a page that has since been deleted.
 */
#include "core/global_data.h"
#include "app/main_frame.h"
#include "core/messages.h"
#include "app/parent_view.h"
#include "widgets/button_st.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace korvex {
namespace {

// A page that records what reaches it.
class RecordingPage : public CParentView {
public:
    using CParentView::CParentView;
    // Exposes the page's closeButton so tests can click it and check its geometry.
    CButtonST* CloseButton() const { return closeButton; }

    int closeRequests = 0;
    std::vector<Message> messages;

protected:
    void OnClose() override { ++closeRequests; }
    void OnMessage(const Message& message) override { messages.push_back(message); }
};

} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT

private slots:
    void PlacesTheFrameByTruncatedScreenHalves()
    {
        // The frame is centred by truncated halves of the free space: (1024-760)/2 = 132 and
        // (768-536)/2 = 116; for 1365 x 767 the halves 605/2 and 231/2 truncate to 302 and 115.
        QCOMPARE(CMainFrame::PlacementFor(QSize(1024, 768)), QPoint(132, 116));
        QCOMPARE(CMainFrame::PlacementFor(QSize(1365, 767)), QPoint(302, 115));
        CMainFrame frame;
        QCOMPARE(frame.size(), QSize(760, 536));
        QVERIFY(frame.windowFlags() & Qt::FramelessWindowHint);
    }

    void PageFillsTheFrameWithItsCloseButtonInTheLowerRight()
    {
        CMainFrame frame;
        auto* page = new RecordingPage(&frame);
        QCOMPARE(page->geometry(), QRect(0, 0, 760, 536));
        // A QRect built from two corners includes both, so 518..647 by 432..471 is 130 by 40.
        QCOMPARE(page->CloseButton()->geometry(), QRect(QPoint(518, 432), QPoint(647, 471)));
    }

    void CloseButtonPostsExactlyOneCloseToThePage()
    {
        CMainFrame frame;
        auto* page = new RecordingPage(&frame);
        frame.SetActiveView(page);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        QTest::mouseClick(page->CloseButton(), Qt::LeftButton);
        QCOMPARE(page->closeRequests, 0); // posted, not called
        // QTRY_COMPARE runs the event loop until the posted close arrives.
        QTRY_COMPARE(page->closeRequests, 1);
        // The extra wait gives a duplicate post time to arrive, so the next check proves only one
        // was sent.
        QTest::qWait(50);
        QCOMPARE(page->closeRequests, 1);
        QVERIFY(frame.isVisible());
    }

    void ClosingTheWindowAsksTheActivePage()
    {
        CMainFrame frame;
        auto* page = new RecordingPage(&frame);
        frame.SetActiveView(page);
        frame.show();
        // close() returns false: the frame does not close itself but passes the request on to the
        // active page.
        QVERIFY(!frame.close());
        QTRY_COMPARE(page->closeRequests, 1);
        // CloseFrame is what actually hides the frame.
        frame.CloseFrame();
        QVERIFY(!frame.isVisible());
    }

    // Clicks stamped before the end of a page load are dropped; the first one made after it
    // ends the dropping, so later clicks act whatever their stamp.
    void ClicksMadeWhileAPageLoadedAreDropped()
    {
        CMainFrame frame;
        auto* button = new QPushButton(QStringLiteral("x"), &frame);
        button->setGeometry(10, 10, 80, 30);
        QSignalSpy clicks(button, &QPushButton::clicked);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // Press and release are sent straight to the button with set timestamps, so the frame
        // judges each click by its stamp and not by the real clock.
        const auto click = [button](quint64 stamp) {
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)),
                                  Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                  Qt::NoModifier);
                event.setTimestamp(stamp);
                QApplication::sendEvent(button, &event);
            }
        };

        click(100000); // the click that starts the load
        QCOMPARE(clicks.count(), 1);
        QTest::qWait(100); // the load
        frame.DropInputMadeUntilNow();
        click(100050); // made while the page loaded, handled only now
        QCOMPARE(clicks.count(), 1);
        click(100200); // made after the load
        QCOMPARE(clicks.count(), 2);
        click(100060); // dropping ended with the first newer click
        QCOMPARE(clicks.count(), 3);
    }

    void CardChangesReachTheActivePageOnly()
    {
        CMainFrame frame;
        auto* hidden = new RecordingPage(&frame);
        auto* active = new RecordingPage(&frame);
        frame.SetActiveView(active);

        frame.OnDeviceChange(kCardArrived);
        // OnDeviceChange is called directly; only the arrived and removed notices are posted.
        frame.OnDeviceChange(0x0007); // any other device notice posts nothing
        frame.OnDeviceChange(kCardRemoved);
        // The notices are posted, so the loop must run before they arrive; each carries the notice
        // as its first parameter and 0 as its second.
        QTRY_COMPARE(active->messages.size(), size_t(2));
        QCOMPARE(active->messages[0], (Message{WM_CARD_CHANGED, kCardArrived, 0, {}}));
        QCOMPARE(active->messages[1], (Message{WM_CARD_CHANGED, kCardRemoved, 0, {}}));
        // The page made first is not active and receives nothing.
        QVERIFY(hidden->messages.empty());
    }

    void MessagesPostedAfterThePageIsGoneAreDropped()
    {
        CMainFrame frame;
        auto* page = new RecordingPage(&frame);
        // The target is taken before the page is deleted; the test passes when processing the
        // queued post neither delivers it nor crashes.
        MessageTarget& target = page->Target();
        target.Post(WM_DOWNLOAD_DONE, 0, 0);
        delete page;
        QCoreApplication::processEvents(); // must not deliver to the deleted page
    }
};

} // namespace korvex

QTEST_MAIN(korvex::MainFrameTest)
#include "main_frame_test.moc"
