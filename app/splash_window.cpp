#include "app/splash_window.h"

#include "app/qt_resources.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QWindow>

namespace korvex {

namespace {
constexpr std::uint32_t kSplashBitmapId = 141;
constexpr std::uint32_t kSplashTextId = 229;
// Without its bitmap the splash still shows its text on a plain window of this size.
constexpr QSize kSizeWithoutBitmap(200, 200);
// How long the splash waits for the window system to show it, and how often it looks.
constexpr qint64 kLongestExposeWaitMs = 1000;
constexpr unsigned long kExposePollMs = 5;
} // namespace

CSplashWindow::CSplashWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), bitmap_(ResourceBitmap(kSplashBitmapId)),
      text_(ResourceString(kSplashTextId))
{
    setFixedSize(bitmap_.isNull() ? kSizeWithoutBitmap : bitmap_.size());
    setCursor(Qt::WaitCursor);
}

void CSplashWindow::ShowNow()
{
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    WaitUntilExposed();
    repaint();
    // Let the window system put the painted window on screen before the long load begins.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CSplashWindow::WaitUntilExposed()
{
    // The window system maps the window a moment after show(); what is painted before then
    // never reaches the screen, and the splash stays an empty box while the UI thread is busy.
    // User input waits in the queue meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (!IsExposed() && waited.elapsed() < kLongestExposeWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(kExposePollMs);
    }
}

bool CSplashWindow::IsExposed() const
{
    const QWindow* handle = windowHandle();
    return handle != nullptr && handle->isExposed();
}

void CSplashWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // On a scaled screen the bitmap is stretched smoothly, not by repeating pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!bitmap_.isNull()) {
        painter.drawImage(0, 0, bitmap_);
    } else {
        painter.fillRect(rect(), palette().window());
    }
    painter.setPen(Qt::black);
    painter.drawText(QRect(QPoint(0, 20), QPoint(199, 199)), Qt::AlignHCenter | Qt::TextWordWrap,
                     text_);
}

} // namespace korvex
