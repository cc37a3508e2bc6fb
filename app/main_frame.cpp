#include "app/main_frame.h"

#include "core/global_data.h"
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
}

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

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && GlobalData().swallowNextClick != 0 &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        GlobalData().swallowNextClick = 0;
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
