#pragma once

#include <QWidget>

#include <cstdint>

class QRect;

namespace korvex {

class CParentView;

// The one top-level window: caption-less, fixed 760 x 536, centred on the screen, holding one
// visible page at a time. It forwards card arrivals and removals to the active page and
// drops the stray left click that arrives while a page loads (swallowNextClick).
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

    // Closes the window for good (the program then ends); used by the pages whose close ends
    // the program in the normal way.
    void CloseFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CParentView* activeView_ = nullptr;
    bool closeApproved_ = false;
};

} // namespace korvex
