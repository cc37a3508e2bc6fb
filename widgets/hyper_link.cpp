#include "widgets/hyper_link.h"

#include "widgets/accessible_widgets.h"
#include "widgets/focus_rect.h"

#include <chrono>
#include <utility>

#include <QCursor>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace korvex {
namespace {

using namespace std::chrono_literals;

// How often a hovered link checks that the pointer is still over it, for the cases where no
// leave event arrives (the pointer dragged away with a button held, for instance).
constexpr auto kLeaveCheckInterval = 100ms;

const QColor kInitialLinkColour(0, 0, 238);
const QColor kInitialHoverColour(255, 0, 0);
const QColor kPageLinkColour(255, 255, 255);
const QColor kPageHoverColour(213, 145, 57);

// Opens the target with the desktop; when that fails, hands it to xdg-open directly (as an
// argument, never through a shell). "www.example.com" and plain paths become proper URLs first,
// so the argument never starts with a dash.
void OpenWithDesktop(const QString& target)
{
    const QUrl url = QUrl::fromUserInput(target);
    if (!url.isValid() || QDesktopServices::openUrl(url)) {
        return;
    }
    QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

CHyperLink::Opener& InstalledOpener()
{
    static CHyperLink::Opener opener;
    return opener;
}

} // namespace

CHyperLink::CHyperLink(const QString& caption, const QString& target, QWidget* parent)
    : QLabel(parent), target_(target.isEmpty() ? caption : target), linkColour_(kInitialLinkColour),
      hoverColour_(kInitialHoverColour)
{
    InstallAccessibleWidgets();
    // Reached by Tab; a click opens the link without taking the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
    setTextFormat(Qt::PlainText);
    setText(caption.isEmpty() ? target : caption);
    // Like a plain static text control: top-left until told otherwise. The alignment also
    // decides which edge stays put when the label is fitted to its caption.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMouseTracking(true);
    leaveTimer_.setInterval(kLeaveCheckInterval);
    connect(&leaveTimer_, &QTimer::timeout, this, &CHyperLink::EndHoverIfPointerLeft);
    ApplyTextColour();
}

void CHyperLink::SetTarget(const QString& target)
{
    target_ = target;
    if (initialised_) {
        setToolTip(target_);
    }
}

void CHyperLink::InitialiseLink()
{
    linkColour_ = kPageLinkColour;
    hoverColour_ = kPageHoverColour;
    QFont plain = font();
    plain.setUnderline(false);
    setFont(plain);
    FitToCaption();
    setCursor(Qt::PointingHandCursor);
    setToolTip(target_);
    initialised_ = true;
    ApplyTextColour();
}

void CHyperLink::SetOpener(Opener opener)
{
    InstalledOpener() = std::move(opener);
}

void CHyperLink::mouseMoveEvent(QMouseEvent* event)
{
    if (!over_ && rect().contains(event->position().toPoint())) {
        BeginHover();
    }
    QLabel::mouseMoveEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event)
{
    EndHover();
    QLabel::leaveEvent(event);
}

// Presses are taken here so that they do not reach the page behind, which would start
// dragging the window.
void CHyperLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    pressed_ = true;
}

// The second press of a double-click does not open the target a second time.
void CHyperLink::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(event);
    }
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    const bool clicked = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (clicked) {
        Open();
    }
}

void CHyperLink::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !event->isAutoRepeat()) {
        Open();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CHyperLink::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        DrawFocusRect(painter, rect(), palette().color(QPalette::WindowText));
    }
}

void CHyperLink::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    update();
}

void CHyperLink::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    update();
}

void CHyperLink::BeginHover()
{
    over_ = true;
    ApplyTextColour();
    leaveTimer_.start();
}

void CHyperLink::EndHover()
{
    over_ = false;
    leaveTimer_.stop();
    ApplyTextColour();
}

void CHyperLink::EndHoverIfPointerLeft()
{
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
        EndHover();
    }
}

void CHyperLink::ApplyTextColour()
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, over_ ? hoverColour_ : linkColour_);
    setPalette(colours);
}

// Shrinks or grows the label to the caption's extent in its font. The edge that stays put
// follows the alignment: left, centre or right horizontally; top, or centre when vertically
// centred.
void CHyperLink::FitToCaption()
{
    const QFontMetrics metrics(font());
    const QSize frame = size() - contentsRect().size();
    const QSize fitted(metrics.horizontalAdvance(text()) + frame.width(),
                       metrics.height() + frame.height());
    const QRect old = geometry();
    int left = old.left();
    if (alignment() & Qt::AlignHCenter) {
        left += (old.width() - fitted.width()) / 2;
    } else if (alignment() & Qt::AlignRight) {
        left = old.left() + old.width() - fitted.width();
    }
    int top = old.top();
    if (alignment() & Qt::AlignVCenter) {
        top += (old.height() - fitted.height()) / 2;
    }
    setGeometry(QRect(QPoint(left, top), fitted));
}

// The link never shows as visited: after a click it keeps its link colour.
void CHyperLink::Open()
{
    EndHover();
    if (target_.isEmpty()) {
        return;
    }
    if (const Opener& opener = InstalledOpener()) {
        opener(target_);
    } else {
        OpenWithDesktop(target_);
    }
}

} // namespace korvex
