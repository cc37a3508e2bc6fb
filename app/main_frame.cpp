#include "app/main_frame.h"

#include "core/messages.h"
#include "app/parent_view.h"
#include "app/qt_resources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>

namespace korvex {

namespace {
constexpr std::uint32_t kIconId = 128;
// A queued click is at most this much older than the end of the load; anything older is taken
// for a wrapped-around input clock and delivered.
constexpr quint64 kLongestLoadMs = 120000;

bool IsMouseButtonEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}
} // namespace

CMainFrame::CMainFrame() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setFixedSize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(PlacementFor(screen->geometry().size()));
    }
    const QIcon icon = ResourceIcon(kIconId);
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }
    // Sees every event of the UI thread before it is dispatched, like a message filter.
    qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame()
{
    qApp->removeEventFilter(this);
}

QPoint CMainFrame::PlacementFor(const QSize& screenSize)
{
    return {screenSize.width() / 2 - kWidth / 2, screenSize.height() / 2 - kHeight / 2};
}

void CMainFrame::SetActiveView(CParentView* view)
{
    activeView_ = view;
}

void CMainFrame::OnDeviceChange(std::int64_t event)
{
    if ((event == kCardArrived || event == kCardRemoved) && activeView_ != nullptr) {
        activeView_->Target().Post(WM_CARD_CHANGED, event, 0);
    }
}

void CMainFrame::CloseFrame()
{
    closeApproved_ = true;
    close();
}

void CMainFrame::DropInputMadeUntilNow()
{
    // The input clock is not the local clock; it has moved on by as much as the local one
    // since the last input event was handled (the click that started the load).
    dropUntil_ = lastInputTimestamp_ + static_cast<quint64>(sinceLastInput_.elapsed());
    dropping_ = true;
}

bool CMainFrame::IsQueuedClick(const QEvent* event)
{
    if (!event->isInputEvent()) {
        return false;
    }
    const quint64 stamp = static_cast<const QInputEvent*>(event)->timestamp();
    if (dropping_ && IsMouseButtonEvent(event)) {
        if (stamp <= dropUntil_ && dropUntil_ - stamp < kLongestLoadMs) {
            return true;
        }
        dropping_ = false; // the first click made after the load: nothing older is left
    }
    // Events the application makes itself carry no time of their own.
    if (stamp != 0) {
        lastInputTimestamp_ = stamp;
        sinceLastInput_.start();
    }
    return false;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (IsQueuedClick(event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A close asked of the window itself (a window-manager shortcut) goes to the active page,
    // which decides what closing means, as its own close button does.
    if (!closeApproved_ && activeView_ != nullptr) {
        event->ignore();
        activeView_->RequestClose();
        return;
    }
    event->accept();
}

} // namespace korvex
