#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>

class QRect;

namespace korvex {

class CParentView;

// The one top-level window: caption-less, fixed 760 x 536, centred on the screen, holding one
// visible page at a time. It forwards card arrivals and removals to the active page and drops
// the mouse clicks the user made while a page loaded on the UI thread.
class CMainFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 760;
    static constexpr int kHeight = 536;

    CMainFrame();
    ~CMainFrame() override;

    // Top-left corner for a screen of the given size: x = width/2 - 380, y = height/2 - 268,
    // halves truncated.
    static QPoint PlacementFor(const QSize& screenSize);

    // Makes the page the one that receives card changes (and close requests of the window).
    void SetActiveView(CParentView* view);
    CParentView* ActiveView() const { return activeView_; }

    // A card arrived (0x8000) or was removed (0x8004): posts WM_CARD_CHANGED with the event
    // to the active page; any other event posts nothing. UI thread.
    void OnDeviceChange(std::int64_t event);

    // A page has just been loaded on the UI thread: every mouse press, release and double
    // click made until now and not yet handled is dropped when it arrives, so that no click
    // meant for the busy window acts on the new page. Input made from now on is not touched.
    void DropInputMadeUntilNow();

    // Closes the window for good (the program then ends); used by the pages whose close ends
    // the program in the normal way.
    void CloseFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Notes the input clock of each input event as it is handled; true when the event is a
    // mouse button event made before the moment DropInputMadeUntilNow named.
    bool IsQueuedClick(const QEvent* event);

    CParentView* activeView_ = nullptr;
    bool closeApproved_ = false;
    // The input events' own clock (milliseconds; the window system's time on X11) of the last
    // input event handled, and the local time since it was handled.
    quint64 lastInputTimestamp_ = 0;
    QElapsedTimer sinceLastInput_;
    // Mouse button events stamped at or before this moment are dropped while dropping_ is set.
    quint64 dropUntil_ = 0;
    bool dropping_ = false;
};

} // namespace korvex
